#include "gui/dialog_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace miro {

void SetUpDialog(QDialog& dialog, bool fixedSize) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint;
  if (fixedSize) flags |= Qt::MSWindowsFixedSizeDialogHint;
  dialog.setWindowFlags(flags);
  dialog.setModal(true);
  dialog.setAttribute(Qt::WA_QuitOnClose, false);
}

void CentreOnScreen(QWidget& dialog) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->geometry();
  QSize size = dialog.frameGeometry().size();
  int left = area.x() + (area.width() - size.width()) / 2;
  int top = area.y() + std::max((area.height() - size.height()) / 2, 0);
  dialog.move(left, top);
}

void ApplyDialogSettings(QWidget& dialog, const DialogSettings& settings,
                         const MainWindow& mainWindow) {
  dialog.setWindowTitle(settings.title.empty() ? mainWindow.windowTitle()
                                               : ToQString(settings.title));
  const DialogSettings& s = settings;
  if (s.left == 0 && s.top == 0 && s.right == 0 && s.bottom == 0) return;
  dialog.move(s.left, s.top);
  if (s.right <= 0 || s.bottom <= 0) return;
  QSize frame = dialog.frameGeometry().size() - dialog.size();
  QSize client(std::max(s.right - s.left + 1 - frame.width(), 1),
               std::max(s.bottom - s.top + 1 - frame.height(), 1));
  if (dialog.minimumSize() == dialog.maximumSize())
    dialog.setFixedSize(client);
  else
    dialog.resize(client);
}

}  // namespace miro
