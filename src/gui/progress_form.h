// The progress form ("進行度表示"): a bar, "中止" and a label, shown while
// a long command runs (see core/progress.h). In console mode it is a line
// on standard error, written only when standard error is a terminal.
#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace miro {

class MainWindow;

class ProgressForm : public QDialog {
 public:
  explicit ProgressForm(MainWindow& mainWindow);
  // With captionTitle the form is titled with the main window's caption.
  void Begin(const std::string& text, int64_t maximum, std::function<void()> onStop,
             bool captionTitle = false);
  void Step(int64_t position, int64_t maximum, const std::string& text);
  void End();
  QPushButton* stopButton() const { return stop_; }
  // Told each change of what the form shows, one UTF-8 line each:
  // "title: T", "stop: on|off" and "label: L" when it is shown, "label: L"
  // when the label changes, "end" when it closes (the input driver's
  // "progresslog").
  std::function<void(const std::string&)> watcher;

 private:
  void Tell(const QString& line);
  QProgressBar* bar_;
  QPushButton* stop_;
  QLabel* label_;
  std::function<void()> onStop_;
  int64_t maximum_ = 0;
};

// The console's progress line: "\r<text> <percent>%" while it runs, a line
// break at the end; nothing when standard error is no terminal.
class ConsoleProgress {
 public:
  void Begin(const std::string& text, int64_t maximum);
  void Step(int64_t position, int64_t maximum, const std::string& text);
  void End();

 private:
  bool active_ = false;
};

}  // namespace miro
