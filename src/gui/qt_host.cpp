#include "gui/qt_host.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPalette>
#include <QScreen>

#include "core/sjis.h"
#include "gui/access_keys.h"
#include "gui/console_dialogs.h"
#include "gui/debug_console.h"
#include "gui/debug_dialog.h"
#include "gui/dialog_log.h"
#include "gui/dialog_layer.h"
#include "gui/parts.h"
#include "gui/qt_text.h"

namespace miro {

QtHost::QtHost(bool console) : console_(console), window_(std::make_unique<MainWindow>()) {
  KeepOwnAccessKeys(KdeAcceleratorSwitch());
}

QtHost::~QtHost() {
  for (auto& [fd, notifier] : notifiers_) delete notifier;
}

Parts& QtHost::parts(TMiroBase& m) {
  if (!parts_) parts_ = std::make_unique<Parts>(m, *this);
  return *parts_;
}

void QtHost::ShowMessage(const std::string& text) { SayMessage(*this, text); }

void QtHost::MessageBox(const std::string& text, const std::string& caption) {
  LogDialog("message", text);
  if (console_)
    ConsoleMessage(text);
  else
    RunPlainMessageBox(*window_, text, caption);
}

int QtHost::SelectButton(const std::string& message, const std::vector<std::string>& buttons) {
  return ChooseButton(*this, message, buttons);
}

bool QtHost::ShowErrorDialog(const std::string& log) {
  if (console_) return ConsoleErrorDialog(log);
  bool resume = RunErrorDialog(*window_, log);
  LogDialog("error", std::string_view(log).substr(0, log.find_first_of("\r\n")),
            resume ? " -> continue" : " -> stop");
  return resume;
}

ErrorChoice QtHost::ShowDebuggableErrorDialog(const std::string& log) {
  if (console_) return ConsoleDebuggableErrorDialog(log);
  ErrorChoice choice = RunErrorDialog(*window_, log, true);
  const char* names[] = {" -> continue", " -> debug", " -> stop"};
  LogDialog("error", std::string_view(log).substr(0, log.find_first_of("\r\n")),
            names[static_cast<int>(choice)]);
  return choice;
}

// The dialog is modal and reused: a request to show it while it is shown
// (the editor's "pause" from inside it) is left unanswered.
DebugChoice QtHost::ShowDebugDialog(const DebugView& view) {
  if (inDebugDialog_) return DebugChoice::kClosed;
  inDebugDialog_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inDebugDialog_};
  if (console_) return ConsoleDebugDialog(view);
  if (!debugDialog_) debugDialog_ = std::make_unique<DebugDialog>(*window_);
  DebugChoice choice = debugDialog_->Run(view);
  LogDebugDialog(view, choice);
  return choice;
}

MemoResult QtHost::ShowMemoDialog(const std::string& caption, const std::string& text) {
  return EditMemo(*this, caption, text, DialogInput{});
}

// The notifier is only disabled and deleted later: StopWatching may be
// called from inside its own signal.
void QtHost::StopWatching(int fd) {
  auto it = notifiers_.find(fd);
  if (it == notifiers_.end()) return;
  it->second->setEnabled(false);
  it->second->deleteLater();
  notifiers_.erase(it);
}

void QtHost::WatchReadable(int fd, std::function<void()> ready) {
  StopWatching(fd);
  auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read);
  notifiers_[fd] = notifier;
  QObject::connect(notifier, &QSocketNotifier::activated, [ready = std::move(ready)] {
    // Nothing may unwind through Qt's event delivery.
    try {
      ready();
    } catch (...) {
    }
  });
}

void QtHost::ProgressBegin(const std::string& text, int64_t maximum,
                           std::function<void()> onStop, bool captionTitle) {
  if (console_) return consoleProgress_.Begin(text, maximum);
  if (!progress_) {
    progress_ = std::make_unique<ProgressForm>(*window_);
    progress_->watcher = progressWatcher_;
  }
  progress_->Begin(text, maximum, std::move(onStop), captionTitle);
}

void QtHost::ProgressStep(int64_t position, int64_t maximum, const std::string& text) {
  if (console_) consoleProgress_.Step(position, maximum, text);
  else if (progress_) progress_->Step(position, maximum, text);
  ProcessEvents();
}

void QtHost::WatchProgress(std::function<void(const std::string&)> watcher) {
  progressWatcher_ = std::move(watcher);
  if (progress_) progress_->watcher = progressWatcher_;
}

void QtHost::ProgressEnd() {
  if (console_) return consoleProgress_.End();
  if (progress_) progress_->End();
}

void QtHost::EndEventLoops() {
  // Each close lets its dialog's loop return; a window that stays modal
  // after its close is left to the exit below.
  for (int i = 0; i < 64; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
    if (QApplication::activeModalWidget() == modal) break;
  }
  QCoreApplication::exit(0);
}

void QtHost::ShowMainWindow() {
  window_->show();
  if (!console_) {
    window_->raise();
    window_->activateWindow();
  }
}

