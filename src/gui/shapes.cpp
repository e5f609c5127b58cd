/*
 * Draws lines, boxes, polygons and text onto a DrawTarget's image with the pen, brush, font and
 * colour of the interpreter's drawing state. Each drawing function paints through a QPainter in
 * its own scope and calls Changed only after the painter is gone, when the painting is finished.
 * Text is tab-expanded and split into lines, then converted to QString. DrawSmoothText skips Qt's
 * anti-aliasing and blends each pixel by hand from a mask drawn three times larger.
 */
#include "gui/shapes.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "core/number.h"
#include "core/sjis.h"
#include "gui/draw_state.h"
#include "gui/qt_text.h"
#include "gui/text_lines.h"

namespace miro {
namespace {

// Points may come in either order. From (10,10) to (20,15) gives a width of 9 and a height of 4; a
// one-pixel stroke adds one to each, so the outline covers x 10..19 and y 10..14. Equal or
// adjacent points clamp to zero size.
QRect BoxRect(CoordPoint a, CoordPoint b) {
  int l = std::min(a.x, b.x), r = std::max(a.x, b.x), t = std::min(a.y, b.y), bo = std::max(a.y, b.y);
  return QRect(l, t, std::max(0, r - l - 1), std::max(0, bo - t - 1));
}

int TabWidth(TMiroBase& m) {
  THashNode* w = m.Lookup(SJ("タブ文字の個数"), false);
  // Without the variable the tab width is 8. The result is clamped to 0..1000, and ExpandTabs
  // raises 0 to 1.
  long double n = w ? StrToValue(w->GetValue()) : 8;
  return static_cast<int>(std::clamp<long double>(n, 0, 1000));
}

std::vector<QString> TextLines(TMiroBase& m, const std::string& text) {
  std::vector<QString> lines;
  for (const std::string& line : SplitLines(ExpandTabs(text, TabWidth(m)))) lines.push_back(ToQString(line));
  // Callers always get at least one line.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace

std::string PopCoordText(TMiroBase& m) {
  std::string token = m.PopRawArg();
  // A token that starts with a quote or a backquote is a literal and is evaluated to its text; any
  // other token is returned as written.
  if (!token.empty() && (token[0] == '"' || token[0] == '`')) return m.EvaluateValue(token);
  return token;
}

std::string TrimmedText(const std::string& s) {
  // Trims control bytes and spaces. CP932 lead bytes are 0x81 or above, so characters are never
  // cut.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

void DrawLine(TMiroBase& m, const DrawTarget& t, CoordPoint from, CoordPoint to) {
  {
    QPainter painter(t.image);
    ApplyPen(m, painter);
    painter.drawLine(from.x, from.y, to.x, to.y);
  }
  t.Changed();
}

void DrawBox(TMiroBase& m, const DrawTarget& t, ShapeKind kind, CoordPoint from, CoordPoint to,
             CoordPoint corner) {
  QRect box = BoxRect(from, to);
  {
    QPainter painter(t.image);
    ApplyPen(m, painter);
    switch (kind) {
      case ShapeKind::kRectangle: painter.drawRect(box); break;
      case ShapeKind::kEllipse: painter.drawEllipse(box); break;
      case ShapeKind::kRoundRect:
        // The corner point gives the full size of the corner ellipse, but Qt takes radii: (20,10)
        // gives radii of 10 and 5. The sign is ignored.
        painter.drawRoundedRect(box, std::abs(corner.x) / 2.0, std::abs(corner.y) / 2.0, Qt::AbsoluteSize);
        break;
    }
  }
  t.Changed();
}

void FillBox(TMiroBase& m, const DrawTarget& t, CoordPoint from, CoordPoint to) {
  QRect box = BoxRect(from, to);
  // fillRect fills exactly the rectangle, unlike a stroke, so the box grows by one pixel each way.
  // From (10,10) to (20,15) then fills x 10..19 and y 10..14, the same area DrawBox outlines.
  box.setSize(box.size() + QSize(1, 1));
  {
    QPainter painter(t.image);
    ApplyPen(m, painter);
    painter.fillRect(box, DrawingBrush(m));
  }
  t.Changed();
}

QPolygon PolygonOf(TMiroBase& m, const std::string& lines) {
  QPolygon polygon;
  for (const std::string& line : SplitLines(lines)) {
    // Blank lines are skipped, so a trailing line break adds no point.
    if (TrimmedText(line).empty()) continue;
    CoordPoint p = ReadPointText(m, line);
    polygon << QPoint(p.x, p.y);
  }
  return polygon;
}

void DrawPolygon(TMiroBase& m, const DrawTarget& t, const QPolygon& polygon) {
  {
    QPainter painter(t.image);
    ApplyPen(m, painter);
    // Where the polygon overlaps itself, the areas alternate between filled and unfilled.
    painter.drawPolygon(polygon, Qt::OddEvenFill);
  }
  t.Changed();
}

void DrawPlainText(TMiroBase& m, const DrawTarget& t, CoordPoint at, const std::string& text) {
  QFont font = DrawingFont(m);
  font.setStyleStrategy(QFont::NoAntialias);
  QFontMetrics metrics(font);
  {
    QPainter painter(t.image);
    painter.setFont(font);
    painter.setPen(DrawingTextColor(m));
    int y = at.y;
    for (const QString& line : TextLines(m, text)) {
      // drawText takes the baseline, so the ascent is added to put the top of the line at y.
      painter.drawText(at.x, y + metrics.ascent(), line);
      y += metrics.height();
    }
  }
  t.Changed();
}

void DrawSmoothText(TMiroBase& m, const DrawTarget& t, CoordPoint at, const std::string& text) {
  QFont font = DrawingFont(m);
  QFont big = font;
  // The font is tripled in whichever unit it is sized, points or pixels.
  if (font.pointSizeF() > 0) big.setPointSizeF(font.pointSizeF() * 3);
  else big.setPixelSize(font.pixelSize() * 3);
  big.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font), bigMetrics(big);
  const QColor colour = DrawingTextColor(m);
  // The ink is stored in blue, green, red order to match back below.
  const int ink[3] = {colour.blue(), colour.green(), colour.red()};
  QImage& target = *t.image;
  int y = at.y;
  for (const QString& line : TextLines(m, text)) {
    // The box of the line plus a margin, in target pixels, and its mask.
    const int w = std::max(bigMetrics.horizontalAdvance(line), 3 * metrics.horizontalAdvance(line)) / 3 + 2;
    const int h = std::max(bigMetrics.height(), 3 * metrics.height()) / 3 + 2;
    QImage mask(w * 3, h * 3, QImage::Format_RGB32);
    mask.fill(Qt::black);
    {
      QPainter painter(&mask);
      painter.setFont(big);
      painter.setPen(Qt::white);
      painter.drawText(0, bigMetrics.ascent(), line);
    }
    for (int j = 0; j < h; ++j) {
      const int ty = y + j;
      // Pixels outside the target are clipped.
      if (ty < 0 || ty >= target.height()) continue;
      QRgb* row = reinterpret_cast<QRgb*>(target.scanLine(ty));
      for (int i = 0; i < w; ++i) {
        const int tx = at.x + i;
        if (tx < 0 || tx >= target.width()) continue;
        int sum = 0;
        // The mask is white on black, so the red channel of each of the 3x3 samples is its
        // coverage, 0..255.
        for (int dy = 0; dy < 3; ++dy) {
          const QRgb* mrow = reinterpret_cast<const QRgb*>(mask.constScanLine(3 * j + dy));
          for (int dx = 0; dx < 3; ++dx) sum += qRed(mrow[3 * i + dx]);
        }
        const int coverage = sum / 9;
        // Uncovered pixels keep their colour, which leaves the background transparent.
        if (coverage == 0) continue;
        const int back[3] = {qBlue(row[tx]), qGreen(row[tx]), qRed(row[tx])};
        int v[3];
        // Linear blend: over a background of 255, with ink 0 and coverage 128, the result is
        // 255*128/256 = 127.
        for (int k = 0; k < 3; ++k) v[k] = (back[k] * (256 - coverage) + ink[k] * coverage) / 256;
        row[tx] = qRgb(v[2], v[1], v[0]);
      }
    }
    // Lines step by the normal font's height, as in DrawPlainText.
    y += metrics.height();
  }
  t.Changed();
}

}  // namespace miro
