/*
 * Runs a modal memo editor over the active modal widget or the main window, and returns its text
 * with CR LF breaks and a cancel flag. Load and Save move the memo's text to and from files as
 * CP932 through the file dialogs, and AddContextMenu gives the memo its own edit menu. Only the
 * cancel button empties the memo and sets the flag. OK, Escape and closing by the frame all keep
 * the edited text. An answer supplied through AnswerWhenShown either picks cancel or types into
 * the memo, and then clicks OK.
 */
#include "gui/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/dialog_answers.h"
#include "gui/dialog_fonts.h"
#include "gui/dialog_frame.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

// The first filter lists text files and the second lists all files.
const QString kFilter = QStringLiteral("*.txt (*.txt);;すべてのファイル (*)");

// The memo's own menu, in the words of the rest of the runtime.
void AddContextMenu(QPlainTextEdit& memo) {
  memo.setContextMenuPolicy(Qt::CustomContextMenu);
  // The lambda captures the memo by reference and is connected with the memo as its context, so it
  // goes away with the memo.
  QObject::connect(&memo, &QWidget::customContextMenuRequested, &memo, [&memo](const QPoint& at) {
    // The menu lives on the stack and exec blocks until a choice is made, so its actions are
    // destroyed with it.
    QMenu menu(&memo);
    auto add = [&](const char* text, QKeySequence::StandardKey key, void (QPlainTextEdit::*slot)()) {
      QAction* action = menu.addAction(QString::fromUtf8(text));
      action->setShortcut(key);
      QObject::connect(action, &QAction::triggered, &memo, slot);
    };
    add("元に戻す", QKeySequence::Undo, &QPlainTextEdit::undo);
    menu.addSeparator();
    add("コピー", QKeySequence::Copy, &QPlainTextEdit::copy);
    add("切り取り", QKeySequence::Cut, &QPlainTextEdit::cut);
    add("貼り付け", QKeySequence::Paste, &QPlainTextEdit::paste);
    menu.addSeparator();
    add("全て選択", QKeySequence::SelectAll, &QPlainTextEdit::selectAll);
    menu.exec(memo.mapToGlobal(at));
  });
}

// The file's bytes are CP932 text.
void Load(QDialog& dialog, QPlainTextEdit& memo) {
  QString path = QFileDialog::getOpenFileName(&dialog, QString(), QDir::currentPath(), kFilter);
  // An empty path means the chooser was cancelled; a file that cannot be opened leaves the memo as
  // it was.
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  QByteArray bytes = file.readAll();
  memo.setPlainText(ToQStringLines(std::string(bytes.constData(), bytes.size())));
}

// Written as CP932 with CR LF line breaks.
void Save(QDialog& dialog, QPlainTextEdit& memo) {
  QFileDialog chooser(&dialog, QString(), QDir::currentPath(), kFilter);
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  chooser.setDefaultSuffix(QStringLiteral("txt"));
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  QString text = memo.toPlainText();
  // Qt's plain text uses LF, so each break becomes CR LF before the conversion to bytes.
  text.replace(QChar('\n'), QStringLiteral("\r\n"));
  std::string bytes = FromQString(text);
  QFile file(chooser.selectedFiles().first());
  // When the file cannot be opened, nothing is written and no error is shown.
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace

MemoResult RunMemoDialog(MainWindow& mainWindow, const DialogSettings& settings,
                         const std::string& caption, const std::string& text,
                         const DialogInput& input) {
  // The dialog takes the active modal dialog as its parent when there is one, so the memo stays
  // above it.
  QWidget* over = QApplication::activeModalWidget();
  QDialog dialog(over ? over : &mainWindow);
  SetUpDialog(dialog, false);

  auto* memo = new QPlainTextEdit(&dialog);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // With no caption the memo uses the main window's text font; otherwise it uses a fixed font of
  // size 12.
  memo->setFont(caption.empty() ? mainWindow.textFont : DialogFixedFont(12));
  memo->setInputMethodHints(ImeHints(input.ime));
  memo->setPlainText(ToQStringLines(text));
  AddContextMenu(*memo);

  auto iconButton = [&dialog](QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(&dialog);
    b->setIcon(dialog.style()->standardIcon(icon));
    b->setFixedSize(25, 25);
    return b;
  };
  QToolButton* load = iconButton(QStyle::SP_DialogOpenButton);
  QToolButton* save = iconButton(QStyle::SP_DialogSaveButton);
  auto* ok = new QPushButton(QStringLiteral("&OK"), &dialog);
  auto* cancel = new QPushButton(QStringLiteral("キャンセル(&C)"), &dialog);
  ok->setFixedSize(113, 25);
  cancel->setFixedSize(81, 25);
  // Neither button becomes the dialog's default for the Enter key.
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);

  bool cancelled = false;
  QObject::connect(load, &QToolButton::clicked, &dialog, [&] { Load(dialog, *memo); });
  QObject::connect(save, &QToolButton::clicked, &dialog, [&] { Save(dialog, *memo); });
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
    // Clearing the memo before reject makes the returned text empty on cancel.
    memo->clear();
    cancelled = true;
    dialog.reject();
  });

  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(8, 8, 8, 8);
  bottom->addWidget(load);
  bottom->addWidget(save);
  bottom->addStretch();
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(memo);
  layout->addLayout(bottom);

  dialog.resize(420, 342);
  CentreOnScreen(dialog);
  ApplyDialogSettings(dialog, settings, mainWindow);
  if (!caption.empty()) dialog.setWindowTitle(ToQString(caption));
  memo->setFocus();
  // "OK" keeps the text, "キャンセル" cancels, any other answer replaces it;
  // with no answer left the window is closed by its frame, which is OK.
  AnswerWhenShown(dialog, [&](const std::optional<QString>& answer) {
    if (!answer) return CloseByFrame(&dialog);
    QString a = answer->trimmed();
    // The plain word and the button caption with its access key both match.
    if (a == QStringLiteral("キャンセル") || a == QStringLiteral("キャンセル(&C)")) return ClickOn(cancel);
    // Any other answer is typed in untrimmed before OK is clicked.
    if (a != QStringLiteral("OK") && a != QStringLiteral("&OK")) TypeInto(memo, *answer);
    ClickOn(ok);
  });
  dialog.exec();
  // The memo is read after exec returns, so cancel yields empty text and every other way of
  // closing yields the edits.
  QString edited = memo->toPlainText();
  edited.replace(QChar('\n'), QStringLiteral("\r\n"));
  return MemoResult{FromQString(edited), cancelled};
}

}  // namespace miro
