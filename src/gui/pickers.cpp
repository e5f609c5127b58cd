// Qt's own colour, font and file dialogs, non-native so that they behave
// the same on every desktop. They keep the user's last choice between calls.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "gui/dialog_answers.h"
#include "gui/dialog_fonts.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

QColor g_lastColor = Qt::black;
QFont g_lastFont;
bool g_fontChosen = false;

QPushButton* OkButton(QDialog& dialog) {
  auto* box = dialog.findChild<QDialogButtonBox*>();
  return box ? box->button(QDialogButtonBox::Ok) : nullptr;
}

QPushButton* CancelButton(QDialog& dialog) {
  auto* box = dialog.findChild<QDialogButtonBox*>();
  return box ? box->button(QDialogButtonBox::Cancel) : nullptr;
}

// Clicks the row of a list view that shows exactly `text`; false when none does.
bool ClickRow(QAbstractItemView* view, const QString& text) {
  QAbstractItemModel* model = view->model();
  for (int r = 0; model && r < model->rowCount(); ++r) {
    QModelIndex index = model->index(r, 0);
    if (index.data().toString().compare(text, Qt::CaseInsensitive) != 0) continue;
    view->scrollTo(index);
    QPointF local = view->visualRect(index).center();
    QWidget* viewport = view->viewport();
    QPointF global = viewport->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    return true;
  }
  return false;
}

QString StyleName(const FontChoice& f) {
  if (f.bold && f.italic) return QStringLiteral("Bold Italic");
  if (f.bold) return QStringLiteral("Bold");
  if (f.italic) return QStringLiteral("Italic");
  return QStringLiteral("Regular");
}

// The folder chooser also takes a folder that the user typed and that does
// not exist yet (it is not created).
class FolderDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  bool allowNew = false;

  void accept() override {
    QStringList files = selectedFiles();
    if (allowNew && !files.isEmpty() && !QFileInfo::exists(files.first())) {
      typed = files.first();
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
  QString typed;
};

// Answers the overwrite question of a save chooser with yes, once it shows.
void ConfirmOverwriteWhenAsked(QObject* context) {
  QTimer::singleShot(0, context, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::YesRole) return ClickOn(b);
    }
  });
}

}  // namespace

std::optional<uint32_t> RunColorDialog(MainWindow& mainWindow) {
  QColorDialog dialog(g_lastColor, &mainWindow);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setAttribute(Qt::WA_QuitOnClose, false);
  AnswerWhenShown(dialog, [&dialog](const std::optional<QString>& answer) {
    std::optional<uint32_t> color;
    if (answer) color = ParseColorAnswer(answer->toStdString());
    QLineEdit* html = nullptr;
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
      if (edit->isVisible() && edit->text().startsWith(QChar('#'))) html = edit;
    if (!color || !html) return ClickOn(CancelButton(dialog));
    TypeInto(html, QString::fromStdString(ColorAnswer(*color)));
    ClickOn(OkButton(dialog));
  });
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QColor c = dialog.selectedColor();
  g_lastColor = c;
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
         static_cast<uint32_t>(c.blue()) << 16;
}

std::optional<FontChoice> RunFontDialog(MainWindow& mainWindow) {
  QFontDialog dialog(g_fontChosen ? g_lastFont : mainWindow.textFont, &mainWindow);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  dialog.setAttribute(Qt::WA_QuitOnClose, false);
  // The answer is a font text: the family is clicked in the list, the
  // style in its list, the size typed, underline ticked.
  AnswerWhenShown(dialog, [&dialog](const std::optional<QString>& answer) {
    QList<QListView*> lists = dialog.findChildren<QListView*>();
    QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    if (!answer || lists.size() < 3 || edits.size() < 3) return ClickOn(CancelButton(dialog));
    FontChoice f = ParseFontText(FromQString(*answer));
    if (!ClickRow(lists[0], ToQString(f.name))) return ClickOn(CancelButton(dialog));
    ClickRow(lists[1], StyleName(f));
    if (f.size > 0) {
      TypeInto(edits[2], QString::number(f.size));
      PressKey(edits[2], Qt::Key_Tab);
    }
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
      if (box->text().remove(QChar('&')).startsWith(QStringLiteral("Underline")) &&
          box->isChecked() != f.underline)
        ClickOn(box);
    ClickOn(OkButton(dialog));
  });
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QFont font = dialog.selectedFont();
  g_lastFont = font;
  g_fontChosen = true;
  FontChoice f;
  f.name = FromQString(font.family());
  f.bold = font.bold();
  f.italic = font.italic();
  f.underline = font.underline();
  f.size = font.pointSize() > 0 ? font.pointSize() : 0;
  return f;
}