void QtHost::CloseMainWindow() { window_->RequestClose(); }

namespace {
int StateOf(const QWidget& w) {
  if (w.isMinimized()) return 1;
  if (w.isMaximized() || w.isFullScreen()) return 2;
  return 0;
}
}  // namespace

// The normal bounds are read in the normal state, the state given back after.
Host::WindowPlacement QtHost::MainWindowPlacement() {
  WindowPlacement p;
  p.state = StateOf(*window_);
  bool shown = window_->isVisible();
  Qt::WindowStates states = window_->windowState();
  if (p.state != 0) {
    window_->setWindowState(Qt::WindowNoState);
    ProcessEvents();
  }
  QPoint at = window_->pos();
  p.left = at.x();
  p.top = at.y();
  p.width = window_->width();
  p.height = window_->height();
  if (p.state != 0) {
    window_->setWindowState(states);
    if (shown) window_->show();
    ProcessEvents();
  }
  return p;
}

void QtHost::SetMainWindowBounds(int left, int top, int width, int height) {
  // Bounds are those of the normal state: a maximised window is put back
  // first (or a later maximise would find it maximised already).
  if (StateOf(*window_) != 0) {
    window_->setWindowState(Qt::WindowNoState);
    ProcessEvents();
  }
  window_->move(left, top);
  window_->resize(std::max(width, 0), std::max(height, 0));
}

// The new state reaches the window's geometry through the window system:
// pending messages run before the program reads it.
void QtHost::SetMainWindowState(int state) {
  switch (state) {
    case 1: window_->setWindowState(Qt::WindowMinimized); break;
    case 2: window_->setWindowState(Qt::WindowMaximized); break;
    default: window_->setWindowState(Qt::WindowNoState); break;
  }
  ProcessEvents();
}

void QtHost::ProcessEvents() {
  ++waitDepth_;
  QCoreApplication::processEvents();
  --waitDepth_;
}

std::string QtHost::ClipboardText() { return FromQString(QGuiApplication::clipboard()->text()); }

void QtHost::SetClipboardText(const std::string& text) {
  QGuiApplication::clipboard()->setText(ToQString(text));
}

void QtHost::ShowCursor(bool shown) {
  if (shown == !cursorHidden_) return;
  cursorHidden_ = !shown;
  if (cursorHidden_) QApplication::setOverrideCursor(Qt::BlankCursor);
  else QApplication::restoreOverrideCursor();
}

// QTimer takes an int: a longer interval runs in steps of at most
// INT32_MAX ms, re-armed until the whole interval has passed.
void QtHost::StartTimer(int64_t ms, std::function<void()> fire) {
  if (!timer_) {
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
      if (timerLeft_ > 0) return ArmTimerStep();
      // The callback only queues an event; nothing of the program runs inside
      // Qt's frame unless the interpreter is idle, and errors stay inside it.
      auto fire = timerFire_;
      try {
        if (fire) fire();
      } catch (...) {
      }
    });
  }
  timerFire_ = std::move(fire);
  timerLeft_ = std::max<int64_t>(ms, 0);
  ArmTimerStep();
}

void QtHost::ArmTimerStep() {
  int64_t step = std::min<int64_t>(timerLeft_, INT32_MAX);
  timerLeft_ -= step;
  timer_->start(static_cast<int>(step));
}

void QtHost::StopTimer() {
  timerLeft_ = 0;
  if (timer_) timer_->stop();
}

int QtHost::ScreenWidth() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() : Host::ScreenWidth();
}

int QtHost::ScreenHeight() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : Host::ScreenHeight();
}

// The Windows colour indexes (COLOR_SCROLLBAR 0 ... COLOR_MENUBAR 30) taken
// from the application's palette; an unknown index is black.
unsigned QtHost::SystemColor(int index) const {
  using P = QPalette;
  static const P::ColorRole kRoles[] = {
      P::Button,      P::Dark,          P::Highlight,   P::Mid,         P::Window,
      P::Base,        P::Shadow,        P::WindowText,  P::Text,        P::HighlightedText,
      P::Button,      P::Window,        P::Dark,        P::Highlight,   P::HighlightedText,
      P::Button,      P::Dark,          P::PlaceholderText, P::ButtonText, P::WindowText,
      P::Light,       P::Shadow,        P::Midlight,    P::ToolTipText, P::ToolTipBase,
      P::NoRole,      P::Link,          P::Highlight,   P::Mid,         P::Highlight,
      P::Window};
  constexpr int kCount = sizeof kRoles / sizeof kRoles[0];
  if (index < 0 || index >= kCount || kRoles[index] == P::NoRole) return 0;
  QColor c = QApplication::palette().color(P::Active, kRoles[index]);
  return static_cast<unsigned>(c.red()) | static_cast<unsigned>(c.green()) << 8 |
         static_cast<unsigned>(c.blue()) << 16;
}

}  // namespace miro
