// The task-tray icon of the main window: the application's icon with the
// main window's caption as its tip (cut to 63 bytes at a character
// boundary). Off at start. While the desktop has no tray, the icon's state
// is kept and the icon appears as soon as a tray does. While the icon
// shows, the main window has no taskbar button (on X11: the EWMH state
// _NET_WM_STATE_SKIP_TASKBAR); without a tray it keeps it, so that the
// window can always be reached. A left click brings
// the application to the front and fires the main window's click; a right
// click shows the main window's pop-up menu or asks "終了しますか？".
#pragma once
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>
#include <string>

namespace miro {

class Parts;

class TrayIcon : public QObject {
 public:
  explicit TrayIcon(Parts& parts);
  ~TrayIcon() override;
  void SetOn(bool on);
  bool on() const { return on_; }
  bool shown() const { return icon_ && icon_->isVisible(); }
  // What a click on the icon does (also for the input driver).
  void Activate(QSystemTrayIcon::ActivationReason reason);
  // The tip for a CP932 caption.
  static std::string TipOf(const std::string& caption);

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void Refresh();
  void TryShow();
  void HideTaskbarButton(bool hide);
  void ApplyTaskbarButton();
  Parts& parts_;
  bool on_ = false;
  bool buttonHidden_ = false;
  std::unique_ptr<QSystemTrayIcon> icon_;
  QTimer waitForTray_;
  QMetaObject::Connection titleChanged_, iconChanged_;
};

// The main window's tray icon, made on first use.
TrayIcon& TrayOf(Parts& parts);

}  // namespace miro
