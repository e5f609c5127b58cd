/*
 * Builds and runs the GUI debug dialog. Build creates the widgets once and wires them together:
 * filter changes refill the grid through FillGrid, while find-box changes only move the selection
 * through ApplyFind. Run is the single entry point. It points view_ at the caller's view for the
 * length of one modal exec and fills the label, grid, run-control list and code pane. Afterwards
 * it clears them, drops the pointer, and returns choice_, which Finish sets from a button or which
 * stays at kClosed when the frame closes the dialog. The grid and find slots and the sync button
 * check view_ first, so signals that arrive outside Run do nothing.
 */
#include "gui/debug_dialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include "gui/debug_console.h"
#include "gui/dialog_frame.h"
#include "gui/dialog_log.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/dialogs.h"
#include "gui/qt_text.h"
#include "net/editor_link.h"

namespace miro {
namespace {

enum Column { kName, kValue, kType, kLevel };

// Cells can be selected but not edited, and the table's edit triggers are switched off as well.
QTableWidgetItem* Item(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

}  // namespace

DebugDialog::DebugDialog(MainWindow& mainWindow) : QDialog(&mainWindow), mainWindow_(mainWindow) {
  SetUpDialog(*this, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setWindowTitle(QStringLiteral("デバッグダイアログ"));
  Build();
  resize(780, 580);
  // Centres the dialog over the main window's frame, using the size that was just set.
  QRect over = mainWindow.frameGeometry();
  move(over.center() - QPoint(width() / 2, height() / 2));
}

void DebugDialog::Build() {
  lineLabel_ = new QLabel(this);

  grid_ = new QTableWidget(0, 4, this);
  grid_->setHorizontalHeaderLabels({QStringLiteral("名前"), QStringLiteral("値"),
                                    QStringLiteral("型/説明"), QStringLiteral("宣言レベル")});
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setSectionResizeMode(kValue, QHeaderView::Stretch);
  // No column is marked as sorted at first, so rows keep the order VisibleRows returns until a
  // header is clicked.
  grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);  // program order at first
  grid_->setColumnWidth(kName, 140);
  grid_->setColumnWidth(kType, 80);
  grid_->setColumnWidth(kLevel, 80);
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { ShowSelectedValue(); });
  // Because the shortcut context is WidgetShortcut, Return and Enter open the selected value only
  // while the grid has focus.
  for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
    auto* enter = new QShortcut(key, grid_);
    enter->setContext(Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, [this] { ShowSelectedValue(); });
  }

  locals_ = new QCheckBox(QStringLiteral("ローカル変数"), this);
  // The starting filters are local variables shown and level 0.
  locals_->setChecked(true);
  parts_ = new QCheckBox(QStringLiteral("GUI部品"), this);
  system_ = new QCheckBox(QStringLiteral("システム変数"), this);
  level_ = new QLineEdit(QStringLiteral("0"), this);
  level_->setMaximumWidth(60);
  connect(locals_, &QCheckBox::toggled, this, [this] { FillGrid(); });
  connect(parts_, &QCheckBox::toggled, this, [this] { FillGrid(); });
  // The system box does not refill the grid by itself: SystemTicked edits the level box, and that
  // box's textChanged signal does the refill.
  connect(system_, &QCheckBox::toggled, this, [this](bool on) { SystemTicked(on); });
  connect(level_, &QLineEdit::textChanged, this, [this] { FillGrid(); });

  find_ = new QLineEdit(this);
  auto* findButton = new QPushButton(QStringLiteral("実行"), this);
  // Push buttons in a QDialog are auto-default, which lets Enter press them. Turning this off
  // keeps Enter in the find box from clicking a button.
  findButton->setAutoDefault(false);
  connect(find_, &QLineEdit::textChanged, this, [this] { ApplyFind(); });
  connect(find_, &QLineEdit::returnPressed, this, [this] { ApplyFind(); });
  connect(findButton, &QPushButton::clicked, this, [this] { ApplyFind(); });

  runControl_ = new QListWidget(this);
  code_ = new QPlainTextEdit(this);
  code_->setReadOnly(true);
  code_->setLineWrapMode(QPlainTextEdit::NoWrap);
  code_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  auto* filters = new QHBoxLayout;
  filters->addWidget(locals_);
  filters->addWidget(parts_);
  filters->addWidget(system_);
  filters->addWidget(new QLabel(QStringLiteral("宣言レベル"), this));
  filters->addWidget(level_);
  filters->addStretch();
  filters->addWidget(new QLabel(QStringLiteral("検索"), this));
  filters->addWidget(find_);
  filters->addWidget(findButton);

  auto* variables = new QWidget(this);
  auto* variablesLayout = new QVBoxLayout(variables);
  variablesLayout->setContentsMargins(0, 0, 0, 0);
  variablesLayout->addWidget(grid_);
  variablesLayout->addLayout(filters);

  auto* top = new QSplitter(Qt::Horizontal, this);
  top->addWidget(variables);
  top->addWidget(runControl_);
  top->setStretchFactor(0, 4);
  top->setStretchFactor(1, 1);
  top->setSizes({580, 180});
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(top);
  split->addWidget(code_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);

