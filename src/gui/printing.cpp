/*
 * Keeps one lazily loaded printer for the interpreter and draws print jobs on it through a single
 * QPainter. OpenJob picks the output (the printer, a file named in the setup dialog, or a freshly
 * reserved PDF file) and starts the painter. The Draw methods do nothing until then, and CloseJob
 * ends the painter. The whole-document commands lay text out with the printer's own font metrics,
 * then open, draw every page and close in one call. PrintingOf keeps the single instance in a
 * file-level pointer and frees it through the interpreter's onDestroy hook, chaining the hook that
 * was there before.
 */
#include "gui/printing.h"

#include <unistd.h>

#include <QFontMetrics>
#include <QPainter>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "core/interp.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "gui/parts.h"
#include "gui/printer_api.h"
#include "gui/printer_dialog.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"
#include "gui/text_lines.h"

namespace miro {
namespace {

std::unique_ptr<Printing> g_printing;
// The onDestroy hook found before ReleasePrinting was installed; it is called after the printing
// state is freed.
void (*g_previousRelease)(TMiroBase&) = nullptr;

void ReleasePrinting(TMiroBase& m) {
  g_printing.reset();
  if (g_previousRelease) g_previousRelease(m);
}

std::string DatedTitleNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DatedPrintTitle(local);
}

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

// Corners may come in any order: from (10,10) to (0,0) gives a rectangle at (0,0), 10 by 10.
QRectF BoxOf(QPoint from, QPoint to) { return QRectF(QPointF(from), QPointF(to)).normalized(); }

QFont DocumentFont() { return FontFromText(SJ("ＭＳ ゴシック"), 12); }

std::vector<QString> TextLinesOf(const std::string& cp932) {
  std::vector<QString> lines;
  for (const std::string& line : SplitLines(cp932)) lines.push_back(ToQString(line));
  return lines;
}

// The lines on the device's pages in the font.
TextLayout LayOutForDevice(const std::vector<QString>& lines, const QFont& font, QPagedPaintDevice& device) {
  // Metrics are measured against the device, so widths and line spacing are in printer pixels,
  // matching the page size given to the layout.
  QFontMetrics metrics(font, &device);
  TextMeasure measure;
  measure.width = [&metrics](const QString& c) { return metrics.horizontalAdvance(c); };
  measure.lineHeight = metrics.lineSpacing();
  measure.averageCharWidth = metrics.averageCharWidth();
  return LayOutPlainText(lines, measure, device.width(), device.height());
}

// Every page of the layout, the painter open on the device.
void DrawPages(QPainter& painter, QPagedPaintDevice& device, const TextLayout& layout, const QFont& font,
               const QColor& color) {
  painter.setFont(font);
  painter.setPen(color);
  int ascent = painter.fontMetrics().ascent();
  int page = 0;
  for (const TextRun& run : layout.runs) {
    // Runs are taken in order, and newPage is called once for each page boundary crossed. Example:
    // runs on pages 0 and 2 call newPage twice before the second run.
    for (; page < run.page; ++page) device.newPage();
    painter.drawText(run.x, run.y + ascent, run.text);
  }
  // Trailing empty pages: with 4 pages and the last run on page 2, one more newPage brings the
  // device to four pages.
  for (; page < layout.pages - 1; ++page) device.newPage();
}

}  // namespace

Printing::Printing(TMiroBase& m) : m_(m) { font = FontFromText(SJ("ＭＳ ゴシック"), 12); }

Printing::~Printing() {
  // Ending the painter sends an open job's drawing out instead of dropping it.
  if (painter_) painter_->end();
  delete printer_;
}

PrinterApi& Printing::printer() {
  if (!printer_) {
    MakePrinterFn make = PrinterFactory();
    // This throws, and printer_ stays null, so a later call tries the factory again.
    if (!make) Fail(SJ("印刷の部品(libmiro_print.so)が見つかりません。"));
    printer_ = make();
  }
  return *printer_;
}

QSize Printing::PageSize() {
  QPagedPaintDevice& d = printer().device();
  return {d.width(), d.height()};
}

