// Coordinate texts: "(x,y)" points and "(x1,y1,x2,y2)" rectangles that
// commands take for cells, positions and areas. A text that names a
// variable stands for its value; backquotes around it are dropped; a text
// that is one parenthesis (nothing but spaces behind the closing one) is
// read inside; the values are split at top-level commas, each computed as
// an expression and rounded to an integer.
#pragma once
#include <string>
#include <utility>

#include "core/interp.h"

namespace miro {

// Exactly two values, else the error "座標の指定エラー".
std::pair<int, int> ParsePoint(TMiroBase& m, const std::string& text);

}  // namespace miro
