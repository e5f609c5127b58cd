// Drawing on the main window: the cursor, clearing, shapes with the pen and
// brush of the drawing state, pixels, pictures at the cursor, colours,
// fonts and fades.
#include <QPainter>
#include <QPolygon>
#include <chrono>
#include <thread>

#include "core/coords.h"
#include "core/number.h"
#include "core/sjis.h"
#include "gui/draw_state.h"
#include "gui/draw_target.h"
#include "gui/families.h"
#include "gui/font_names.h"
#include "gui/parts.h"
#include "gui/picture_files.h"
#include "gui/picture_filters.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"
#include "gui/shapes.h"
#include "gui/text_lines.h"

namespace miro {
namespace {

// This assumes the host is a QtHost.
MainWindow& Main(TMiroBase& m) { return static_cast<QtHost&>(m.host).mainWindow(); }

// The main window's picture, ready for a shape: 24 bits per pixel.
DrawTarget MainForShape(TMiroBase& m) {
  DrawTarget t = MainTarget(m);
  t.Prepare();
  *t.depth = 24;
  return t;
}

// Only the next placement position changes; nothing is drawn.
void MoveCursor(TMiroBase& m) {
  CoordPoint p = ReadPointText(m, PopCoordText(m));
  Parts& parts = PartsOf(m);
  parts.nextX = p.x;
  parts.nextY = p.y;
}

// SoreInserted is read before the argument is taken. When the colour was omitted, the window's
// current background colour is used again, and the cursor goes back to (10,10).
void ClearScreen(TMiroBase& m) {
  bool omitted = m.SoreInserted;
  std::string colour = m.GetArgString();
  MainWindow& w = Main(m);
  QColor c = omitted ? w.backgroundColor() : ColorFromValue(colour);
  // The new image never shrinks and is never empty. For example, an image of 300x200 with a client
  // area of 400x150 becomes 400x200, and the background colour then fills it.
  w.image() = QImage(w.image().size().expandedTo(w.ClientSize()).expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  w.depth = 24;
  w.SetBackgroundColor(c);
  Parts& parts = PartsOf(m);
  parts.nextX = parts.nextY = 10;
}

// The end point is taken first. The start text is always taken, so the stack stays in step, but it
// is ignored when omitted and the cursor is used instead.
void Line(TMiroBase& m) {
  bool omitted = m.SoreInserted;
  CoordPoint to = ReadPointText(m, PopCoordText(m));
  std::string fromText = PopCoordText(m);
  Parts& parts = PartsOf(m);
  CoordPoint from = omitted ? CoordPoint{parts.nextX, parts.nextY} : ReadPointText(m, fromText);
  DrawTarget t = MainForShape(m);
  DrawLine(m, t, from, to);
}

// 四角形, 円形, 角丸四角形: two points, or with から omitted a rectangle text.
void BoxShape(TMiroBase& m, ShapeKind kind, bool withCorner) {
  bool omitted = m.SoreInserted;
  CoordPoint corner;
  if (withCorner) corner = ReadPointText(m, PopCoordText(m));
  std::string toText = PopCoordText(m);
  std::string fromText = PopCoordText(m);
  DrawTarget t = MainForShape(m);
  if (omitted) {
    CoordRect r = ReadRectText(m, toText);
    if (kind == ShapeKind::kRectangle) return FillBox(m, t, {r.left, r.top}, {r.right, r.bottom});
    return DrawBox(m, t, ShapeKind::kEllipse, {r.left, r.top}, {r.right, r.bottom}, {});
  }
  CoordPoint from = ReadPointText(m, fromText), to = ReadPointText(m, toText);
  DrawBox(m, t, kind, from, to, corner);
}

void Rectangle(TMiroBase& m) { BoxShape(m, ShapeKind::kRectangle, false); }
void Ellipse(TMiroBase& m) { BoxShape(m, ShapeKind::kEllipse, false); }
void RoundRect(TMiroBase& m) { BoxShape(m, ShapeKind::kRoundRect, true); }

// Fewer than three points raises an error before anything is drawn.
void Polygon(TMiroBase& m) {
  std::string points = m.GetArgString();
  QPolygon polygon = PolygonOf(m, points);
  if (polygon.size() < 3) m.Raise(SJ("多角形を使うときは、座標配列を３つ以上指定する必要があります。"));
  DrawPolygon(m, MainForShape(m), polygon);
}

// The point is taken before the image argument. A pixel outside the image is skipped, and any
// std::exception while reading or drawing is swallowed, so the command then does nothing.
void PlotPoint(TMiroBase& m) {
  bool omitted = m.SoreInserted;
  try {
    CoordPoint p = ReadPointText(m, PopCoordText(m));
    DrawTarget t = PopImageArgOrMain(m, omitted);
    if (p.x >= 0 && p.y >= 0 && p.x < t.image->width() && p.y < t.image->height()) {
      t.image->setPixel(p.x, p.y, DrawingPenColor(m).rgb());
      t.Changed();
    }
  } catch (const std::exception&) {
  }
}

// A point outside the image gives -1. When an exception occurs, それ is left unchanged.
void PixelColour(TMiroBase& m) {
  bool omitted = m.SoreInserted;
  try {
    CoordPoint p = ReadPointText(m, PopCoordText(m));
    DrawTarget t = PopImageArgOrMain(m, omitted);
    long long colour = -1;
    if (p.x >= 0 && p.y >= 0 && p.x < t.image->width() && p.y < t.image->height())
      colour = ColorToValue(QColor(t.image->pixel(p.x, p.y)));
    m.SetResult(std::to_string(colour), "e");
  } catch (const std::exception&) {
  }
}

// Draws a loaded picture at the cursor; the cursor moves down by its height.
void ShowAtCursor(TMiroBase& m, const Picture& picture) {
  Parts& parts = PartsOf(m);
  DrawTarget t = MainTarget(m);
  t.Prepare();
  int x = parts.centring ? (Main(m).ClientSize().width() - picture.image.width()) / 2 : parts.nextX;
  {
    QPainter painter(t.image);
    painter.drawImage(x, parts.nextY, picture.image);
  }
  parts.nextY += picture.image.height();
  t.Changed();
}

// Any EMiro from loading is replaced by an error that names the file.
Picture LoadForShow(TMiroBase& m, const std::string& name) {
  try {
    return LoadPicture(m, name);
  } catch (const EMiro&) {
    m.Raise("\"" + name + SJ("\"が読込めません。"));
  }
}

void ShowPicture(TMiroBase& m) {
  std::string name = TrimmedText(m.GetArgString());
  ShowAtCursor(m, LoadForShow(m, name));
}

// The size is taken before the picture name. The picture is stretched to exactly that width and
// height.
void ShowPictureScaled(TMiroBase& m) {
  CoordPoint size = ReadPointText(m, PopCoordText(m));
  std::string name = TrimmedText(m.GetArgString());
  Picture p = LoadForShow(m, name);
  p.image = filters::StretchBitmap(p.image, size.x, size.y);
  ShowAtCursor(m, p);
}

// The repaint happens at once, and then pending events are run.
void Refresh(TMiroBase& m) {
  Main(m).canvas().repaint();
  m.host.ProcessEvents();
}

void SetPenStyle(TMiroBase& m) { PartsOf(m).penStyle = PenStyleNumber(m.GetArgString()); }
void SetBrushStyle(TMiroBase& m) { PartsOf(m).brushStyle = BrushStyleNumber(m.GetArgString()); }

void FontList(TMiroBase& m) {
  std::string out;
  for (const QString& name : FontFamilyList()) out += FromQString(name) + "\r\n";
  m.SetResult(out, "s");
}

// The message names the last command run, or nothing when there is none.
[[noreturn]] void RaiseBadArgument(TMiroBase& m) {
  m.Raise("\"" + (m.lastCommand ? m.lastCommand->Name : std::string()) + SJ("\"命令の引数に誤りがあります。"));
}

// The first number taken goes to v[2] (blue). A negative value raises an error, and each value is
// capped at 1e18 and taken modulo 256, so 300 gives 44. For example, (255,0,1) gives 255 + 0*256 +
// 1*65536 = 65791.
void Rgb(TMiroBase& m) {
  long double v[3];
  for (int i = 2; i >= 0; --i) v[i] = m.GetArgNumber();
  long long c[3];
  for (int i = 0; i < 3; ++i) {
    if (v[i] < 0) RaiseBadArgument(m);
    c[i] = static_cast<long long>(std::min(v[i], 1e18L)) % 256;
  }
  m.SetResult(std::to_string(c[0] | c[1] << 8 | c[2] << 16), "e");
}

// Each value must lie in [0,256) and is truncated. Each channel is 255 - (ink + black), or 0 when
// that sum exceeds 254; for example, cyan 100 with black 50 gives red 105.
void Cmyk(TMiroBase& m) {
  long long v[4];
  for (int i = 3; i >= 0; --i) {
    long double n = m.GetArgNumber();
    if (!(n >= 0 && n < 256)) RaiseBadArgument(m);
    v[i] = static_cast<long long>(n);
  }
  auto part = [&](long long ink) { return ink + v[3] > 254 ? 0 : 255 - (ink + v[3]); };
  m.SetResult(std::to_string(part(v[0]) | part(v[1]) << 8 | part(v[2]) << 16), "e");
}

// ---- fades ----

// Shows the main window's image above the parts while a fade runs.
class ImageOverlay : public QWidget {
 public:
  // The overlay is a child of the canvas covering its whole rectangle. It paints opaquely, so
  // nothing is painted beneath it first.
  ImageOverlay(MainWindow& w) : QWidget(&w.canvas()), w_(w) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(w.canvas().rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, w_.image()); }

 private:
  MainWindow& w_;
};

// The image is taken again from the canvas, parts included, and is changed in place over 26 steps.
// Fading out caps each channel at a level falling from 255 to 5; fading in raises each channel to
// at least a level rising from 0 to 250. Between steps there are speed+1 rounds of events and
// about 2 ms of sleep, and a speed of 0 or less means no wait. A stop ends the fade early, and the
// image is then fitted back to the client area.
void Fade(TMiroBase& m, bool out) {
  long long speed = static_cast<long long>(m.GetArgNumber());
  MainWindow& w = Main(m);
  // The client area as shown, parts included: never the frame.
  w.image() = filters::AsRgb32(w.canvas().grab().toImage());
  w.depth = 24;
  ImageOverlay overlay(w);
  overlay.show();
  overlay.raise();
  for (int step = 0; step < 26; ++step) {
    const int level = out ? 255 - 10 * step : 10 * step;
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(out ? std::min(v, level) : std::max(v, level));
    QImage& img = w.image();
    for (int y = 0; y < img.height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x)
        row[x] = qRgb(table[qRed(row[x])], table[qGreen(row[x])], table[qBlue(row[x])]);
    }
    overlay.repaint();
    for (long long round = 0; speed > 0 && round <= speed; ++round) {
      if (m.Stop || g_stopSignal) break;
      m.host.ProcessEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (m.Stop || g_stopSignal) break;
  }
  overlay.hide();
  w.EnsureImageSize(w.ClientSize());
  w.ImageChanged();
}

void FadeOut(TMiroBase& m) { Fade(m, true); }
void FadeIn(TMiroBase& m) { Fade(m, false); }

// Each entry gives the command's name, its argument particles, its number, its handler and its
// description.
constexpr CommandDef kCommands[] = {
    {"移動", "?へ", 1, MoveCursor, "Moves the text cursor (the next placement position) to a point."},
    {"画面クリア", "?で", 4, ClearScreen, "Clears the main window with a colour (the last one when omitted) and puts the cursor at (10,10)."},
    {"線", "?から,?へ", 14, Line, "Draws a line with the pen, from the cursor when the start is omitted."},
    {"四角形", "?から,?へ", 15, Rectangle, "Draws a rectangle with the pen and brush; a rectangle text alone is filled with the brush."},
    {"円形", "?から,?へ", 16, Ellipse, "Draws an ellipse inside the box of two points with the pen and brush."},
    {"角丸四角形", "?から,?へ,?の", 505, RoundRect, "Draws a rectangle with rounded corners whose ellipse the third point gives."},
    {"多角形", "?の", 507, Polygon, "Draws a polygon through the points of the lines of a text."},
    {"点描画", "?の,?へ", 123, PlotPoint, "Sets one pixel of the main window or an image to the pen colour."},
    {"座標色取得", "?の,?を", 329, PixelColour, "Gives the colour of a pixel of the main window or an image (red + green*256 + blue*65536)."},
    {"画像表示", "?を", 18, ShowPicture, "Draws a picture file or part picture at the cursor and moves the cursor below it."},
    {"画像拡大表示", "?を,?で", 39, ShowPictureScaled, "Draws a picture resized to a width and height at the cursor."},
    {"描画処理反映", "", 117, Refresh, "Repaints the main window and lets pending window messages run."},
    {"ペンスタイル設定", "?に", 503, SetPenStyle, "Sets the pen style (実線, 破線, 点線, 点破線, 点々破線, 透明)."},
    {"塗りスタイル設定", "?に", 504, SetBrushStyle, "Sets the brush style (べた, 透明, 横線, 縦線, 左斜め線, 右斜め線, 十字線, 斜め十字線)."},
    {"フォント一覧を取得", "", 483, FontList, "Gives the installed font families, one per line, after \"Default\"."},
    {"RGB", "?,?,?", 145, Rgb, "Gives the colour number of red, green and blue."},
    {"CMYK", "?,?,?,?", 411, Cmyk, "Gives the colour number of cyan, magenta, yellow and black."},
    {"画面フェードアウト", "?で", 143, FadeOut, "Fades the main window's client area to black at a speed."},
    {"画面フェードイン", "?で", 144, FadeIn, "Fades the main window's client area to white at a speed."},
};

}  // namespace

// The family's name and its command table; the third field is left empty.
const CommandFamily kDrawFamily{"draw", kCommands, {}};

}  // namespace miro
