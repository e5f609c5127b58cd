// The message box, the question boxes and the plain box with a caption.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <algorithm>

#include "gui/console_dialogs.h"
#include "gui/dialog_answers.h"
#include "gui/dialog_fonts.h"
#include "gui/dialog_frame.h"
#include "gui/dialog_layout.h"
#include "gui/dialog_rules.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

int ScreenMaxMessageHeight() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Falls back to a screen height of 768 when there is no primary screen.
  return MaxMessageHeight(screen ? screen->geometry().height() : 768);
}

// The lines shown: the text cut to 4095 bytes (then "..."), tabs expanded,
// and no more lines than fit in the maximum height (then a last "...").
std::string PrepareMessage(const std::string& text, int tabWidth, const QFont& font) {
  // The line height passed in is that of the given font.
  std::vector<std::string> lines = FitMessageLines(
      MessageLines(text, tabWidth), QFontMetrics(font).height(),
      ScreenMaxMessageHeight());
  std::string shown;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines are joined by CR LF, with no break after the last one.
    if (i) shown += "\r\n";
    shown += lines[i];
  }
  return shown;
}

}  // namespace

void RunMessageDialog(MainWindow& mainWindow, const DialogSettings& settings,
                      const std::string& text) {
  // The parent is always the main window, unlike the memo, which looks for an active modal widget
  // first.
  QDialog dialog(&mainWindow);
  SetUpDialog(dialog, true);
  dialog.setWindowTitle(QStringLiteral("メッセージ"));
  dialog.setFont(DialogProportionalFont(9));
  QLabel* label = NewPromptLabel(dialog, mainWindow,
                                 PrepareMessage(text, mainWindow.tabWidth, mainWindow.textFont));

  auto* ok = new QPushButton(QStringLiteral("&OK"), &dialog);
  // As the default button, OK is clicked by Enter.
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

  // The label's box decides the client size and where the OK button sits, and the fixed size keeps
  // the dialog from being resized.
  MessageLayout layout = LayOutMessage(LabelBoxOf(*label), ScreenMaxMessageHeight());
  SetGeometry(*ok, layout.button);
  dialog.setFixedSize(layout.client.width, layout.client.height);
  CentreOnScreen(dialog);
  ApplyDialogSettings(dialog, settings, mainWindow);
  ok->setFocus();
  // The callback clicks OK, which accepts the dialog.
  ActWhenShown(dialog, [ok] { ClickOn(ok); });
  dialog.exec();
}

int RunQuestionBox(MainWindow& mainWindow, const std::string& message, bool withCancel) {
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (withCancel) buttons |= QMessageBox::Cancel;
  QMessageBox box(QMessageBox::Question, mainWindow.windowTitle(), ToQStringLines(message), buttons,
                  &mainWindow);
  box.setTextFormat(Qt::PlainText);
  // Closing this box does not count toward quitting the application when the last window closes.
  box.setAttribute(Qt::WA_QuitOnClose, false);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
  box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
  if (withCancel) {
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
    // With Cancel present, Escape and the frame's close both count as Cancel.
    box.setEscapeButton(QMessageBox::Cancel);
  }
  AnswerWhenShown(box, [&box, withCancel](const std::optional<QString>& answer) {
    // The names are in the same order as kButtons, and popping Cancel keeps any match index within
    // the buttons that exist.
    std::vector<std::string> names = {SJ("はい"), SJ("いいえ"), SJ("キャンセル")};
    if (!withCancel) names.pop_back();
    int index = answer ? MatchAnswer(answer->toStdString(), names) : -1;
    static const QMessageBox::StandardButton kButtons[] = {QMessageBox::Yes, QMessageBox::No,
                                                           QMessageBox::Cancel};
    if (index >= 0) return ClickOn(box.button(kButtons[index]));
    // With no match, a box with Cancel is closed by its frame, which counts as Cancel, and a box
    // without Cancel is answered No.
    if (withCancel) return CloseByFrame(&box);
    ClickOn(box.button(QMessageBox::No));
  });
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // Yes gives 1; with Cancel, any close other than No gives 2, for example Escape; everything else
  // gives 0.
  if (clicked == box.button(QMessageBox::Yes)) return 1;
  if (withCancel && clicked != box.button(QMessageBox::No)) return 2;
  return 0;
}

void RunPlainMessageBox(MainWindow& mainWindow, const std::string& text,
                        const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon,
                  caption.empty() ? mainWindow.windowTitle() : ToQString(caption),
                  ToQStringLines(text), QMessageBox::Ok, &mainWindow);
  box.setTextFormat(Qt::PlainText);
  box.setAttribute(Qt::WA_QuitOnClose, false);
  // The callback clicks OK, which dismisses the box.
  ActWhenShown(box, [&box] { ClickOn(box.button(QMessageBox::Ok)); });
  box.exec();
}

}  // namespace miro
