// One value formatted with a program's printf-style pattern. The pattern is
// read by our own code, never handed to the C library:
//   "%" [index ":"] ["-"] [width] ["." precision] type
// with the types d (decimal), u (unsigned), x (hexadecimal), e (exponent),
// f (fixed), g (general), n (fixed with thousands separators), m (money),
// s (text), and "%%" for a percent sign. The one value is argument 0.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace miro {

// Each directive takes the value in its own kind: d, u and x its numeric
// reading truncated toward zero to 64 bits; e, f, g, n and m its numeric
// reading; s the text. Nothing when a directive is malformed, names
// another argument, or the value does not fit it.
std::optional<std::string> FormatValue(std::string_view pattern, std::string_view value);

}  // namespace miro