  struct ButtonDef {
    const char* text;
    std::function<void()> click;
  };
  const ButtonDef buttons[] = {
      {"連続実行(&O)", [this] { Finish(DebugChoice::kContinue); }},
      {"一行毎に実行(&L)", [this] { Finish(DebugChoice::kLineByLine); }},
      {"実行中断(&C)", [this] { Finish(DebugChoice::kStop); }},
      {"エディタと同期(&E)", [this] { if (view_) ShowRowInEditor(view_->line + 1); }},
      {"？", [this] {
         LogDialog("message", DebugHelpText());
         RunPlainMessageBox(mainWindow_, DebugHelpText(), "");
       }},
  };
  auto* row = new QHBoxLayout;
  for (const ButtonDef& b : buttons) {
    auto* button = new QPushButton(QString::fromUtf8(b.text), this);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, b.click);
    row->addWidget(button);
  }
  row->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lineLabel_);
  layout->addWidget(split, 1);
  layout->addLayout(row);
}

DebugChoice DebugDialog::Run(const DebugView& view) {
  view_ = &view;
  choice_ = DebugChoice::kClosed;
  // An empty level box is reset to 0 with its signals blocked, so no refill runs before the
  // FillGrid call below.
  if (level_->text().isEmpty()) {
    QSignalBlocker quiet(level_);
    level_->setText(QStringLiteral("0"));
  }
  lineLabel_->setText(QStringLiteral("現在の実行行:") + QString::number(view.line));
  // The find box keeps the text of the last showing unless the view brings a new one.
  if (!view.find.empty()) {
    QSignalBlocker quiet(find_);
    find_->setText(ToQString(view.find));
  }
  FillGrid();
  runControl_->clear();
  for (const std::string& entry : view.runControl) runControl_->addItem(ToQString(entry));
  // The last run-control entry, which is the current one, is selected.
  if (runControl_->count() > 0) runControl_->setCurrentRow(runControl_->count() - 1);
  ShowCode();
  // Blocks until Finish accepts the dialog or the frame rejects it; in the second case choice_
  // stays at kClosed.
  exec();
  Clear();
  // view_ is valid only as long as the caller's view, so it is dropped before returning.
  view_ = nullptr;
  return choice_;
}

DebugFilter DebugDialog::Filter() const {
  return DebugFilter{locals_->isChecked(), parts_->isChecked(), system_->isChecked(),
                     FromQString(level_->text())};
}

void DebugDialog::FillGrid() {
  if (!view_) return;
  std::vector<const DebugRow*> rows = VisibleRows(*view_, Filter());
  // Sorting is switched off while filling, because a sorted table may move rows as items are set.
  // Turning it back on afterwards re-sorts by the current header.
  grid_->setSortingEnabled(false);
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const DebugRow& row = *rows[r];
    QTableWidgetItem* name = Item(ToQString(row.name));
    // Stores the row's index in view_->rows, so that after the user sorts, ApplyFind and
    // ShowSelectedValue still reach the right record.
    name->setData(Qt::UserRole, static_cast<int>(rows[r] - view_->rows.data()));
    grid_->setItem(r, kName, name);
    grid_->setItem(r, kValue, Item(ToQStringLines(row.value)));
    grid_->setItem(r, kType, Item(ToQString(row.type)));
    QTableWidgetItem* level = Item(QString());
    // The level is stored as a number, so its column sorts numerically and 10 comes after 9, not
    // after 1.
    level->setData(Qt::DisplayRole, row.level);
    grid_->setItem(r, kLevel, level);
  }
  grid_->setSortingEnabled(true);
  // The find is applied again so the selection follows the refilled and possibly re-sorted rows.
  ApplyFind();
}

// Selects the first row, in the grid's present order, whose name begins
// with the find box's text.
void DebugDialog::ApplyFind() {
  if (!view_) return;
  std::vector<const DebugRow*> shown;
  for (int r = 0; r < grid_->rowCount(); ++r)
    shown.push_back(&view_->rows[grid_->item(r, kName)->data(Qt::UserRole).toInt()]);
  int r = FindRow(shown, FromQString(find_->text()));
  if (r < 0) return;
  grid_->selectRow(r);
  grid_->scrollToItem(grid_->item(r, kName));
}

// "0:" and the program text; the caret at the end of the current line.
void DebugDialog::ShowCode() {
  code_->setPlainText(ToQStringLines(view_->code));
  // Block N holds program line N, because the text begins with the "0:" line. If the line has no
  // block, the caret is not moved.
  QTextBlock block = code_->document()->findBlockByNumber(view_->line);
  if (block.isValid()) {
    QTextCursor caret(block);
    caret.movePosition(QTextCursor::EndOfBlock);
    code_->setTextCursor(caret);
  }
  code_->centerCursor();
  code_->setFocus();
}

void DebugDialog::ShowSelectedValue() {
  int r = grid_->currentRow();
  if (!view_ || r < 0) return;
  const DebugRow& row = view_->rows[grid_->item(r, kName)->data(Qt::UserRole).toInt()];
  // The value opens in the notepad dialog. The result is only logged, as not edited, and is never
  // written back to the variable.
  MemoResult result = RunMemoDialog(mainWindow_, DialogSettings{}, row.name, row.value, DialogInput{});
  LogMemoDialog(row.name, result, false);
}

// System variables have level -1: the level box is emptied to show them.
void DebugDialog::SystemTicked(bool on) {
  // Unticking puts back level 0 only when the box is empty, so a level the user typed is kept.
  if (on)
    level_->clear();
  else if (level_->text().isEmpty())
    level_->setText(QStringLiteral("0"));
}

void DebugDialog::Finish(DebugChoice choice) {
  // accept ends the exec in Run, which then returns choice_.
  choice_ = choice;
  accept();
}

void DebugDialog::Clear() {
  // Drops the grid rows, the code and the run-control list so nothing of this view remains until
  // the next Run; the filters and the find text are kept.
  grid_->setRowCount(0);
  code_->clear();
  runControl_->clear();
}

}  // namespace miro
