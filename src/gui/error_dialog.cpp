// The error dialog: the whole error log and the choice to go on or to end.
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialog_answers.h"
#include "gui/dialog_frame.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

// A main window that stays on top would hide the dialog: it is a normal
// window while the dialog is shown.
class NormalWindowLevel {
 public:
  explicit NormalWindowLevel(MainWindow& window)
      : window_(window), onTop_(window.windowFlags() & Qt::WindowStaysOnTopHint) {
    Set(false);
  }
  ~NormalWindowLevel() { Set(onTop_); }

 private:
  void Set(bool onTop) {
    if (!onTop_) return;
    bool visible = window_.isVisible();
    window_.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) window_.show();
  }

  MainWindow& window_;
  bool onTop_;
};

}  // namespace

bool RunErrorDialog(MainWindow& mainWindow, const std::string& log) {
  return RunErrorDialog(mainWindow, log, false) == ErrorChoice::kContinue;
}

ErrorChoice RunErrorDialog(MainWindow& mainWindow, const std::string& log, bool debugButton) {
  NormalWindowLevel level(mainWindow);
  QDialog dialog(&mainWindow);
  SetUpDialog(dialog, false);
  dialog.setWindowTitle(QStringLiteral("実行中にエラーが発生しました。"));

  auto* memo = new QPlainTextEdit(&dialog);
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setPlainText(ToQStringLines(log));

  auto* resume = new QPushButton(QStringLiteral("実行を続ける(&O)"), &dialog);
  auto* quit = new QPushButton(QStringLiteral("終了(&C)"), &dialog);
  QObject::connect(resume, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(quit, &QPushButton::clicked, &dialog, &QDialog::reject);
  bool debug = false;
  QPushButton* debugIt = nullptr;

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(resume);
  if (debugButton) {
    debugIt = new QPushButton(QStringLiteral("デバッグする(&D)"), &dialog);
    QObject::connect(debugIt, &QPushButton::clicked, &dialog, [&] {
      debug = true;
      dialog.accept();
    });
    buttons->addWidget(debugIt);
  }
  buttons->addWidget(quit);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(memo);
  layout->addLayout(buttons);

  dialog.resize(520, 320);
  QRect over = mainWindow.frameGeometry();
  dialog.move(over.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  resume->setFocus();
  // The answers of console mode: "実行を続ける" (or "continue") and
  // "デバッグする" (or "debug"); anything else, or none, ends the program.
  AnswerWhenShown(dialog, [&](const std::optional<QString>& answer) {
    QString a = answer ? answer->trimmed() : QString();
    if (a == QStringLiteral("実行を続ける") || a == QStringLiteral("実行を続ける(&O)") ||
        a == QStringLiteral("continue"))
      return ClickOn(resume);
    if (debugIt && (a == QStringLiteral("デバッグする") || a == QStringLiteral("デバッグする(&D)") ||
                    a == QStringLiteral("debug")))
      return ClickOn(debugIt);
    ClickOn(quit);
  });
  if (dialog.exec() != QDialog::Accepted) return ErrorChoice::kStop;
  return debug ? ErrorChoice::kDebug : ErrorChoice::kContinue;
}

}  // namespace miro
