/*
 * Runs the printer choice and the print preview either as a console prompt or as the printer's own
 * Qt dialog answered by a scripted answer, then logs the outcome. Both modes read an answer the
 * same way through IsConfirmation and NamedPrinter. In GUI mode, once the dialog is shown, the
 * answer selects an entry in the "printers" combo box, OK is pressed and any follow-up message box
 * is answered; anything else cancels.
 */
#include "gui/printer_dialog.h"

#include <QComboBox>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <optional>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "gui/console_dialogs.h"
#include "gui/dialog_answers.h"
#include "gui/dialog_log.h"
#include "gui/printer_api.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

const char kPdf[] = "PDF";

// Only exact, case-sensitive matches count, and callers trim the answer first, so "ok" does not
// confirm.
bool IsConfirmation(const QString& answer) {
  static const QStringList kWords = {QStringLiteral("OK"), QStringLiteral("はい"),
                                     QStringLiteral("印刷"), QStringLiteral("決定")};
  return kWords.contains(answer);
}

// The printer an answer names: its name or its number among the printers
// followed by "PDF" ("" stands for PDF); nothing when it names none.
std::optional<QString> NamedPrinter(const QString& answer, const QStringList& printers) {
  std::vector<std::string> choices;
  for (const QString& name : printers) choices.push_back(FromQString(name));
  choices.push_back(kPdf);
  int i = MatchAnswer(answer.toStdString(), choices);
  if (i < 0) return std::nullopt;
  // Example: printers {"A", "B"} give choices {"A", "B", "PDF"}. Index 1 returns "B", and index 2
  // is past the printers and returns the empty QString that stands for PDF.
  return i < printers.size() ? printers[i] : QString();
}

bool ConsolePrinterDialog(PrinterApi& printer) {
  QStringList printers = printer.printerNames();
  std::vector<std::string> choices;
  for (const QString& name : printers) choices.push_back(FromQString(name));
  choices.push_back(kPdf);
  ConsolePrompt(SJ("プリンタ設定"), choices);
  std::optional<std::string> answer = ConsoleAnswer();
  // A missing answer cancels without touching the printer.
  if (!answer) return false;
  QString a = QString::fromStdString(*answer).trimmed();
  // A confirmation keeps whichever printer is already set.
  if (IsConfirmation(a)) return true;
  std::optional<QString> chosen = NamedPrinter(a, printers);
  if (!chosen) return false;
  // An empty name selects PDF.
  printer.choose(*chosen);
  return true;
}

// Picks the printer in the dialog's list of printers, as a person would.
bool PickInDialog(QDialog& dialog, const QString& name) {
  for (QComboBox* box : dialog.findChildren<QComboBox*>()) {
    if (box->objectName() != QStringLiteral("printers")) continue;
    for (int i = 0; i < box->count(); ++i) {
      QString item = box->itemText(i);
      // An empty name takes the first item whose text contains "PDF"; any other name must equal
      // the item text exactly.
      bool pdf = name.isEmpty() && item.contains(QStringLiteral("PDF"));
      if (pdf || (!name.isEmpty() && item == name)) {
        box->setCurrentIndex(i);
        return true;
      }
    }
  }
  // No matching item means GuiPrinterDialog treats the answer as a cancel.
  return false;
}

// The dialog asks before it replaces a file (yes) and warns about a file it
// cannot write (the warning is closed, and the dialog then cancelled).
void AnswerQuestionWhenAsked(QObject* context) {
  // The zero-delay call runs on the next event-loop turn, which is inside the message box's own
  // loop when the click opened one. The context drops the call if the dialog is destroyed first.
  QTimer::singleShot(0, context, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QMessageBox::YesRole) return ClickOn(b);
    box->close();
  });
}

bool GuiPrinterDialog(QtHost& host, PrinterApi& printer) {
  QStringList printers = printer.printerNames();
  return printer.runDialog(&host.mainWindow(), [&printers](QDialog& dialog) {
    AnswerWhenShown(dialog, [&dialog, printers](const std::optional<QString>& answer) {
      QString a = answer ? answer->trimmed() : QString();
      bool confirm = answer && IsConfirmation(a);
      if (answer && !confirm) {
        std::optional<QString> chosen = NamedPrinter(a, printers);
        // A name that matches a printer but is missing from the dialog's list counts as a cancel.
        confirm = chosen && PickInDialog(dialog, *chosen);
      }
      auto* box = dialog.findChild<QDialogButtonBox*>();
      QPushButton* ok = box ? box->button(QDialogButtonBox::Ok) : nullptr;
      if (confirm && ok) {
        // The answerer is queued before the click because the click may open a modal question that
        // waits for an answer.
        AnswerQuestionWhenAsked(&dialog);
        ClickOn(ok);
      }
      // This runs on every path: if OK was not pressed, or pressing it left the dialog open,
      // Escape cancels it.
      if (dialog.isVisible()) PressKey(&dialog, Qt::Key_Escape);
    });
  });
}

}  // namespace

bool RunPrinterDialog(QtHost& host, PrinterApi& printer) {
  // Log example: confirmed with an empty printer name gives " -> PDF", and a refusal gives " ->
  // (cancel)" whatever printer is set.
  bool confirmed = host.IsConsole() ? ConsolePrinterDialog(printer) : GuiPrinterDialog(host, printer);
  std::string suffix = " -> ";
  if (!confirmed) suffix += "(cancel)";
  else if (printer.printerName().isEmpty()) suffix += kPdf;
  else suffix += printer.printerName().toStdString();
  LogDialog("printer", {}, suffix);
  return confirmed;
}

void RunPreviewDialog(QtHost& host, PrinterApi& printer, const std::string& title,
                      const std::function<void(QPagedPaintDevice&)>& paint,
                      const std::function<int()>& countPages) {
  int pages = 0;
  if (host.IsConsole()) {
    // Console mode only counts pages; paint is never called.
    pages = countPages();
    ConsolePrompt(SJ("印刷プレビュー: ") + title + " (" + std::to_string(pages) + SJ("ページ)"), {});
    ConsoleAnswer();
  } else {
    QString caption = QStringLiteral("印刷プレビュー - ") + ToQString(title);
    pages = printer.runPreview(&host.mainWindow(), caption, paint, [](QDialog& dialog) {
      // The callback closes the preview whatever the answer, including none.
      AnswerWhenShown(dialog, [&dialog](const std::optional<QString>&) { CloseByFrame(&dialog); });
    });
  }
  LogDialog("preview", title, " -> " + std::to_string(pages) + " pages");
}

}  // namespace miro