std::string Printing::PdfFolder() const {
  const char* dir = std::getenv("MIROSOKA_PRINT_DIR");
  if (dir && *dir) return dir;
  return ToNativePath(m_.ProgramFolder);
}

bool Printing::SetupDialog() {
  // m_.host must be a QtHost; the cast is unchecked.
  auto& host = static_cast<QtHost&>(m_.host);
  PrinterApi& p = printer();
  QString preset;
  if (p.printerName().isEmpty()) {
    // The dialog offers the file the next job would make, in a folder it
    // can write to.
    std::string folder = PdfFolder();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string base = SafeFileName(SjisToUtf8(title));
    preset = QString::fromStdString(NextPdfFile(folder, base.empty() ? DatedTitleNow() : base));
    p.setOutputFile(preset);
  }
  if (!RunPrinterDialog(host, p)) return false;
  // A file the person named in the dialog takes the next job.
  if (p.printerName().isEmpty() && p.outputFile() != preset)
    chosenFile_ = p.outputFile().toStdString();
  return true;
}

void Printing::OpenJob() {
  // The check comes first, so a second open changes nothing.
  if (painter_) Fail(SJ("印刷ジョブは、既に開始されています。"));
  PrinterApi& p = printer();
  std::string name = title.empty() ? DatedTitleNow() : title;
  p.setDocumentName(ToQString(name));
  std::string file;
  bool reserved = false;
  if (p.printerName().isEmpty()) {
    // The clear gives the moved-from string a defined empty state, so a dialog-chosen file serves
    // one job only.
    file = std::move(chosenFile_);
    chosenFile_.clear();
    if (file.empty()) {
      std::string base = SafeFileName(SjisToUtf8(name));
      if (base.empty()) base = DatedTitleNow();
      std::string folder = PdfFolder();
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
      // An empty result means no file could be reserved; errno from that attempt goes into the
      // message.
      file = ReservePdfFile(folder, base);
      if (file.empty())
        throw std::runtime_error(SJ("印刷先のPDFファイルを、フォルダ\"") + FromNativePath(folder) +
                                 SJ("\"に作れません。") + "(" + std::strerror(errno) + ")");
      // The flag marks the file as made by this call, so only such a file is unlinked when the
      // painter cannot start.
      reserved = true;
    }
    p.setOutputFile(QString::fromStdString(file));
  }
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(&p.device())) {
    if (reserved) ::unlink(file.c_str());
    Fail(SJ("プリンタで印刷を始められません。"));
  }
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter->setBrush(Qt::white);
  painter->setPen(pen);
  // painter_ is set only after begin succeeds, so JobOpen stays false after any failure above.
  painter_ = std::move(painter);
}

void Printing::CloseJob() {
  if (!painter_) Fail(SJ("印刷ジョブが開始されていません。"));
  // The painter is moved out first, so the job counts as closed even when end fails and throws.
  std::unique_ptr<QPainter> painter = std::move(painter_);
  if (!painter->end()) Fail(SJ("プリンタで印刷を終えられません。"));
}

void Printing::DrawLine(QPoint from, QPoint to) {
  if (!painter_) return;
  // The pen is set on each call, so changes to the public pen field apply to the next shape.
  painter_->setPen(pen);
  painter_->drawLine(from, to);
}

void Printing::DrawRectangle(QPoint from, QPoint to) {
  if (!painter_) return;
  painter_->setPen(pen);
  painter_->setBrush(Qt::white);
  painter_->drawRect(BoxOf(from, to));
}

void Printing::DrawEllipse(QPoint from, QPoint to) {
  if (!painter_) return;
  painter_->setPen(pen);
  painter_->setBrush(Qt::white);
  painter_->drawEllipse(BoxOf(from, to));
}

