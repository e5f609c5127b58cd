// The button dialog: a prompt and one button per choice, in one row when
// they fit in 80% of the main window's width, else in one column.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "gui/console_dialogs.h"
#include "gui/dialog_answers.h"
#include "gui/dialog_frame.h"
#include "gui/dialog_layout.h"
#include "gui/dialog_rules.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace miro {

// Returns the index of the button clicked, or -1 when the dialog closes any other way, since
// chosen is only set by a click. Only the first kMaxChoiceButtons entries of buttons get a button,
// so count can be smaller than buttons.size().
int RunButtonDialog(MainWindow& mainWindow, const DialogSettings& settings,
                    const std::string& message, const std::vector<std::string>& buttons) {
  QDialog dialog(&mainWindow);
  SetUpDialog(dialog, true);
  QLabel* label = NewPromptLabel(dialog, mainWindow, message);

  QStringList captions;
  for (size_t i = 0; i < buttons.size() && i < kMaxChoiceButtons; ++i)
    captions << ToQString(buttons[i]);
  const int count = static_cast<int>(captions.size());
  QFontMetrics metrics(label->font());
  // The widest caption in the label's font sets the button width that LayOutButtons uses, together
  // with the count and the main window's width.
  int widest = 0;
  for (const QString& caption : captions) widest = std::max(widest, metrics.horizontalAdvance(caption));
  ButtonLayout layout =
      LayOutButtons(LabelBoxOf(*label), metrics.height(), widest, count, mainWindow.width());

  int chosen = -1;
  std::vector<QPushButton*> made;
  for (int i = 0; i < count; ++i) {
    auto* button = new QPushButton(captions[i], &dialog);
    button->setFont(label->font());
    button->setAutoDefault(false);
    SetGeometry(*button, layout.buttons[i]);
    // The lambda holds chosen and dialog by reference; both outlive the buttons because
    // dialog.exec() returns before this function does.
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, i] {
      chosen = i;
      dialog.accept();
    });
    made.push_back(button);
  }
  dialog.setFixedSize(layout.client.width, layout.client.height);
  CentreOnScreen(dialog);
  ApplyDialogSettings(dialog, settings, mainWindow);
  // The answer is matched against the full buttons list. An index at or beyond count has no
  // button, so the dialog is closed by its frame instead and the result stays -1.
  AnswerWhenShown(dialog, [&](const std::optional<QString>& answer) {
    int index = answer ? MatchAnswer(answer->toStdString(), buttons) : -1;
    if (index >= 0 && index < count) return ClickOn(made[index]);
    CloseByFrame(&dialog);
  });
  dialog.exec();
  return chosen;
}

}  // namespace miro
