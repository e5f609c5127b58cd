/*
 * Tests ProgressScope against a recording host, and the ProgressForm widget on an offscreen Qt
 * application. The scope reports begin, step and end to the host through TMiroBase, and it clamps
 * each step into the range from 0 to the maximum. It calls the caller's stop handler when the
 * host's stop callback runs. A global variable set to 0 turns the display off entirely.
 */
#include "core/progress.h"

#include <gtest/gtest.h>

#include "offscreen_app.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

#include "core/sjis.h"
#include "gui/dialog_answers.h"
#include "gui/main_window.h"
#include "gui/progress_form.h"

namespace miro {
namespace {

// Records every host call as text in call order and keeps the stop callback, so a test can press
// stop as the form would.
class RecordingHost : public SilentHost {
 public:
  void ProgressBegin(const std::string& text, int64_t maximum, std::function<void()> onStop, bool) override {
    calls += "begin " + text + " " + std::to_string(maximum) + (onStop ? " stoppable;" : ";");
    stop = std::move(onStop);
  }
  void ProgressStep(int64_t position, int64_t maximum, const std::string& text) override {
    calls += "step " + std::to_string(position) + "/" + std::to_string(maximum) + " " + text + ";";
  }
  void ProgressEnd() override { calls += "end;"; }
  std::string calls;
  std::function<void()> stop;
};

// Steps are clamped: 99 against a maximum of 10 shows 10/10, and -5 shows 0. A step without text
// keeps the last text, so b stays after SetMaximum. The end call comes from leaving the block.
TEST(Progress, ScopeShowsStepsWithinRangeAndEnds) {
  RecordingHost host;
  TMiroBase m(host, {});
  bool stoppedByCaller = false;
  {
    ProgressScope progress(m, "a", 10, [&] { stoppedByCaller = true; });
    progress.Step(4);
    progress.Step(99, "b");
    progress.SetMaximum(200);
    progress.Step(-5);
    EXPECT_FALSE(progress.Stopped());
    host.stop();
    EXPECT_TRUE(progress.Stopped());
  }
  EXPECT_TRUE(stoppedByCaller);
  EXPECT_EQ(host.calls, "begin a 10 stoppable;step 4/10 a;step 10/10 b;step 0/200 b;end;");
}

// Setting the 進行度表示ダイアログ global variable to "0" suppresses every host call, so calls stays empty.
TEST(Progress, NothingShownWhenTheProgramSaysNo) {
  RecordingHost host;
  TMiroBase m(host, {});
  m.NewGlobalVariable(SJ("進行度表示ダイアログ"), 0, "0");
  {
    ProgressScope progress(m, "a", 10);
    progress.Step(5);
    EXPECT_FALSE(progress.Shown());
  }
  EXPECT_EQ(host.calls, "");
}

// Stop is enabled only when Begin gets a handler. With a maximum of 5<<40, beyond int range, the
// bar is scaled so half the range lands near INT32_MAX / 2.
TEST(Progress, FormOffersStopOnlyWithAHandler) {
  OffscreenApp app;
  MainWindow window;
  ProgressForm form(window);
  int stops = 0;
  form.Begin("a", 10, [&] { ++stops; });
  EXPECT_TRUE(form.isVisible());
  ASSERT_TRUE(form.stopButton()->isEnabled());
  form.Step(5, 10, "b");
  EXPECT_EQ(form.findChild<QProgressBar*>()->value(), 5);
  ClickOn(form.stopButton());
  EXPECT_EQ(stops, 1);
  form.End();
  EXPECT_FALSE(form.isVisible());
  form.Begin("c", 5LL << 40, nullptr);
  EXPECT_FALSE(form.stopButton()->isEnabled());
  form.Step(5LL << 39, 5LL << 40, "");
  EXPECT_NEAR(form.findChild<QProgressBar*>()->value(), INT32_MAX / 2, 2);
  form.End();
}

}  // namespace
}  // namespace miro
