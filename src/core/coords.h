// Coordinate texts: the point "(x,y)" and rectangle "(x1,y1,x2,y2)" texts
// that commands taking a position or an area accept.
//
// A text that names a variable stands for its value, and part + "の" +
// property for that property's value. A point text wrapped in backquotes
// loses them. When the text starts with "(" and only blanks follow the
// matching ")", the inside is read. The values are split at commas outside
// parentheses and quotes, each evaluated as an expression and rounded to an
// integer (halves to even). Texts are CP932.
#pragma once
#include <string>
#include <utility>

#include "core/interp.h"

namespace miro {

struct CoordPoint {
  int x = 0, y = 0;
};
struct CoordRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Exactly two values, else "座標の指定エラー".
CoordPoint ReadPointText(TMiroBase& m, std::string text);
// The same point as a pair (x, y).
std::pair<int, int> ParsePoint(TMiroBase& m, const std::string& text);

// Up to four values (left, top, right, bottom; missing ones 0); more fail
// with "座標の指定エラー。引数が多すぎます。" and the values in quotes.
CoordRect ReadRectText(TMiroBase& m, std::string text);

}  // namespace miro
