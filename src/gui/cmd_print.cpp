// The printing commands: the printer dialog, page sizes, drawing on a print
// job with the pen and text font of the drawing commands, and the one-step
// printing of the main window, an image part and plain text.
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <ctime>

#include "core/coords.h"
#include "core/number.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/sjis.h"
#include "gui/draw_state.h"
#include "gui/families.h"
#include "text/strlib.h"
#include "gui/part_widgets.h"
#include "gui/parts.h"
#include "gui/picture_files.h"
#include "gui/printing.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"
#include "gui/text_lines.h"

namespace miro {
namespace {

Printing& P(TMiroBase& m) { return PrintingOf(m); }

QPoint ArgPoint(TMiroBase& m) {
  // The point text is read by ReadPointText, the same reader the drawing commands use for points.
  CoordPoint p = ReadPointText(m, m.GetArgString());
  return {p.x, p.y};
}

int TabWidth(TMiroBase& m) {
  THashNode* w = m.Lookup(SJ("タブ文字の個数"), false);
  long double n = w ? StrToValue(w->GetValue()) : 8;
  // An unset, below 1 or above 1000 value gives 8, and fractions are truncated: 4.7 gives 4.
  // Display clamps instead and so allows 0.
  return n >= 1 && n <= 1000 ? static_cast<int>(n) : 8;
}

// The pen and text font of the drawing commands, copied to the printer
// surface.
void CopyPen(TMiroBase& m) { P(m).pen = DrawingPen(m); }

void CopyFont(TMiroBase& m) {
  // The font and its colour are copied at each text command, so the latest drawing settings apply
  // to every call.
  P(m).font = DrawingFont(m);
  P(m).fontColor = DrawingTextColor(m);
}

// A picture by name, loaded as the drawing commands load pictures.
QImage LoadPictureByName(TMiroBase& m, const std::string& name) {
  // Surrounding blanks in the name are trimmed before the picture is loaded.
  return LoadPicture(m, strlib::Trim(name)).image;
}

// The result is the number 1 when the dialog is confirmed and 0 when it is cancelled.
void SetupPrinter(TMiroBase& m) { m.SetResult(P(m).SetupDialog() ? "1" : "0", "e"); }

void PageHeight(TMiroBase& m) { m.SetResult(std::to_string(P(m).PageSize().height()), "e"); }

void PageWidth(TMiroBase& m) { m.SetResult(std::to_string(P(m).PageSize().width()), "e"); }

void BeginDrawing(TMiroBase& m) {
  std::string title = m.GetArgString();
  Printing& p = P(m);
  if (p.JobOpen()) p.OpenJob();  // fails: a job is open
  // An empty title is replaced by a dated title built from the local time.
  if (title.empty()) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    title = DatedPrintTitle(local);
  }
  p.title = title;
  p.OpenJob();
}

void EndDrawing(TMiroBase& m) { P(m).CloseJob(); }

void PrinterLine(TMiroBase& m) {
  // Declarators initialise left to right, so to (へ) is popped before from (から), the reverse of the
  // signature.
  QPoint to = ArgPoint(m), from = ArgPoint(m);
  // The pen is copied on each call, so pen changes made between drawing calls take effect.
  CopyPen(m);
  P(m).DrawLine(from, to);
}

void PrinterRectangle(TMiroBase& m) {
  QPoint to = ArgPoint(m), from = ArgPoint(m);
  CopyPen(m);
  P(m).DrawRectangle(from, to);
}

void PrinterEllipse(TMiroBase& m) {
  QPoint to = ArgPoint(m), from = ArgPoint(m);
  CopyPen(m);
  P(m).DrawEllipse(from, to);
}

void PrinterText(TMiroBase& m) {
  QPoint at = ArgPoint(m);
  // Tabs are expanded before drawing; with the default width of 8, "a\tb" puts b in column 8.
  std::string text = ExpandTabs(m.GetArgString(), TabWidth(m));
  CopyFont(m);
  P(m).DrawText(text, at);
}

void PrinterPicture(TMiroBase& m) {
  // The rectangle へ is popped before the picture name を.
  CoordRect r = ReadRectText(m, m.GetArgString());
  std::string name = m.GetArgString();
  QImage picture = LoadPictureByName(m, name);
  P(m).DrawPicture(picture, {r.left, r.top, r.right, r.bottom});
}

void PrinterTextWidth(TMiroBase& m) {
  std::string text = m.GetArgString();
  // The text font is copied before measuring, so the size matches what PrinterText would draw with
  // the same settings.
  CopyFont(m);
  m.SetResult(std::to_string(P(m).TextExtent(text).width()), "e");
}

void PrinterTextHeight(TMiroBase& m) {
  std::string text = m.GetArgString();
  CopyFont(m);
  m.SetResult(std::to_string(P(m).TextExtent(text).height()), "e");
}

// The main window as shown: with its frame when a window system shows it,
// else as it draws itself.
QImage MainWindowPicture(QtHost& host) {
  MainWindow& window = host.mainWindow();
  if (!host.IsConsole() && window.isVisible() &&
      QGuiApplication::platformName() == QStringLiteral("xcb")) {
    if (QScreen* screen = window.screen()) {
      QRect frame = window.frameGeometry();
      QImage shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
      if (!shot.isNull()) return shot;
    }
  }
  // On other platforms, or when the screen grab fails, the window paints itself without its frame.
  return window.grab().toImage();
}

void PrintMainWindow(TMiroBase& m) {
  Printing& p = P(m);
  // Cancelling the printer dialog ends the command without printing.
  if (!p.SetupDialog()) return;
  auto& host = static_cast<QtHost&>(m.host);
  if (host.mainWindow().isVisible()) host.mainWindow().activateWindow();
  // Activation and processed events let the window come to the front and repaint before it is
  // captured.
  host.ProcessEvents();
  QImage picture = MainWindowPicture(host);
  p.title = FromQString(host.mainWindow().windowTitle());
  p.PrintFitted(picture);
}

void PrintImage(TMiroBase& m) {
  // The argument is popped before the dialog, so it is taken off even when printing is cancelled.
  std::string raw = m.PopRawArg();
  Printing& p = P(m);
  if (!p.SetupDialog()) return;
  std::string name = raw;
  THashNode* word = m.Lookup(name, false);
  if (!word) {
    // An unknown word is evaluated and its value looked up, so a variable holding an image part's
    // name also works.
    name = m.EvaluateValue(raw);
    word = m.Lookup(name, false);
  }
  Part* part = word ? PartsOf(m).Of(word) : nullptr;
  if (!part || part->kind != kPartImage || !part->widget())
    m.Raise(SJ("部品\"") + name + SJ("\"は、作成されていません。"));
  auto* box = static_cast<ImageBox*>(part->widget());
  QImage picture = box->image();
  // An image part without a picture but with a size prints as a white page of that size.
  if (picture.isNull() && box->width() > 0 && box->height() > 0) {
    picture = QImage(box->size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
  }
  auto& host = static_cast<QtHost&>(m.host);
  p.title = FromQString(host.mainWindow().windowTitle());
  p.PrintFitted(picture);
}

void PrintPlainText(TMiroBase& m) {
  std::string text = m.GetArgString();
  Printing& p = P(m);
  // As with the other one-step commands, the text is read before the dialog, and cancelling prints
  // nothing.
  if (!p.SetupDialog()) return;
  p.PrintPlainText(text);
}

constexpr CommandDef kCommands[] = {
    {"プリンタ設定", "", 486, SetupPrinter, "Shows the printer dialog; returns 1 when confirmed, 0 when cancelled."},
    {"用紙縦サイズ取得", "", 487, PageHeight, "Returns the height of the printable area in printer pixels."},
    {"用紙横サイズ取得", "", 488, PageWidth, "Returns the width of the printable area in printer pixels."},
    {"プリンタ描画開始", "?で", 489, BeginDrawing, "Opens a print job with the title (a dated title when empty)."},
    {"プリンタ描画終了", "", 490, EndDrawing, "Closes the print job; the printer prints what was drawn."},
    {"プリンタ線", "?から,?へ", 491, PrinterLine, "Draws a line on the print job with the pen of the drawing commands."},
    {"プリンタ四角形", "?から,?へ", 492, PrinterRectangle, "Draws a white rectangle outlined with the pen on the print job."},
    {"プリンタ円形", "?から,?へ", 493, PrinterEllipse, "Draws a white ellipse outlined with the pen on the print job."},
    {"プリンタ文字描画", "?を,?へ", 494, PrinterText, "Draws text on the print job in the current text font, its top-left corner at the point."},
    {"プリンタ画像描画", "?を,?へ", 495, PrinterPicture, "Draws a picture stretched into the rectangle on the print job."},
    {"プリンタ文字幅取得", "?の", 496, PrinterTextWidth, "Returns the width of the text in the current text font on the printer."},
    {"プリンタ文字高取得", "?の", 497, PrinterTextHeight, "Returns the height of the text in the current text font on the printer."},
    {"母艦印刷", "", 116, PrintMainWindow, "Prints the main window as shown, fitted to the page, after the printer dialog."},
    {"イメージ印刷", "?を", 300, PrintImage, "Prints the picture of an image part, fitted to the page, after the printer dialog."},
    {"簡易印刷", "?を", 241, PrintPlainText, "Prints text line by line, breaking long lines and pages, after the printer dialog."},
};

}  // namespace

const CommandFamily kPrintFamily{"print", kCommands, {}};

}  // namespace miro
