// The printer, made by a library loaded on first use (libmiro_print.so, on
// Qt Print Support), so that start-up does not load the printing
// components. One printer is kept for the whole run: the choice made in its
// dialog stays for the next jobs. The runtime draws on it as on any paged
// paint device (QPainter::begin opens a job, end closes it).
#pragma once
#include <QPagedPaintDevice>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

namespace miro {

class PrinterApi {
 public:
  virtual ~PrinterApi() = default;
  // The printer as a paint device; its width and height are the printable
  // area in printer pixels.
  virtual QPagedPaintDevice& device() = 0;
  // The printers of the print system (CUPS); none without a print server.
  virtual QStringList printerNames() = 0;
  // The chosen printer; empty while jobs go to PDF files.
  virtual QString printerName() = 0;
  // Chooses a printer by name; an empty name (or one the print system does
  // not know) sends jobs to PDF files: A4 at 600 dpi, the whole page
  // printable.
  virtual void choose(const QString& name) = 0;
  // The document name of the next job (the title of a PDF).
  virtual void setDocumentName(const QString& name) = 0;
  // The file of the next PDF job.
  virtual void setOutputFile(const QString& path) = 0;
  virtual QString outputFile() = 0;
  // The printer dialog, modal over parent; prepare(dialog) runs before it
  // shows. True when it was confirmed; the choice is then the printer's.
  virtual bool runDialog(QWidget* parent, const std::function<void(QDialog&)>& prepare) = 0;
  // The print preview titled title, modal over parent, until it is closed:
  // paint draws the whole document on the device it is given (the printer
  // in preview mode: the same pages and sizes, nothing printed) whenever
  // the preview asks; prepare(dialog) runs before it shows. It offers no
  // printing, and the printer's page layout is the same afterwards. Returns
  // the number of pages it showed.
  virtual int runPreview(QWidget* parent, const QString& title,
                         const std::function<void(QPagedPaintDevice&)>& paint,
                         const std::function<void(QDialog&)>& prepare) = 0;
};

// The library's entry point.
using MakePrinterFn = PrinterApi* (*)();
inline constexpr const char kMakePrinterSymbol[] = "MiroMakePrinter";

// Loads the library on first use; null when it is not installed.
MakePrinterFn PrinterFactory();

}  // namespace miro
