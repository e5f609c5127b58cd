// Coordinate texts of commands that take a point or a rectangle: "(x,y)" or
// "(x1,y1,x2,y2)", each value an expression; a variable's name stands for
// its value and part + "の" + property for the property's value.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/interp.h"

namespace miro {

// The values of a coordinate text, each rounded to an integer; nothing when
// a value is no expression.
std::optional<std::vector<int>> CoordinateValues(TMiroBase& m, const std::string& text,
                                                 int depth = 0);
// A point: exactly two values.
std::optional<std::pair<int, int>> ParsePoint(TMiroBase& m, const std::string& text);

}  // namespace miro
