// Shapes and text on a picture, drawn with the pen, brush and font of the
// drawing state (draw_state.h), as the main-window and image commands
// share them. Boxes run from the first point up to, not including, the
// second, as the classic graphics interface draws them.
#pragma once
#include <QPolygon>
#include <string>

#include "core/coords.h"
#include "gui/draw_target.h"

namespace miro {

enum class ShapeKind { kRectangle, kEllipse, kRoundRect };

// A coordinate argument as written (a literal's text, or the token for
// ReadPointText / ReadRectText to take a variable or property for).
std::string PopCoordText(TMiroBase& m);
std::string TrimmedText(const std::string& text);

void DrawLine(TMiroBase& m, const DrawTarget& t, CoordPoint from, CoordPoint to);
// Outlined with the pen and filled with the brush; the corner point gives
// the corner ellipse's width and height of a rounded rectangle.
void DrawBox(TMiroBase& m, const DrawTarget& t, ShapeKind kind, CoordPoint from, CoordPoint to,
             CoordPoint corner);
// Filled with the brush only.
void FillBox(TMiroBase& m, const DrawTarget& t, CoordPoint from, CoordPoint to);
// One point text per line.
QPolygon PolygonOf(TMiroBase& m, const std::string& lines);
void DrawPolygon(TMiroBase& m, const DrawTarget& t, const QPolygon& polygon);

// Text at a point in the current text font and colour, transparent
// background, tabs expanded and one line under the other at the height of
// "あ". Plain text has no anti-aliasing; smooth text is blended by the
// coverage of a mask drawn at three times the size (3x3 samples a pixel).
void DrawPlainText(TMiroBase& m, const DrawTarget& t, CoordPoint at, const std::string& text);
void DrawSmoothText(TMiroBase& m, const DrawTarget& t, CoordPoint at, const std::string& text);

}  // namespace miro
