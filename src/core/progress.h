// The progress form for commands that take a while (transfers, archives):
// a scope that shows it for its lifetime when the program wants it
// (進行度表示ダイアログ is "1"). In GUI mode it is a real form with a bar,
// a label and "中止"; in console mode a line on standard error, only when
// standard error is a terminal. Texts are CP932.
//
//   ProgressScope progress(m, SJ("ダウンロード中"), total, [&] { stop = true; });
//   progress.Step(done, text);   // also lets pending window messages run
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/interp.h"

namespace miro {

// True when 進行度表示ダイアログ is exactly "1" (its default).
bool ProgressWanted(TMiroBase& m);

class ProgressScope {
 public:
  // onStop, when given, is what "中止" does; the scope also remembers that
  // it was pressed (Stopped()). With captionTitle the form is titled with
  // the main window's caption.
  ProgressScope(TMiroBase& m, const std::string& text, int64_t maximum,
                std::function<void()> onStop = nullptr, bool captionTitle = false);
  ~ProgressScope();
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

  // Moves the bar (clamped to 0..maximum); an empty text keeps the label.
  void Step(int64_t position, const std::string& text = {});
  void SetMaximum(int64_t maximum);
  bool Stopped() const { return *stopped_; }
  bool Shown() const { return shown_; }

 private:
  Host& host_;
  bool shown_;
  int64_t maximum_;
  std::string text_;
  std::shared_ptr<bool> stopped_;
};

}  // namespace miro
