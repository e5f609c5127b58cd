// The button dialog: a prompt and one button per choice, in one row when
// they fit in 80% of the main window's width, else in one column.
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "gui/dialog_frame.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

constexpr size_t kMaxButtons = 50;
constexpr int kMargin = 8;

int ButtonWidth(const QFontMetrics& metrics, const QStringList& captions) {
  int widest = 30;
  for (const QString& caption : captions)
    widest = std::max(widest, metrics.horizontalAdvance(caption));
  return static_cast<int>(widest * 1.3);
}

}  // namespace

int RunButtonDialog(MainWindow& mainWindow, const DialogSettings& settings,
                    const std::string& message, const std::vector<std::string>& buttons) {
  QDialog dialog(&mainWindow);
  SetUpDialog(dialog, true);

  auto* label = new QLabel(&dialog);
  label->setTextFormat(Qt::PlainText);
  label->setFont(mainWindow.textFont);
  label->setText(ToQStringLines(message));
  label->move(kMargin, kMargin);
  label->adjustSize();

  QStringList captions;
  for (size_t i = 0; i < buttons.size() && i < kMaxButtons; ++i)
    captions << ToQString(buttons[i]);
  const int count = static_cast<int>(captions.size());
  QFontMetrics metrics(label->font());
  const int pitch = metrics.height() * 2;
  const int bw = ButtonWidth(metrics, captions);
  const int lw = label->width(), lh = label->height(), top = label->y();

  int clientWidth = lw < bw ? bw + 16 : lw + 16;
  int columnLeft = lw < bw ? 8 : (clientWidth - bw) / 2;
  int clientHeight;
  bool oneRow = 0.8 * mainWindow.width() > 1.1 * (count * bw);
  if (oneRow) {
    clientWidth = count == 1 ? bw + 16 : static_cast<int>(1.1 * count * bw + 16);
    if (clientWidth < label->x() + lw) clientWidth = label->x() + lw + 8;
    clientHeight = 2 * top + pitch + lh;
  } else {
    clientHeight = count * pitch + 2 * top + lh;
  }

  int chosen = -1;
  for (int i = 0; i < count; ++i) {
    auto* button = new QPushButton(captions[i], &dialog);
    button->setFont(label->font());
    button->setAutoDefault(false);
    int left = oneRow ? static_cast<int>(1.1 * i * bw) + 8 : columnLeft;
    int y = oneRow ? 2 * top + lh : 2 * top + lh + i * pitch;
    button->setGeometry(left, y, bw, static_cast<int>(0.8 * pitch));
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, i] {
      chosen = i;
      dialog.accept();
    });
  }
  dialog.setFixedSize(clientWidth, clientHeight);
  CentreOnScreen(dialog);
  ApplyDialogSettings(dialog, settings, mainWindow);
  dialog.exec();
  return chosen;
}

}  // namespace miro
