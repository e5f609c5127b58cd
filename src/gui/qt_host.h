// The Host of the Qt side, in one of two modes chosen at construction:
// GUI mode shows real dialogs; console mode (Qt on the offscreen platform)
// writes messages to standard output and takes answers from the test hooks
// or standard input (see console_dialogs.h). The main window is real in both.
// A QApplication must exist before a QtHost is made.
#pragma once
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "core/host.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/progress_form.h"

namespace miro {

class DebugDialog;
class ProgressForm;
class Parts;
class TMiroBase;

class QtHost : public Host {
 public:
  explicit QtHost(bool console);
  ~QtHost() override;

  bool IsConsole() const override { return console_; }
  void ShowMessage(const std::string& text) override;
  void MessageBox(const std::string& text, const std::string& caption) override;
  int SelectButton(const std::string& message, const std::vector<std::string>& buttons) override;
  bool ShowErrorDialog(const std::string& log) override;
  ErrorChoice ShowDebuggableErrorDialog(const std::string& log) override;
  DebugChoice ShowDebugDialog(const DebugView& view) override;
  MemoResult ShowMemoDialog(const std::string& caption, const std::string& text) override;
  void ProgressBegin(const std::string& text, int64_t maximum,
                     std::function<void()> onStop, bool captionTitle) override;
  void ProgressStep(int64_t position, int64_t maximum, const std::string& text) override;
  void ProgressEnd() override;
  void ShowMainWindow() override;
  void CloseMainWindow() override;
  WindowPlacement MainWindowPlacement() override;
  void SetMainWindowBounds(int left, int top, int width, int height) override;
  void SetMainWindowState(int state) override;
  void ProcessEvents() override;
  std::string ClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  void ShowCursor(bool shown) override;
  void StartTimer(int64_t ms, std::function<void()> fire) override;
  void StopTimer() override;
  void WatchReadable(int fd, std::function<void()> ready) override;
  void StopWatching(int fd) override;
  int ScreenWidth() const override;
  int ScreenHeight() const override;
  unsigned SystemColor(int index) const override;

  MainWindow& mainWindow() { return *window_; }
  // Ends every event loop that runs: the main one and those of modal
  // dialogs and forms, which are closed as cancelled (a stop signal, the
  // end of the program).
  static void EndEventLoops();
  // The parts of the interpreter, made on first use.
  Parts& parts(TMiroBase& m);
  // True while a command lets window messages run as it waits ("待つ", a
  // process, a transfer).
  bool InWait() const { return waitDepth_ > 0; }
  // Told each change of what the progress form shows (ProgressForm::watcher).
  void WatchProgress(std::function<void(const std::string&)> watcher);
  // Title and rectangle of the message box and the button dialog.
  DialogSettings dialogSettings;

 private:
  bool console_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<QTimer> timer_;
  std::function<void()> timerFire_;
  int64_t timerLeft_ = 0;  // of a long interval, after the running step
  void ArmTimerStep();
  bool cursorHidden_ = false;
  std::unique_ptr<DebugDialog> debugDialog_;
  bool inDebugDialog_ = false;
  std::map<int, QSocketNotifier*> notifiers_;
  std::unique_ptr<ProgressForm> progress_;
  std::function<void(const std::string&)> progressWatcher_;
  ConsoleProgress consoleProgress_;
  std::unique_ptr<Parts> parts_;
  int waitDepth_ = 0;
};

}  // namespace miro
