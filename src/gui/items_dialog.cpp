// The item list of "項目記入": a grid of keys and values, a value with
// choices edited in a drop-down list.
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/console_dialogs.h"
#include "gui/dialog_answers.h"
#include "gui/dialog_frame.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

// Builds a two-column grid of read-only key cells shaded with the button colour and value cells
// that are plain editable items or, for rows with choices, an editable combo box set over the
// cell. The key column is 8 pixels wider than the widest key or key title but at least 118, and
// each row is the font height plus 10.
QTableWidget* NewGrid(QDialog& dialog, const ItemList& items, const QFont& font) {
  auto* grid = new QTableWidget(static_cast<int>(items.rows.size()), 2, &dialog);
  grid->setFont(font);
  grid->setHorizontalHeaderLabels({ToQString(items.keyTitle), ToQString(items.valueTitle)});
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  QFontMetrics metrics(font);
  int keyWidth = metrics.horizontalAdvance(ToQString(items.keyTitle));
  for (int r = 0; r < grid->rowCount(); ++r) {
    const ItemRow& row = items.rows[r];
    auto* key = new QTableWidgetItem(ToQString(row.key));
    key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    key->setBackground(dialog.palette().button());
    grid->setItem(r, 0, key);
    keyWidth = std::max(keyWidth, metrics.horizontalAdvance(key->text()));
    if (row.choices.empty()) {
      grid->setItem(r, 1, new QTableWidgetItem(ToQString(row.value)));
    } else {
      auto* combo = new QComboBox(grid);
      combo->setEditable(true);
      for (const std::string& c : row.choices) combo->addItem(ToQString(c));
      combo->setCurrentText(ToQString(row.value));
      grid->setCellWidget(r, 1, combo);
    }
    grid->setRowHeight(r, metrics.height() + 6 + 4);
  }
  grid->setColumnWidth(0, std::max(keyWidth + 8, 118));
  grid->setColumnWidth(1, 212);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

// A combo's current text is used for rows with choices; a missing item reads as empty.
QString ValueOf(QTableWidget* grid, int r) {
  if (auto* combo = qobject_cast<QComboBox*>(grid->cellWidget(r, 1))) return combo->currentText();
  QTableWidgetItem* item = grid->item(r, 1);
  return item ? item->text() : QString();
}

// Types a value into row r as a user would: the cell's editor (or the
// drop-down's field) gets the text and Enter.
void TypeValue(QTableWidget* grid, int r, const QString& value) {
  grid->setFocus();
  grid->setCurrentCell(r, 1);
  if (auto* combo = qobject_cast<QComboBox*>(grid->cellWidget(r, 1))) {
    TypeInto(combo->lineEdit(), value);
    PressKey(combo->lineEdit(), Qt::Key_Return);
    return;
  }
  // F2 opens the cell's editor, found among the viewport's visible line edits; those of combo
  // boxes in other rows are skipped. If none appears, the value stays as it was.
  PressKey(grid, Qt::Key_F2);
  for (QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>()) {
    if (!editor->isVisible() || qobject_cast<QComboBox*>(editor->parentWidget())) continue;
    TypeInto(editor, value);
    PressKey(editor, Qt::Key_Return);
    return;
  }
}

}  // namespace

// Returns a copy of items with each row's value read back from the grid, or nothing on cancel;
// keys and choices are kept.
std::optional<ItemList> RunItemsDialog(MainWindow& mainWindow, const DialogSettings& settings,
                                       const ItemList& items) {
  QDialog dialog(&mainWindow);
  SetUpDialog(dialog, false);
  dialog.setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  QTableWidget* grid = NewGrid(dialog, items, mainWindow.textFont);

  auto* ok = new QPushButton(QStringLiteral("決定(&O)"), &dialog);
  auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), &dialog);
  ok->setFixedSize(105, 25);
  cancel->setFixedSize(59, 25);
  // Neither button is auto-default, so Enter pressed while editing a value does not trigger either
  // one.
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 6, 0, 6);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(grid);
  layout->addLayout(buttons);

  dialog.setWindowTitle(QStringLiteral("項目記入"));
  dialog.resize(346, 316);
  CentreOnScreen(dialog);
  ApplyDialogSettings(dialog, settings, mainWindow);
  grid->setFocus();
  // Answers "key=value" set rows, "OK" or "決定" accepts; anything else,
  // or no answer left, cancels.
  AnswerWhenShown(dialog, [&](std::optional<QString> answer) {
    // After the first answer each further one is pulled from the scripted answers; when none
    // remain the loop ends and the dialog is cancelled.
    for (; answer; answer = [] {
           auto next = NextScriptedAnswer();
           return next ? std::optional<QString>(QString::fromStdString(*next)) : std::nullopt;
         }()) {
      QString a = answer->trimmed();
      if (a == QStringLiteral("OK") || a == QStringLiteral("決定") || a == QStringLiteral("決定(&O)"))
        return ClickOn(ok);
      // A key matching several rows sets all of them and one matching none is ignored: "Name=Bob"
      // types "Bob" into every row keyed Name.
      qsizetype eq = answer->indexOf(QChar('='));
      if (eq < 0) break;
      std::string key = FromQString(answer->left(eq));
      for (int r = 0; r < grid->rowCount(); ++r)
        if (items.rows[r].key == key) TypeValue(grid, r, answer->mid(eq + 1));
    }
    ClickOn(cancel);
  });
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  ItemList result = items;
  // Grid rows match items.rows one to one, since the grid was built with one row for each.
  for (int r = 0; r < grid->rowCount(); ++r) result.rows[r].value = FromQString(ValueOf(grid, r));
  return result;
}

}  // namespace miro
