/*
 * Builds the drawing pen, brush and text font from interpreter variables and the style numbers in
 * the parts state. Each call reads them again, so a changed variable takes effect at the next
 * drawing command. Style names become numbers, and numbers become Qt styles, in separate steps.
 * ApplyPen and ApplyFont push the results into a painter or into the main window.
 */
#include "gui/draw_state.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/number.h"
#include "core/sjis.h"
#include "gui/parts.h"
#include "gui/qt_host.h"

namespace miro {
namespace {

std::string Variable(TMiroBase& m, const std::string& name, const char* fallback) {
  // When Lookup finds no node, the given default text is used.
  THashNode* w = m.Lookup(name, false);
  return w ? w->GetValue() : std::string(fallback);
}

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

int IndexIn(const std::string& text, const std::vector<std::string>& names) {
  // The text is trimmed before comparison; an unknown or empty name gives 0, the first entry,
  // which is solid for both pens and brushes.
  auto it = std::find(names.begin(), names.end(), Trimmed(text));
  return it == names.end() ? 0 : static_cast<int>(it - names.begin());
}

std::vector<std::string> Names(std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  // The UTF-8 literals are converted to CP932 so they compare with the interpreter's text.
  for (const char* n : utf8) out.push_back(Utf8ToSjis(n));
  return out;
}

}  // namespace

int PenStyleNumber(const std::string& text) {
  // Built once, on first use.
  static const std::vector<std::string> kNames = Names({"実線", "破線", "点線", "点破線", "点々破線", "透明"});
  return IndexIn(text, kNames);
}

int BrushStyleNumber(const std::string& text) {
  static const std::vector<std::string> kNames =
      Names({"べた", "透明", "横線", "縦線", "左斜め線", "右斜め線", "十字線", "斜め十字線"});
  return IndexIn(text, kNames);
}

Qt::PenStyle PenStyleOf(int n) {
  static const Qt::PenStyle kStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                         Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
  // Numbers outside 0..5 fall back to a solid line.
  return n >= 0 && n < 6 ? kStyles[n] : Qt::SolidLine;
}

Qt::BrushStyle BrushStyleOf(int n) {
  static const Qt::BrushStyle kStyles[] = {Qt::SolidPattern, Qt::NoBrush,     Qt::HorPattern,
                                           Qt::VerPattern,   Qt::BDiagPattern, Qt::FDiagPattern,
                                           Qt::CrossPattern, Qt::DiagCrossPattern};
  // Numbers outside 0..7 fall back to a solid fill.
  return n >= 0 && n < 8 ? kStyles[n] : Qt::SolidPattern;
}

QColor DrawingPenColor(TMiroBase& m) { return ColorFromValue(Variable(m, SJ("ペン色"), "0")); }

int DrawingPenWidth(TMiroBase& m) {
  // "2" applies when ペン太さ does not exist. Text that StrictInteger rejects gives width 1, and
  // readable values are clamped to 0..10000, so -3 gives 0.
  auto n = StrictInteger(Trimmed(Variable(m, SJ("ペン太さ"), "2")));
  if (!n) return 1;
  return static_cast<int>(std::clamp<int64_t>(*n, 0, 10000));
}

QPen DrawingPen(TMiroBase& m) {
  QPen pen(DrawingPenColor(m), DrawingPenWidth(m), PenStyleOf(PartsOf(m).penStyle));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

QBrush DrawingBrush(TMiroBase& m) {
  return QBrush(ColorFromValue(Variable(m, SJ("塗り色"), "0")), BrushStyleOf(PartsOf(m).brushStyle));
}

QFont DrawingFont(TMiroBase& m) { return PartsOf(m).CurrentFont(); }

QColor DrawingTextColor(TMiroBase& m) { return PartsOf(m).CurrentColor(); }

void ApplyPen(TMiroBase& m, QPainter& painter) {
  // Every call resets antialiasing and composition, so a reused painter draws like the other
  // drawing commands.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setPen(DrawingPen(m));
  painter.setBrush(DrawingBrush(m));
  // Hatched brushes leave the background as it is.
  painter.setBackgroundMode(Qt::TransparentMode);
}

void ApplyFont(TMiroBase& m) {
  // The static_cast requires the host to be a QtHost.
  MainWindow& w = static_cast<QtHost&>(m.host).mainWindow();
  w.textFont = DrawingFont(m);
  w.textColor = DrawingTextColor(m);
}

}  // namespace miro
