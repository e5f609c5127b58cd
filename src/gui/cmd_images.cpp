// The image commands: filters, copies, shapes and text on the pictures of
// イメージ and フォーム parts, resizing, colour depth, saving and window
// capture.
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/coords.h"
#include "core/number.h"
#include "core/sjis.h"
#include "gui/draw_state.h"
#include "gui/draw_target.h"
#include "gui/families.h"
#include "gui/ink_layer.h"
#include "gui/part_widgets.h"
#include "gui/parts.h"
#include "gui/picture_files.h"
#include "gui/picture_filters.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"
#include "gui/shapes.h"
#include "system/xwin.h"

namespace miro {
namespace {

using filters::AsRgb32;

// Main treats the host as a QtHost to reach the main window.
MainWindow& Main(TMiroBase& m) { return static_cast<QtHost&>(m.host).mainWindow(); }

// The message quotes the last command's name, or an empty name when there is none, and adds the
// optional extra text. It never returns.
[[noreturn]] void RaiseBadArgument(TMiroBase& m, const std::string& more = {}) {
  m.Raise("\"" + (m.lastCommand ? m.lastCommand->Name : std::string()) + SJ("\"命令の引数に誤りがあります。") + more);
}

// NaN fails v == v and gives 0. Other values are clamped to ±1e15 so the cast stays within long
// long, and the cast drops the fraction toward zero, so 2.7 gives 2 and -2.7 gives -2.
long long Truncated(long double v) {
  if (!(v == v)) return 0;
  return static_cast<long long>(std::clamp<long double>(v, -1e15L, 1e15L));
}

// Runs a filter on a working copy and puts the result back at `depth`.
template <typename F>
void Filter(TMiroBase& m, const DrawTarget& t, int depth, F f) {
  // The filter runs on a copy, so the target's picture is untouched until Replace stores the
  // result with the given depth.
  QImage work = t.image->copy();
  f(work);
  t.Replace(work, depth);
}

// These plain filters all leave the picture recorded at 24 bits.
void FlipV(TMiroBase& m) { Filter(m, PopImageArg(m), 24, filters::FlipVertical); }
void FlipH(TMiroBase& m) { Filter(m, PopImageArg(m), 24, filters::FlipHorizontal); }
void Negative(TMiroBase& m) { Filter(m, PopImageArg(m), 24, filters::Negative); }
void Greyscale(TMiroBase& m) { Filter(m, PopImageArg(m), 24, filters::Greyscale); }
void Solarise(TMiroBase& m) { Filter(m, PopImageArg(m), 24, filters::Solarise); }
void Edges(TMiroBase& m) { Filter(m, PopImageArg(m), 24, filters::EdgeDetect); }

void TurnRight(TMiroBase& m) {
  DrawTarget t = PopImageArg(m);
  // Turning right swaps width and height. The main window's client area, or a non-image part's
  // widget, is resized to match; image parts are passed true so that Replace handles their size.
  QImage turned = filters::RotateRight(*t.image);
  t.Replace(turned, 24, true);
  if (t.isMain) Main(m).SetClientSize(turned.width(), turned.height());
  else if (!t.isImagePart && t.part && t.part->widget()) t.part->widget()->resize(turned.size());
}

void Brightness(TMiroBase& m) {
  // The number is read before the image argument, as in every filter here that takes a number.
  long long n = Truncated(m.GetArgNumber());
  Filter(m, PopImageArg(m), 24, [n](QImage& p) { filters::Brightness(p, n); });
}

void Gamma(TMiroBase& m) {
  long double g = m.GetArgNumber();
  Filter(m, PopImageArg(m), 24, [g](QImage& p) { filters::Gamma(p, g); });
}

void PlaneRotate(TMiroBase& m) {
  long long d = Truncated(m.GetArgNumber());
  Filter(m, PopImageArg(m), 32, [d](QImage& p) { p = filters::PlaneRotate(p, d); });
}

void Rotate(TMiroBase& m) {
  long long d = Truncated(m.GetArgNumber());
  Filter(m, PopImageArg(m), 32, [d](QImage& p) { p = filters::Rotate(p, d); });
}

void Blur(TMiroBase& m) {
  // The radius is the number divided by 10 with the remainder dropped, so 25 gives 2; negatives
  // become 0, and the clamp keeps it within int.
  long long r = Truncated(m.GetArgNumber()) / 10;
  int radius = static_cast<int>(std::clamp<long long>(r, 0, 1 << 20));
  Filter(m, PopImageArg(m), 24, [radius](QImage& p) { filters::Blur(p, radius); });
}

void Sharpen(TMiroBase& m) {
  long double a = m.GetArgNumber();
  // The test also rejects NaN. Accepted strengths lie in 0 to below 256 and are truncated, so 12.9
  // gives 12.
  if (!(a >= 0 && a < 256)) RaiseBadArgument(m);
  int strength = static_cast<int>(a);
  Filter(m, PopImageArg(m), 32, [strength](QImage& p) { filters::Sharpen(p, strength); });
}

void Sepia(TMiroBase& m) {
  QColor tone = ColorFromValue(m.GetArgString());
  Filter(m, PopImageArg(m), 24, [tone](QImage& p) { filters::Sepia(p, tone); });
}

void Translucent(TMiroBase& m) {
  long double percent = m.GetArgNumber();
  CoordRect r = ReadRectText(m, PopCoordText(m));
  DrawTarget target = PopImageArg(m);
  DrawTarget source = PopImageArg(m);
  // The rectangle's left and top must not be negative. When right or bottom is non-zero, the
  // source is stretched to the rectangle's size; for example, (10,10,60,40) blends a 50×30 copy at
  // 10,10. The result is stored at 32 bits.
  if (r.left < 0 || r.top < 0) RaiseBadArgument(m);
  QImage picture = *source.image;
  if (r.right != 0 || r.bottom != 0) {
    if (r.right - r.left <= 0 || r.bottom - r.top <= 0) RaiseBadArgument(m);
    picture = filters::StretchBitmap(picture, r.right - r.left, r.bottom - r.top);
  }
  QImage work = target.image->copy();
  filters::TranslucentCopy(work, picture, r.left, r.top, percent);
  target.Replace(work, 32);
}

// Draws a picture onto a target at a rectangle: resized when its right or
// bottom is positive, else at its own size.
void PutPicture(const DrawTarget& t, const QImage& picture, CoordRect r) {
  // Stretching happens only with a positive width and height; a rectangle with zero right and
  // bottom draws the picture at its own size at left, top.
  QImage shown = picture;
  if ((r.right > 0 || r.bottom > 0) && r.right - r.left > 0 && r.bottom - r.top > 0)
    shown = filters::StretchBitmap(picture, r.right - r.left, r.bottom - r.top);
  {
    // The painter lives in its own block so that it finishes before Changed reports the new
    // picture.
    QPainter painter(t.image);
    painter.drawImage(r.left, r.top, shown);
  }
  t.Changed();
}

// A list, grid, label or animation box keeps the copy in a layer over
// its content; other kinds without a picture take nothing.
std::optional<DrawTarget> InkOf(Part& p) {
  // Only these four kinds get an ink layer; for any other kind the caller draws nothing.
  if (p.kind != kPartList && p.kind != kPartGrid && p.kind != kPartLabel && p.kind != kPartAnime) return std::nullopt;
  QWidget* w = p.widget();
  if (!w) return std::nullopt;
  InkLayer* layer = InkLayer::Of(w);
  DrawTarget t;
  t.image = &layer->image();
  t.view = layer;
  t.part = &p;
  return t;
}

void CopyImage(TMiroBase& m) {
  CoordRect r = ReadRectText(m, PopCoordText(m));
  std::string targetName;
  Part* targetPart = PopPartArg(m, &targetName);
  DrawTarget source = PopImageArg(m);
  if (!targetPart) m.Raise(SJ("部品\"") + targetName + SJ("\"は、作成されていません。"));
  // A part with a picture is prepared and then drawn on. Otherwise its ink layer is used, and
  // parts of any other kind are silently left as they are.
  if (auto target = PictureOf(m, *targetPart)) {
    target->Prepare();
    PutPicture(*target, *source.image, r);
  } else if (auto ink = InkOf(*targetPart)) {
    PutPicture(*ink, *source.image, r);
  }
}

void CopyPart(TMiroBase& m) {
  CoordRect to = ReadRectText(m, PopCoordText(m));
  DrawTarget target = PopImageArg(m);
  CoordRect from = ReadRectText(m, PopCoordText(m));
  DrawTarget source = PopImageArg(m);
  const int sw = from.right - from.left, sh = from.bottom - from.top;
  if (sw <= 0 || sh <= 0) RaiseBadArgument(m);
  int tw = to.right - to.left, th = to.bottom - to.top;
  // Zero right and bottom in the target rectangle keep the source size. For example, from
  // (0,0,40,20) to (5,5,0,0) copies 40×20 to 5,5, while to (0,0,80,40) doubles it with
  // nearest-pixel scaling.
  if (to.right == 0 && to.bottom == 0) tw = sw, th = sh;
  if (tw <= 0 || th <= 0) RaiseBadArgument(m);
  QImage piece = source.image->copy(from.left, from.top, sw, sh);
  if (tw != sw || th != sh) piece = piece.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  {
    QPainter painter(target.image);
    painter.drawImage(to.left, to.top, piece);
  }
  target.Changed();
}

void SmoothText(TMiroBase& m) {
  std::string text = m.GetArgString();
  CoordPoint at = ReadPointText(m, PopCoordText(m));
  DrawSmoothText(m, PopImageArg(m), at, text);
}

void PlainText(TMiroBase& m) {
  std::string text = m.GetArgString();
  CoordPoint at = ReadPointText(m, PopCoordText(m));
  DrawPlainText(m, PopImageArg(m), at, text);
}

void ImageLine(TMiroBase& m) {
  CoordPoint to = ReadPointText(m, PopCoordText(m));
  CoordPoint from = ReadPointText(m, PopCoordText(m));
  DrawLine(m, PopImageArg(m), from, to);
}

void ImageBoxShape(TMiroBase& m, ShapeKind kind) {
  CoordPoint to = ReadPointText(m, PopCoordText(m));
  CoordPoint from = ReadPointText(m, PopCoordText(m));
  DrawBox(m, PopImageArg(m), kind, from, to, {});
}
void ImageRectangle(TMiroBase& m) { ImageBoxShape(m, ShapeKind::kRectangle); }
void ImageEllipse(TMiroBase& m) { ImageBoxShape(m, ShapeKind::kEllipse); }

void ImageRoundRect(TMiroBase& m) {
  CoordPoint corner = ReadPointText(m, PopCoordText(m));
  CoordPoint to = ReadPointText(m, PopCoordText(m));
  CoordPoint from = ReadPointText(m, PopCoordText(m));
  DrawBox(m, PopImageArg(m), ShapeKind::kRoundRect, from, to, corner);
}

void ImagePolygon(TMiroBase& m) {
  QPolygon polygon = PolygonOf(m, m.GetArgString());
  DrawTarget t = PopImageArg(m);
  // Fewer than three points raise, after the image argument has already been taken.
  if (polygon.size() < 3) m.Raise(SJ("多角形描画で座標配列は３つ以上必要です。"));
  DrawPolygon(m, t, polygon);
}

void ResizeImage(TMiroBase& m) {
  CoordPoint size = ReadPointText(m, PopCoordText(m));
  std::string name;
  Part* p = PopPartArg(m, &name);
  if (!p) m.Raise(SJ("部品\"") + name + SJ("\"は、作成されていません。"));
  // Only image parts with a non-zero id are accepted.
  if (p->id == 0 || p->kind != kPartImage) m.Raise(name + SJ("はイメージ部品ではありません。"));
  if (size.x <= 0 || size.y <= 0) RaiseBadArgument(m);
  auto t = PictureOf(m, *p);
  // The widget's rendered appearance is grabbed, not the stored picture, and then stretched to the
  // requested size.
  QImage appearance = AsRgb32(t->view->grab().toImage());
  t->Replace(filters::StretchBitmap(appearance, size.x, size.y), 24, true);
}

void ChangeDepth(TMiroBase& m) {
  long double n = m.GetArgNumber();
  DrawTarget t = PopImageArg(m);
  // The number is truncated before the check, so 24.9 is taken as 24; the error message shows the
  // number as it was given.
  int bits = static_cast<int>(Truncated(n));
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    RaiseBadArgument(m, FormatNumber(n) + SJ("ビットはサポートしていません。"));
  t.Replace(filters::ReduceToDepth(*t.image, bits), bits);
}

void SaveImage(TMiroBase& m) {
  std::string name;
  Part* p = PopPartArg(m, &name);
  std::string file = TrimmedText(m.GetArgString());
  if (!p) m.Raise(SJ("部品\"") + name + SJ("\"は、作成されていません。"));
  auto t = PictureOf(m, *p);
  if (!t) m.Raise("\"" + name + SJ("\"はイメージではありません。"));
  if (!t->isImagePart) {
    // A form's image, fitted to its client size.
    QImage fitted(t->view->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    fitted.fill(Qt::white);
    QPainter(&fitted).drawImage(0, 0, *t->image);
    return SavePicture(m, Picture{fitted, *t->depth}, file);
  }
  SavePicture(m, Picture{AsRgb32(*t->image), *t->depth}, file);
}

// ---- capture ----

QImage FromGrab(const std::optional<xwin::Pixels>& grab) {
  // A failed grab gives a null image, which callers treat as nothing captured.
  if (!grab) return QImage();
  QImage out(grab->width, grab->height, QImage::Format_RGB32);
  // Each row is copied into its scan line as width × 4 bytes, starting y × width elements into
  // rgb.
  for (int y = 0; y < grab->height; ++y)
    std::memcpy(out.scanLine(y), grab->rgb.data() + static_cast<size_t>(y) * grab->width,
                static_cast<size_t>(grab->width) * 4);
  return out;
}

// Our own main window or form of that title: its client area, parts included.
QImage CaptureOwnWindow(TMiroBase& m, const QString& title) {
  MainWindow& main = Main(m);
  // The main window is matched first, then forms in id order from 1; a canvas is grabbed so that
  // the child parts appear in the shot.
  if (main.windowTitle() == title) return main.canvas().grab().toImage();
  Parts& parts = PartsOf(m);
  for (int id = 1; id < m.Objects.Count(); ++id) {
    Part* p = parts.Get(id);
    if (p && p->kind == kPartForm && p->widget() && p->widget()->windowTitle() == title)
      return static_cast<FormWindow*>(p->widget())->canvas()->grab().toImage();
  }
  return QImage();
}

QImage CaptureWindow(TMiroBase& m, const std::string& title) {
  if (title == SJ("デスクトップ")) {
    // For the desktop, the X root window is used when X is available, otherwise Qt's primary
    // screen; with no screen the result is a null image.
    if (xwin::Available()) return FromGrab(xwin::Grab(xwin::Root()));
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
  }
  if (QImage own = CaptureOwnWindow(m, ToQString(title)); !own.isNull()) return own;
  // Another program's window, found by its title on the X server.
  const std::string utf8 = SjisToUtf8(title);
  // Only the first top-level window with the same UTF-8 title is used. Events are processed for up
  // to 300 ms in 10 ms steps after activation so it can come forward and repaint; m.Stop ends the
  // wait early.
  for (xwin::Handle w : xwin::TopLevels()) {
    if (xwin::Title(w) != utf8) continue;
    xwin::RequestActivation(w);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until && !m.Stop) {
      m.host.ProcessEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QImage shot = FromGrab(xwin::Grab(w));
    MainWindow& main = Main(m);
    // After the grab, the main window, if visible, is brought back to the front.
    if (main.isVisible()) {
      main.raise();
      main.activateWindow();
    }
    return shot;
  }
  return QImage();
}

void Capture(TMiroBase& m) {
  // SoreInserted is read before the argument is taken, to tell whether the image argument was
  // omitted and the main window should be the target.
  bool omitted = m.SoreInserted;
  std::string title = m.GetArgString();
  DrawTarget t = PopImageArgOrMain(m, omitted);
  QImage shot = AsRgb32(CaptureWindow(m, title));
  // When no window is found, nothing is drawn and no error is raised.
  if (shot.isNull()) return;
  // The target only grows, never shrinks. For example, a 100×50 picture and an 80×120 shot give
  // 100×120, with white fill and the old picture kept at the origin.
  if (shot.width() > t.image->width() || shot.height() > t.image->height()) {
    QImage grown(shot.size().expandedTo(t.image->size()), QImage::Format_RGB32);
    grown.fill(Qt::white);
    QPainter(&grown).drawImage(0, 0, *t.image);
    *t.image = std::move(grown);
  }
  {
    QPainter painter(t.image);
    painter.drawImage(0, 0, shot);
  }
  *t.depth = 24;
  t.Changed();
}

// Each entry holds the command name, its argument pattern, its number, its handler and a
// description.
constexpr CommandDef kCommands[] = {
    {"垂直反転", "?を", 243, FlipV, "Flips an image's picture upside down."},
    {"水平反転", "?を", 244, FlipH, "Mirrors an image's picture left to right."},
    {"右回転", "?を", 245, TurnRight, "Turns an image's picture 90 degrees clockwise; the part takes the new size."},
    {"ネガポジ反転", "?を", 246, Negative, "Inverts every colour byte of an image's picture."},
    {"グレイスケール変換", "?を", 247, Greyscale, "Turns an image's picture into grey levels."},
    {"ソラリゼーション", "?を", 248, Solarise, "Solarises an image's picture (bytes above 127 inverted)."},
    {"明るさ補正", "?を,?度", 249, Brightness, "Adds a number (-255 to 255) to every colour byte of an image's picture."},
    {"ガンマ補正", "?を,?度", 250, Gamma, "Corrects the gamma of an image's picture (0.75 to 3)."},
    {"画像平面回転", "?を,?度", 484, PlaneRotate, "Rotates an image's picture by degrees, inverse-mapped, within its size."},
    {"画像回転", "?を,?度", 252, Rotate, "Rotates an image's picture by degrees, forward-mapped, within its size."},
    {"画像エッジ検出", "?を", 253, Edges, "Detects the edges of an image's picture."},
    {"画像ボカシ", "?を,?度", 254, Blur, "Blurs an image's picture with the radius number div 10."},
    {"画像シャープ", "?を,?度", 255, Sharpen, "Sharpens an image's picture with a strength of 0 to 255."},
    {"画像セピア", "?を,?で", 256, Sepia, "Tones an image's picture with a colour."},
    {"イメージ半透明コピー", "?を,?の,?に,?パーセント", 257, Translucent, "Blends one image onto another at a rectangle with a percentage."},
    {"イメージコピー", "?を,?の,?に", 140, CopyImage, "Draws one image's picture onto another part at a rectangle, resized when it has a size."},
    {"イメージ部分コピー", "?の,?を,?の,?に", 299, CopyPart, "Copies a rectangle of one image into a rectangle of another, stretching as needed."},
    {"文字描画", "?の,?へ,?と", 251, SmoothText, "Writes anti-aliased text on an image at a point in the current text font."},
    {"文字表示", "?の,?へ,?と", 439, PlainText, "Writes text without anti-aliasing on an image at a point in the current text font."},
    {"線描画", "?の,?から,?へ", 258, ImageLine, "Draws a line on an image with the pen."},
    {"四角形描画", "?の,?から,?へ", 259, ImageRectangle, "Draws a rectangle on an image with the pen and brush."},
    {"円形描画", "?の,?から,?へ", 260, ImageEllipse, "Draws an ellipse on an image with the pen and brush."},
    {"角丸四角形描画", "?に,?から,?へ,?の", 506, ImageRoundRect, "Draws a rectangle with rounded corners on an image."},
    {"多角形描画", "?に,?の", 508, ImagePolygon, "Draws a polygon through the points of a text on an image."},
    {"イメージサイズ変更", "?を,?に", 515, ResizeImage, "Resizes an image part's appearance to a width and height."},
    {"画像ビット数変更", "?を,?ビットに", 319, ChangeDepth, "Sets the colour depth of an image's picture (1, 4, 8, 16, 24 or 32 bits)."},
    {"イメージ保存", "?へ,?を", 178, SaveImage, "Saves an image's picture to a file by its extension (BMP, ICO, JPEG, PNG, MAG) or to the clipboard."},
    {"窓キャプチャー", "?へ,?を", 132, Capture, "Copies the client area of a window found by its title, or the desktop, into an image."},
};

}  // namespace

const CommandFamily kImageFamily{"images", kCommands, {}};

}  // namespace miro
