/*
 * Gives the runtime's dialogs their shared frame and placement. SetUpDialog sets window flags and
 * modality. NewPromptLabel builds the prompt at (8, 8), whose box LabelBoxOf hands to the layout
 * arithmetic, and SetGeometry applies the resulting rectangles. ApplyDialogSettings then sets the
 * title and moves or resizes the dialog through PlaceDialog. It reads the current frame geometry,
 * so the dialog's size must already be set.
 */
#include "gui/dialog_frame.h"

#include <QGuiApplication>
#include <QLabel>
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
  // Without this, closing the dialog as the last visible window could quit the application.
  dialog.setAttribute(Qt::WA_QuitOnClose, false);
}

void CentreOnScreen(QWidget& dialog) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->geometry();
  QSize size = dialog.frameGeometry().size();
  int left = area.x() + (area.width() - size.width()) / 2;
  // Only the top is clamped, so a dialog taller than the screen starts at its top edge, while one
  // wider than the screen may run off the left.
  int top = area.y() + std::max((area.height() - size.height()) / 2, 0);
  dialog.move(left, top);
}

QLabel* NewPromptLabel(QDialog& dialog, const MainWindow& mainWindow, const std::string& text) {
  auto* label = new QLabel(&dialog);
  label->setTextFormat(Qt::PlainText);
  label->setFont(mainWindow.textFont);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, mainWindow.textColor);
  label->setPalette(palette);
  label->setText(ToQStringLines(text));
  label->move(8, 8);
  // Sizing after the text and font are set makes the label's box the text's own, which is what
  // LabelBoxOf reports to the layout.
  label->adjustSize();
  return label;
}

LabelBox LabelBoxOf(const QLabel& label) {
  return {label.x(), label.y(), label.width(), label.height()};
}

void SetGeometry(QWidget& widget, const Rect& r) { widget.setGeometry(r.left, r.top, r.width, r.height); }

void ApplyDialogSettings(QWidget& dialog, const DialogSettings& settings,
                         const MainWindow& mainWindow) {
  dialog.setWindowTitle(settings.title.empty() ? mainWindow.windowTitle()
                                               : ToQString(settings.title));
  const DialogSettings& s = settings;
  QRect frame = dialog.frameGeometry();
  Rect own{frame.x(), frame.y(), frame.width(), frame.height()};
  Rect placed = PlaceDialog(own, s.left, s.top, s.right, s.bottom);
  // When all four settings are 0, PlaceDialog returns the own rectangle unchanged, so nothing
  // moves.
  if (placed == own) return;
  dialog.move(placed.left, placed.top);
  if (placed.width == own.width && placed.height == own.height) return;
  // Frame size minus client size is the border and title bar. Example: frame 320x240 and client
  // 300x200 with a set 400x300 give client 380x260, never less than 1x1.
  QSize border = frame.size() - dialog.size();
  QSize client(std::max(placed.width - border.width(), 1), std::max(placed.height - border.height(), 1));
  // Equal minimum and maximum mean a fixed dialog; resize alone would be clamped back, so the
  // fixed size itself is replaced.
  if (dialog.minimumSize() == dialog.maximumSize())
    dialog.setFixedSize(client);
  else
    dialog.resize(client);
}

}  // namespace miro
