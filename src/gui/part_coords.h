// Coordinate texts of parts: "(x,y)" or "(x1,y1,x2,y2)", each value an
// expression; a variable's name stands for its value, part + "の" +
// property for the property's value, and one expression whose value is a
// coordinate text (part の サイズ) for that text. Unlike core/coords.h
// (points of commands, which fail with "座標の指定エラー") these give
// nothing on failure, so that each part property raises its own message.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/interp.h"

namespace miro {

// The values of a coordinate text, each rounded to an integer; nothing when
// a value is no expression.
std::optional<std::vector<int>> PartCoordinates(TMiroBase& m, const std::string& text,
                                                 int depth = 0);
// A point: exactly two values.
std::optional<std::pair<int, int>> PartPoint(TMiroBase& m, const std::string& text);

}  // namespace miro
