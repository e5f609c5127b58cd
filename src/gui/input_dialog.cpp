// The input box of "尋ねる": a prompt, one line to type in, OK and cancel.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "gui/dialog_answers.h"
#include "gui/dialog_fonts.h"
#include "gui/dialog_frame.h"
#include "gui/dialog_layout.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace miro {

// Returns the typed line, or nothing when the dialog is cancelled or closed without OK.
std::optional<std::string> RunInputDialog(MainWindow& mainWindow, const DialogSettings& settings,
                                          const std::string& prompt, const DialogInput& input) {
  QDialog dialog(&mainWindow);
  SetUpDialog(dialog, true);
  dialog.setFont(DialogProportionalFont(9));
  QLabel* label = NewPromptLabel(dialog, mainWindow, prompt);

  auto* edit = new QLineEdit(&dialog);
  edit->setFont(mainWindow.textFont);
  edit->setInputMethodHints(ImeHints(input.ime));
  edit->setText(ToQString(input.initial));

  auto* panel = new QWidget(&dialog);
  auto* ok = new QPushButton(QStringLiteral("&OK"), panel);
  auto* cancel = new QPushButton(QStringLiteral("キャンセル(&C)"), panel);
  // The two 81-pixel buttons sit 7 pixels apart inside the panel, and the layout then positions
  // the panel as a whole.
  ok->setGeometry(0, 0, 81, 25);
  cancel->setGeometry(88, 0, 81, 25);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

  // The edit line is at least 21 pixels high even when its font's size hint is smaller; the layout
  // is derived from the prompt label's box and that height.
  InputLayout layout = LayOutInput(LabelBoxOf(*label), std::max(21, edit->sizeHint().height()));
  SetGeometry(*edit, layout.edit);
  SetGeometry(*panel, layout.panel);
  dialog.setFixedSize(layout.client.width, layout.client.height);
  CentreOnScreen(dialog);
  ApplyDialogSettings(dialog, settings, mainWindow);
  edit->setFocus();
  // A scripted answer is typed into the field and OK is clicked; no answer clicks cancel, so both
  // take the same signal path as a user.
  AnswerWhenShown(dialog, [edit, ok, cancel](const std::optional<QString>& answer) {
    if (!answer) return ClickOn(cancel);
    TypeInto(edit, *answer);
    ClickOn(ok);
  });
  // The field is read only after exec returns; the dialog and its children live on the stack until
  // the function ends.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return FromQString(edit->text());
}

}  // namespace miro
