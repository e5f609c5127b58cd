// What the interpreter core asks of its surroundings: dialogs, the main
// window and the event loop. The Qt side implements it for both GUI and
// console mode; the core never sees Qt. Every text is CP932.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace miro {

struct DebugView;

// How the debug dialog was left: closed by its frame, "連続実行(&O)",
// "一行毎に実行(&L)" or "実行中断(&C)".
enum class DebugChoice { kClosed, kContinue, kLineByLine, kStop };
// How the error dialog of debug mode was left.
enum class ErrorChoice { kContinue, kDebug, kStop };
// The notepad's memo when it closed; a cancelled notepad has an empty memo.
struct MemoResult {
  std::string text;
  bool cancelled = false;
};

class Host {
 public:
  virtual ~Host() = default;

  virtual bool IsConsole() const = 0;

  // The message box of "言う"; returns when it is closed.
  virtual void ShowMessage(const std::string& text) = 0;
  // A plain message box with a caption (warnings, start-up failures).
  virtual void MessageBox(const std::string& text, const std::string& caption) = 0;
  // A modal choice among buttons; the index of the button, or -1 when the
  // dialog was closed without one.
  virtual int SelectButton(const std::string& message,
                           const std::vector<std::string>& buttons) = 0;
  // The error dialog showing the whole error log; true to continue running.
  virtual bool ShowErrorDialog(const std::string& log) = 0;
  // The error dialog of debug mode, which also offers "デバッグする(&D)".
  virtual ErrorChoice ShowDebuggableErrorDialog(const std::string& log) {
    return ShowErrorDialog(log) ? ErrorChoice::kContinue : ErrorChoice::kStop;
  }
  // The modal debug dialog over a picture of the interpreter.
  virtual DebugChoice ShowDebugDialog(const DebugView& view) { return DebugChoice::kClosed; }
  // The modal notepad dialog with a caption and a text.
  virtual MemoResult ShowMemoDialog(const std::string& caption, const std::string& text) {
    return {text, false};
  }

  // The progress form of long operations (transfers, archives): Begin shows
  // it with a text and a maximum position; "中止" is offered only when onStop
  // is given, and calls it. Step moves the bar and lets pending window
  // messages run; End closes the form. A new Begin replaces a shown form.
  // With captionTitle the form takes the main window's caption as its title.
  // Use ProgressScope (core/progress.h) rather than these.
  virtual void ProgressBegin(const std::string& text, int64_t maximum,
                             std::function<void()> onStop, bool captionTitle) {}
  virtual void ProgressStep(int64_t position, int64_t maximum, const std::string& text) {}
  virtual void ProgressEnd() {}

  virtual void ShowMainWindow() = 0;
  virtual void CloseMainWindow() = 0;
  // The main window's state (0 normal, 1 minimised, 2 maximised) and its
  // bounds in the normal state: the top-left corner of its frame and its
  // size, as SetMainWindowBounds takes them back. Hosts without a window
  // keep nothing.
  struct WindowPlacement {
    int state = 0, left = 0, top = 0, width = 0, height = 0;
  };
  virtual WindowPlacement MainWindowPlacement() { return {}; }
  virtual void SetMainWindowBounds(int left, int top, int width, int height) {}
  virtual void SetMainWindowState(int state) {}
  // The platform clipboard's text (CP932; "" when it holds no text), and
  // setting it. Hosts without one keep the text within the process.
  virtual std::string ClipboardText() { return clipboard_; }
  virtual void SetClipboardText(const std::string& text) { clipboard_ = text; }
  // Lets pending window messages run.
  virtual void ProcessEvents() = 0;
  // Shows or hides the mouse cursor over this program's windows.
  virtual void ShowCursor(bool shown) {}

  // The one-shot timer of "タイマー設定": fire() runs once after ms
  // milliseconds from the event loop; a new start replaces the old one.
  // Hosts without an event loop never fire.
  virtual void StartTimer(int64_t ms, std::function<void()> fire) {}
  virtual void StopTimer() {}
  // ready() runs from the event loop whenever the file descriptor is
  // readable, until StopWatching(fd). Hosts without an event loop never call it.
  virtual void WatchReadable(int fd, std::function<void()> ready) {}
  virtual void StopWatching(int fd) {}

  // The desktop's size in pixels and a system colour (Windows colour index,
  // 0 scroll bar ... 13 highlight) in the platform encoding: red in the low
  // byte, then green, then blue. Defaults serve hosts without a display.
  virtual int ScreenWidth() const { return 1024; }
  virtual int ScreenHeight() const { return 768; }
  virtual unsigned SystemColor(int index) const;

 private:
  std::string clipboard_;
};

// A host without a user, for runs that no one watches (the fuzz harness,
// tests): a console that shows nothing, cancels every question and lets the
// error dialog end the run.
class SilentHost : public Host {
 public:
  bool IsConsole() const override { return true; }
  void ShowMessage(const std::string&) override {}
  void MessageBox(const std::string&, const std::string&) override {}
  int SelectButton(const std::string&, const std::vector<std::string>&) override { return -1; }
  bool ShowErrorDialog(const std::string&) override { return false; }
  void ShowMainWindow() override {}
  void CloseMainWindow() override {}
  void ProcessEvents() override {}
};

}  // namespace miro
