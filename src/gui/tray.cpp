#include "gui/tray.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>

#include "core/sjis.h"
#include "gui/dialog_layer.h"
#include "gui/parts.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"
#include "gui/text_lines.h"
#include "system/xwin.h"

namespace miro {

std::string TrayIcon::TipOf(const std::string& caption) {
  return std::string(CutAtCharacter(caption, 63));
}

TrayIcon::TrayIcon(Parts& parts) : parts_(parts) {
  waitForTray_.setInterval(1000);
  QObject::connect(&waitForTray_, &QTimer::timeout, this, [this] { TryShow(); });
  parts_.host.mainWindow().installEventFilter(this);
}

TrayIcon::~TrayIcon() {
  QObject::disconnect(titleChanged_);
  QObject::disconnect(iconChanged_);
}

// A window manager drops the states of a window that is hidden: they are
// given again each time it is shown (before it is mapped).
bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && buttonHidden_) ApplyTaskbarButton();
  return QObject::eventFilter(watched, event);
}

void TrayIcon::SetOn(bool on) {
  if (on == on_) return;
  on_ = on;
  MainWindow& window = parts_.host.mainWindow();
  if (!on) {
    waitForTray_.stop();
    QObject::disconnect(titleChanged_);
    QObject::disconnect(iconChanged_);
    icon_.reset();
    HideTaskbarButton(false);
    return;
  }
  icon_ = std::make_unique<QSystemTrayIcon>();
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason r) { Activate(r); });
  titleChanged_ = QObject::connect(&window, &QWidget::windowTitleChanged, this, [this] { Refresh(); });
  iconChanged_ = QObject::connect(&window, &QWidget::windowIconChanged, this, [this] { Refresh(); });
  Refresh();
  TryShow();
}

void TrayIcon::Refresh() {
  if (!icon_) return;
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = parts_.host.mainWindow().windowIcon();
  if (icon.isNull()) {
    QPixmap blank(16, 16);
    blank.fill(Qt::white);
    icon = QIcon(blank);
  }
  icon_->setIcon(icon);
  icon_->setToolTip(ToQString(TipOf(FromQString(parts_.host.mainWindow().windowTitle()))));
}

// Shows the icon once a tray is there; the timer keeps watching, since a
// tray may come and go while the icon is on.
void TrayIcon::TryShow() {
  if (!icon_) return;
  bool tray = QSystemTrayIcon::isSystemTrayAvailable();
  if (tray && !icon_->isVisible()) icon_->show();
  HideTaskbarButton(tray);
  if (!waitForTray_.isActive()) waitForTray_.start();
}

void TrayIcon::HideTaskbarButton(bool hide) {
  if (hide == buttonHidden_) return;
  buttonHidden_ = hide;
  ApplyTaskbarButton();
}

// Only X11 lets a window leave the taskbar; a window not made yet gets the
// state when it is shown.
void TrayIcon::ApplyTaskbarButton() {
  MainWindow& window = parts_.host.mainWindow();
  if (QGuiApplication::platformName() != QStringLiteral("xcb") || !window.testAttribute(Qt::WA_WState_Created))
    return;
  xwin::SetWindowState(window.winId(), "_NET_WM_STATE_SKIP_TASKBAR", buttonHidden_);
}

void TrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
  MainWindow& window = parts_.host.mainWindow();
  if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
    window.raise();
    window.activateWindow();
    parts_.Fire(0, kSlotClick);
    return;
  }
  if (reason != QSystemTrayIcon::Context) return;
  window.raise();
  window.activateWindow();
  QVariant popup = window.canvas().property("miroPopup");
  if (auto* menu = qobject_cast<QMenu*>(popup.value<QObject*>())) {
    menu->popup(QCursor::pos());
    return;
  }
  parts_.Guard([&] {
    if (AskYesNo(parts_.host, SJ("終了しますか？"), false) == 1) parts_.host.CloseMainWindow();
  });
}

TrayIcon& TrayOf(Parts& parts) {
  if (!parts.tray) parts.tray = std::make_unique<TrayIcon>(parts);
  return *parts.tray;
}

}  // namespace miro
