// The message box and the plain box with a caption.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <algorithm>

#include "gui/dialog_frame.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "gui/text_lines.h"

namespace miro {
namespace {

constexpr size_t kMaxMessageBytes = 4095;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75, kButtonHeight = 25;

int MaxMessageHeight() {
  QScreen* screen = QGuiApplication::primaryScreen();
  int screenHeight = screen ? screen->geometry().height() : 768;
  return static_cast<int>(screenHeight * 0.7);
}

// The lines shown: the text cut to 4095 bytes (then "..."), tabs expanded,
// and no more lines than fit in the maximum height (then a last "...").
QString PrepareMessage(const std::string& text, int tabWidth, const QFont& font) {
  std::string cut(CutAtCharacter(text, kMaxMessageBytes));
  if (cut.size() < text.size()) cut += "...";
  std::vector<std::string> lines = SplitLines(ExpandTabs(cut, tabWidth));
  int maxHeight = MaxMessageHeight();
  int lineHeight = std::max(static_cast<int>(QFontMetrics(font).height() * 1.2), 1);
  if (static_cast<long long>(lineHeight) * static_cast<long long>(lines.size()) > maxHeight) {
    lines.resize(maxHeight / lineHeight);
    lines.emplace_back("...");
  }
  QStringList shown;
  for (const std::string& line : lines) shown << ToQString(line);
  return shown.join(QChar('\n'));
}

}  // namespace

void RunMessageDialog(MainWindow& mainWindow, const DialogSettings& settings,
                      const std::string& text) {
  QDialog dialog(&mainWindow);
  SetUpDialog(dialog, true);
  dialog.setWindowTitle(QStringLiteral("メッセージ"));
  dialog.setFont(QFont(QStringLiteral("IPAPGothic"), 9));

  auto* label = new QLabel(&dialog);
  label->setTextFormat(Qt::PlainText);
  label->setFont(mainWindow.textFont);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, mainWindow.textColor);
  label->setPalette(palette);
  label->setText(PrepareMessage(text, mainWindow.tabWidth, mainWindow.textFont));
  label->move(kMargin, kMargin);
  label->adjustSize();

  auto* ok = new QPushButton(QStringLiteral("&OK"), &dialog);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

  int maxHeight = MaxMessageHeight();
  int buttonTop = label->y() + label->height() + kMargin;
  if (buttonTop > maxHeight || buttonTop < 0) buttonTop = maxHeight;
  int width = std::max(label->width() + 2 * label->x(), 100);
  ok->setGeometry((width - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight);
  dialog.setFixedSize(width, buttonTop + kButtonHeight + kMargin);
  CentreOnScreen(dialog);
  ApplyDialogSettings(dialog, settings, mainWindow);
  ok->setFocus();
  dialog.exec();
}

void RunPlainMessageBox(MainWindow& mainWindow, const std::string& text,
                        const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon,
                  caption.empty() ? mainWindow.windowTitle() : ToQString(caption),
                  ToQStringLines(text), QMessageBox::Ok, &mainWindow);
  box.setTextFormat(Qt::PlainText);
  box.setAttribute(Qt::WA_QuitOnClose, false);
  box.exec();
}

}  // namespace miro
