// Printing: the printer of the run, its drawing surface and the print job.
// One printer is kept for the whole run, so the choice made in the printer
// dialog stays; jobs go to a CUPS printer, or, when there is none, to a PDF
// file "<title>.pdf" in the folder MIROSOKA_PRINT_DIR names (default: the
// program's folder), "-1", "-2" ... added when the name is taken. Sizes and
// coordinates are printer pixels from the top-left corner of the printable
// area. The surface keeps its own pen and font between commands; its brush
// is solid white. At most one job is open at a time.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QSize>
#include <memory>
#include <string>

#include "gui/print_layout.h"

class QPainter;

namespace miro {

class PrinterApi;
class QtHost;
class TMiroBase;

class Printing {
 public:
  explicit Printing(TMiroBase& m);
  ~Printing();  // an open job is finished: what was drawn is printed

  // The printer of the run, loaded on first use.
  PrinterApi& printer();
  // The printable area in printer pixels.
  QSize PageSize();

  // The printer dialog through the dialog layer; true when confirmed.
  bool SetupDialog();

  // The job: opened with the current title (a dated title for an empty
  // one, the title then kept); a second open, or a close without an open
  // job, fails and leaves the job as it was.
  bool JobOpen() const { return painter_ != nullptr; }
  void OpenJob();
  void CloseJob();
  QPainter* painter() { return painter_.get(); }

  // Drawing on the open job (nothing without one).
  void DrawLine(QPoint from, QPoint to);
  void DrawRectangle(QPoint from, QPoint to);
  void DrawEllipse(QPoint from, QPoint to);
  void DrawText(const std::string& cp932, QPoint topLeft);
  // The picture stretched into the rectangle (width right - left, height
  // bottom - top) with rows and columns dropped or repeated, no blending.
  void DrawPicture(const QImage& picture, const PrintRect& rect);
  // The text's extent in the surface's font on the printer.
  QSize TextExtent(const std::string& cp932);

  // A whole job of plain text lines in the surface's font.
  void PrintPlainText(const std::string& cp932);
  // A whole job of plain text lines titled title, in the surface's first
  // font, for another program's document; the printer's own title and
  // font stay as they were.
  void PrintDocumentText(const std::string& title, const std::string& cp932);
  // The pages PrintDocumentText would print, in the print preview until it
  // is closed; nothing is printed.
  void PreviewDocumentText(const std::string& title, const std::string& cp932);
  // A whole job of one picture fitted to the page.
  void PrintFitted(const QImage& picture);

  std::string title;  // CP932; the job's title
  QPen pen{QColor(Qt::black), 1};
  QFont font;
  QColor fontColor = Qt::black;

 private:
  std::string PdfFolder() const;

  TMiroBase& m_;
  PrinterApi* printer_ = nullptr;
  std::unique_ptr<QPainter> painter_;
  std::string chosenFile_;  // a PDF file named in the printer dialog, for the next job
};

// The printing state of the run, made on first use and released with the
// interpreter.
Printing& PrintingOf(TMiroBase& m);

}  // namespace miro