std::optional<std::vector<std::string>> RunFileDialog(MainWindow& mainWindow, FileChooser kind,
                                                      const std::string& filter,
                                                      const std::string& root,
                                                      const DialogInput& input) {
  FolderDialog dialog(&mainWindow);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAttribute(Qt::WA_QuitOnClose, false);
  dialog.setDirectory(QString::fromStdString(ChooserStartFolder(kind, root)));
  bool folder = kind == FileChooser::kFolder || kind == FileChooser::kFolderTree;
  if (folder) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.allowNew = kind == FileChooser::kFolder;
    if (kind == FileChooser::kFolderTree) dialog.setWindowTitle(mainWindow.windowTitle());
  } else {
    dialog.setNameFilters(QString::fromStdString(QtNameFilters(filter)).split(QStringLiteral(";;")));
    if (kind == FileChooser::kOpen) {
      dialog.setFileMode(QFileDialog::ExistingFiles);
    } else {
      dialog.setFileMode(QFileDialog::AnyFile);
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      QString ext = ToQString(DefaultExtension(filter));
      if (!ext.contains(QChar('*')) && !ext.contains(QChar('?'))) dialog.setDefaultSuffix(ext);
    }
    if (!input.initial.empty()) dialog.selectFile(ToQString(input.initial));
  }
  // The folder chooser keeps its accept button enabled for a folder name
  // that does not exist (Qt's own check would disable it).
  auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (kind == FileChooser::kFolder && nameField && buttons) {
    QObject::connect(nameField, &QLineEdit::textChanged, &dialog, [buttons](const QString& text) {
      if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) open->setEnabled(!text.isEmpty() || open->isEnabled());
    });
  }
  // The answer is entered into the name field at once, as an input method
  // commits text (typed key by key, the field would follow every "/" into
  // the folder), and the accept button pressed, when the
  // chooser would take it (checked first: a refused name would raise a
  // warning box); otherwise the chooser is cancelled.
  AnswerWhenShown(dialog, [&](const std::optional<QString>& answer) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!answer || !name || !ChooserAnswerPaths(kind, filter, root, answer->toStdString())) {
      return PressKey(&dialog, Qt::Key_Escape);
    }
    if (kind == FileChooser::kSave) ConfirmOverwriteWhenAsked(&dialog);
    CommitInto(name, *answer);
    if (QCompleter* completer = name->completer()) completer->popup()->hide();
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* accept = box ? box->button(kind == FileChooser::kSave ? QDialogButtonBox::Save
                                                                       : QDialogButtonBox::Open)
                              : nullptr;
    if (accept) ClickOn(accept);
    if (dialog.isVisible()) PressKey(&dialog, Qt::Key_Escape);
  });
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QStringList chosen = dialog.typed.isEmpty() ? dialog.selectedFiles() : QStringList{dialog.typed};
  if (chosen.isEmpty()) return std::nullopt;
  std::vector<std::string> paths;
  for (const QString& path : chosen) {
    QString clean = QDir::cleanPath(QDir(QString::fromStdString(ChooserStartFolder(kind, root)))
                                        .absoluteFilePath(path));
    paths.push_back(clean.toStdString());
  }
  return paths;
}

}  // namespace miro
