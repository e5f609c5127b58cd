// The printer on Qt Print Support, built as a library that the runtime loads
// when a program first prints: one QPrinter for the run, the printers of
// CUPS (through Qt's CUPS support), PDF files when there is no printer, and
// Qt's printer dialog.
#include <QPageLayout>
#include <QPageSize>
#include <QAction>
#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>

#include "gui/printer_api.h"

namespace miro {
namespace {

constexpr int kPdfResolution = 600;

class QtPrinter : public PrinterApi {
 public:
  // Picks the default printer, else the first available one; with none, choose gets an empty name
  // and jobs go to PDF.
  QtPrinter() : printer_(QPrinter::HighResolution) {
    QPrinterInfo chosen = QPrinterInfo::defaultPrinter();
    if (chosen.isNull() && !QPrinterInfo::availablePrinters().isEmpty())
      chosen = QPrinterInfo::availablePrinters().first();
    choose(chosen.isNull() ? QString() : chosen.printerName());
  }

  QPagedPaintDevice& device() override { return printer_; }

  QStringList printerNames() override { return QPrinterInfo::availablePrinterNames(); }

  QString printerName() override {
    // While output goes to PDF the name is reported empty, even when a printer name was set
    // earlier.
    return printer_.outputFormat() == QPrinter::PdfFormat ? QString() : printer_.printerName();
  }

  void choose(const QString& name) override {
    if (!name.isEmpty() && !QPrinterInfo::printerInfo(name).isNull()) {
      printer_.setOutputFormat(QPrinter::NativeFormat);
      printer_.setPrinterName(name);
      // The format is checked again after the name is set; if it is no longer native, the PDF
      // settings are applied instead.
      if (printer_.outputFormat() == QPrinter::NativeFormat) return;
    }
    UsePdf();
  }

  void setDocumentName(const QString& name) override { printer_.setDocName(name); }
  void setOutputFile(const QString& path) override {
    // The path is only taken in PDF mode; with a native printer it is ignored.
    if (printer_.outputFormat() == QPrinter::PdfFormat) printer_.setOutputFileName(path);
  }
  QString outputFile() override { return printer_.outputFileName(); }

  bool runDialog(QWidget* parent, const std::function<void(QDialog&)>& prepare) override {
    QPrintDialog dialog(&printer_, parent);
    // Keeps the application from quitting when this dialog closes as its last window.
    dialog.setAttribute(Qt::WA_QuitOnClose, false);
    if (prepare) prepare(dialog);
    return dialog.exec() == QDialog::Accepted;
  }

  int runPreview(QWidget* parent, const QString& title,
                 const std::function<void(QPagedPaintDevice&)>& paint,
                 const std::function<void(QDialog&)>& prepare) override {
    // The layout is saved before the preview can change it and put back after the dialog closes,
    // so the next job keeps it.
    QPageLayout layout = printer_.pageLayout();
    QPrintPreviewDialog dialog(&printer_, parent);
    dialog.setAttribute(Qt::WA_QuitOnClose, false);
    dialog.setWindowTitle(title);
    // Printing belongs to the print commands, not to the preview.
    QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : dialog.findChildren<QAction*>())
      if (action->text() == print) action->setVisible(false);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* printer) { paint(*printer); });
    if (prepare) prepare(dialog);
    dialog.exec();
    auto* pages = dialog.findChild<QPrintPreviewWidget*>();
    // Read after exec returns, from the preview widget among the dialog's children; 0 when none is
    // found.
    int shown = pages ? pages->pageCount() : 0;
    printer_.setPageLayout(layout);
    return shown;
  }

 private:
  void UsePdf() {
    printer_.setOutputFormat(QPrinter::PdfFormat);
    // PDF output is 600 dpi on portrait A4 with zero margins and full-page mode, so the whole
    // sheet is the paint area.
    printer_.setResolution(kPdfResolution);
    printer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0)));
    printer_.setFullPage(true);
  }

  QPrinter printer_;
};

}  // namespace
}  // namespace miro

extern "C" __attribute__((visibility("default"))) miro::PrinterApi* MiroMakePrinter() {
  return new miro::QtPrinter;
}
