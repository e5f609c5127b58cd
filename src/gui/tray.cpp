#include "gui/tray.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>

#include "core/sjis.h"
#include "gui/dialog_layer.h"
#include "gui/parts.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"
#include "gui/text_lines.h"

namespace miro {

std::string TrayIcon::TipOf(const std::string& caption) {
  return std::string(CutAtCharacter(caption, 63));
}

TrayIcon::TrayIcon(Parts& parts) : parts_(parts) {
  waitForTray_.setInterval(1000);
  QObject::connect(&waitForTray_, &QTimer::timeout, this, [this] { TryShow(); });
}

TrayIcon::~TrayIcon() {
  QObject::disconnect(titleChanged_);
  QObject::disconnect(iconChanged_);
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

void TrayIcon::TryShow() {
  if (!icon_) return;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    if (!waitForTray_.isActive()) waitForTray_.start();
    return;
  }
  waitForTray_.stop();
  icon_->show();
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
