#include "gui/qt_host.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>

#include "core/sjis.h"
#include "gui/console_dialogs.h"
#include "gui/dialog_log.h"

namespace miro {

QtHost::QtHost(bool console) : console_(console), window_(std::make_unique<MainWindow>()) {}

QtHost::~QtHost() = default;

void QtHost::ShowMessage(const std::string& text) {
  LogDialog("message", text);
  if (console_)
    ConsoleMessage(text);
  else
    RunMessageDialog(*window_, dialogSettings, text);
}

void QtHost::MessageBox(const std::string& text, const std::string& caption) {
  LogDialog("message", text);
  if (console_)
    ConsoleMessage(text);
  else
    RunPlainMessageBox(*window_, text, caption);
}

int QtHost::SelectButton(const std::string& message, const std::vector<std::string>& buttons) {
  if (console_) return ConsoleSelect(message, buttons);
  int choice = -1;
  if (buttons.empty())
    RunMessageDialog(*window_, dialogSettings, message);
  else
    choice = RunButtonDialog(*window_, dialogSettings, message, buttons);
  std::string suffix = " -> ";
  suffix += choice < 0 ? "(none)" : SjisToUtf8(buttons[choice]);
  LogDialog("select", message, suffix);
  return choice;
}

bool QtHost::ShowErrorDialog(const std::string& log) {
  if (console_) return ConsoleErrorDialog(log);
  bool resume = RunErrorDialog(*window_, log);
  LogDialog("error", std::string_view(log).substr(0, log.find_first_of("\r\n")),
            resume ? " -> continue" : " -> stop");
  return resume;
}

void QtHost::ShowMainWindow() {
  window_->show();
  if (!console_) {
    window_->raise();
    window_->activateWindow();
  }
}

void QtHost::CloseMainWindow() { window_->RequestClose(); }

void QtHost::ProcessEvents() { QCoreApplication::processEvents(); }

void QtHost::StartTimer(int64_t ms, std::function<void()> fire) {
  if (!timer_) {
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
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
  // QTimer takes an int; longer delays are not expected of a one-shot timer.
  timer_->start(static_cast<int>(std::min<int64_t>(ms, INT32_MAX)));
}

void QtHost::StopTimer() {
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
