// The selection dialog of "どれか尋ねる" and "リストから選択": a prompt, a
// list of choices and the answer field below it.
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QApplication>
#include <QPushButton>
#include <algorithm>

#include "gui/console_dialogs.h"
#include "gui/dialog_answers.h"
#include "gui/dialog_fonts.h"
#include "gui/dialog_frame.h"
#include "gui/dialog_layout.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

// Keys of the list: Enter is OK, Escape cancel, a character selects the
// first item that starts with it (or nothing). A character comes as a key
// or, for Japanese, committed by an input method; a commit of several
// characters counts by its first.
class ListKeys : public QObject {
 public:
  // The filter is parented to the list, so it dies with it. It keeps references to the caller's
  // items and buttons, which live for as long as the dialog runs.
  ListKeys(QListWidget& list, const std::vector<std::string>& items, QPushButton& ok,
           QPushButton& cancel)
      : QObject(&list), list_(list), items_(items), ok_(ok), cancel_(cancel) {}

 protected:
  // Returning true consumes the event so the list does not act on it as well. An input-method
  // event with an empty commit, such as preedit text only, passes through.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::InputMethod) {
      QString text = static_cast<QInputMethodEvent*>(event)->commitString();
      if (text.isEmpty()) return false;
      SelectByFirstCharacter(text);
      return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ok_.click();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      cancel_.click();
      return true;
    }
    QString text = key->text();
    // Non-printing keys and Ctrl combinations go on to the list, so arrow keys still move the
    // selection.
    if (text.isEmpty() || !text[0].isPrint() || (key->modifiers() & Qt::ControlModifier)) return false;
    SelectByFirstCharacter(text);
    return true;
  }

 private:
  void SelectByFirstCharacter(const QString& text) {
    // Converts the typed text to CP932 so that it compares against the CP932 items.
    int index = FindItemByFirstCharacter(items_, FromQString(text));
    if (index < 0) {
      // With no match, both the selection and the current row are cleared, so no item is chosen.
      // The selection handler then finds nothing selected and leaves the answer field as it was.
      list_.clearSelection();
      list_.setCurrentRow(-1);
    } else {
      list_.setCurrentRow(index);
    }
  }

  QListWidget& list_;
  const std::vector<std::string>& items_;
  QPushButton& ok_;
  QPushButton& cancel_;
};

// Sends a real press and release to the viewport, the widget that takes mouse input in an item
// view, at the centre of the item. This way itemClicked and the selection signals fire as they
// would for a mouse. The view scrolls first so that the centre lies inside the viewport.
void ClickItem(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  list->scrollToItem(item);
  QPointF local = list->visualItemRect(item).center();
  QWidget* viewport = list->viewport();
  QPointF global = viewport->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
}

}  // namespace

std::optional<std::string> RunSelectDialog(MainWindow& mainWindow, const DialogSettings& settings,
                                           const std::string& prompt,
                                           const std::vector<std::string>& items,
                                           const DialogInput& input, bool editable) {
  QDialog dialog(&mainWindow);
  SetUpDialog(dialog, true);
  dialog.setWindowTitle(QStringLiteral("選択"));
  dialog.setFont(DialogProportionalFont(9));
  QLabel* label = NewPromptLabel(dialog, mainWindow, prompt);

  auto* list = new QListWidget(&dialog);
  list->setFont(mainWindow.textFont);
  // Rows follow the order of items, so a row index is an index into items.
  for (const std::string& item : items) list->addItem(ToQString(item));
  auto* edit = new QLineEdit(&dialog);
  edit->setFont(mainWindow.textFont);
  edit->setInputMethodHints(ImeHints(input.ime));
  edit->setReadOnly(!editable);
  edit->setText(ToQString(input.initial));

  auto* panel = new QWidget(&dialog);
  auto* ok = new QPushButton(QStringLiteral("&OK"), panel);
  auto* cancel = new QPushButton(QStringLiteral("キャンセル(&C)"), panel);
  ok->setGeometry(0, 0, 81, 25);
  cancel->setGeometry(96, 0, 81, 25);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  // The field is emptied before the dialog is rejected.
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
    edit->clear();
    dialog.reject();
  });
  QObject::connect(list, &QListWidget::itemClicked, edit,
                   [edit](QListWidgetItem* item) { edit->setText(item->text()); });
  // Selection changes from the keyboard or from ListKeys also copy the item into the field.
  // itemClicked covers a click on an item that is already selected, which changes no selection.
  QObject::connect(list, &QListWidget::itemSelectionChanged, edit, [list, edit] {
    QList<QListWidgetItem*> selected = list->selectedItems();
    if (!selected.isEmpty()) edit->setText(selected.first()->text());
  });
  // A double-click copies the item and accepts at once.
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, [&](QListWidgetItem* item) {
    edit->setText(item->text());
    dialog.accept();
  });
  list->installEventFilter(new ListKeys(*list, items, *ok, *cancel));

  // The field height is at least 20 pixels.
  SelectLayout layout = LayOutSelect(LabelBoxOf(*label), 169, std::max(20, edit->sizeHint().height()));
  SetGeometry(*list, layout.list);
  SetGeometry(*edit, layout.edit);
  SetGeometry(*panel, layout.panel);
  dialog.setFixedSize(layout.client.width, layout.client.height);
  CentreOnScreen(dialog);
  ApplyDialogSettings(dialog, settings, mainWindow);
  list->setFocus();
  // The answer is played out as a person would act. No answer cancels. A matching item is clicked.
  // Unmatched text is typed into the field when it is editable, and otherwise cancels. OK then
  // ends the dialog.
  AnswerWhenShown(dialog, [&](const std::optional<QString>& answer) {
    if (!answer) return ClickOn(cancel);
    int index = MatchAnswer(answer->toStdString(), items);
    if (index >= 0) {
      ClickItem(list, index);
    } else if (editable) {
      TypeInto(edit, *answer);
    } else {
      return ClickOn(cancel);
    }
    ClickOn(ok);
  });
  // The result is the text of the field, not the selected row, so an edited answer is returned as
  // typed.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return FromQString(edit->text());
}

}  // namespace miro