// The text on the surface's white brush, line under line.
void Printing::DrawText(const std::string& cp932, QPoint topLeft) {
  if (!painter_) return;
  painter_->save();
  painter_->setFont(font);
  painter_->setPen(fontColor);
  painter_->setBackground(Qt::white);
  // Opaque mode fills each line's text cell with white. The save and restore keep this, the font
  // and the pen out of later shapes.
  painter_->setBackgroundMode(Qt::OpaqueMode);
  QFontMetrics metrics = painter_->fontMetrics();
  // Baselines start one ascent below topLeft and step by the font height: top 100, ascent 40 and
  // height 50 give 140, 190.
  int y = topLeft.y() + metrics.ascent();
  for (const std::string& line : SplitLines(cp932)) {
    painter_->drawText(topLeft.x(), y, ToQString(line));
    y += metrics.height();
  }
  painter_->restore();
}

void Printing::DrawPicture(const QImage& picture, const PrintRect& r) {
  if (!painter_ || picture.isNull()) return;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w == 0 || h == 0) return;
  QImage bitmap = picture.convertToFormat(QImage::Format_RGB32);
  // Reversed corners mirror the picture: left 200 and right 100 give width -100, a horizontally
  // mirrored image drawn at x 100, 100 pixels wide.
  if (w < 0 || h < 0) bitmap = bitmap.mirrored(w < 0, h < 0);
  QRect target(std::min(r.left, r.right), std::min(r.top, r.bottom), std::abs(w), std::abs(h));
  painter_->save();
  // With smooth transform off, scaling repeats or drops pixels without blending.
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_->drawImage(target, bitmap);
  painter_->restore();
}

QSize Printing::TextExtent(const std::string& cp932) {
  // This loads the printer if needed, so it can throw like printer().
  QFontMetrics metrics(font, &printer().device());
  return {metrics.horizontalAdvance(ToQString(cp932)), metrics.height()};
}

void Printing::PrintPlainText(const std::string& cp932) {
  QPagedPaintDevice& device = printer().device();
  TextLayout layout = LayOutForDevice(TextLinesOf(cp932), font, device);
  OpenJob();
  DrawPages(*painter_, device, layout, font, fontColor);
  CloseJob();
}

void Printing::PrintDocumentText(const std::string& documentTitle, const std::string& cp932) {
  // Restore copies the current title, font and colour now and puts them back on scope exit,
  // including when printing throws.
  struct Restore {
    Printing& p;
    std::string title;
    QFont font;
    QColor color;
    ~Restore() {
      p.title = std::move(title);
      p.font = font;
      p.fontColor = color;
    }
  } restore{*this, title, font, fontColor};
  title = documentTitle;
  font = DocumentFont();
  fontColor = Qt::black;
  PrintPlainText(cp932);
}

void Printing::PreviewDocumentText(const std::string& documentTitle, const std::string& cp932) {
  // The preview draws on the printer too.
  if (painter_) Fail(SJ("印刷ジョブは、既に開始されています。"));
  PrinterApi& p = printer();
  std::vector<QString> lines = TextLinesOf(cp932);
  QFont documentFont = DocumentFont();
  // paint and countPages capture this call's locals by reference, which stay valid until
  // RunPreviewDialog returns.
  auto paint = [&lines, &documentFont](QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device)) return;
    DrawPages(painter, device, LayOutForDevice(lines, documentFont, device), documentFont, Qt::black);
    painter.end();
  };
  auto countPages = [&] { return LayOutForDevice(lines, documentFont, p.device()).pages; };
  RunPreviewDialog(static_cast<QtHost&>(m_.host), p, documentTitle, paint, countPages);
}

void Printing::PrintFitted(const QImage& picture) {
  QSize page = PageSize();
  PrintRect r = FitToPage(picture.width(), picture.height(), page.width(), page.height());
  OpenJob();
  DrawPicture(picture, r);
  CloseJob();
}

Printing& PrintingOf(TMiroBase& m) {
  if (!g_printing) {
    g_printing = std::make_unique<Printing>(m);
    // The hook is chained only once: saving ReleasePrinting as the previous hook would make it
    // call itself.
    if (m.onDestroy != ReleasePrinting) {
      g_previousRelease = m.onDestroy;
      m.onDestroy = ReleasePrinting;
    }
  }
  return *g_printing;
}

}  // namespace miro
