// Reading texts as numbers and writing numbers as texts, independent of the
// C locale.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace miro {

// The numeric reading of any text: trimmed, full width to half width, commas
// removed, "$" hexadecimal, else the longest decimal prefix; no digits is 0.
long double StrToValue(std::string_view text);

// 15 significant digits: fixed notation without trailing zeros, or "1E20",
// "1.5E-7" when the number has more than 15 integer digits or is below 1E-5.
std::string FormatNumber(long double value);

// A whole text read strictly as an integer ("12", " -3 ", "$FF"); nothing else.
std::optional<int64_t> StrictInteger(std::string_view text);
// A whole text read strictly as a decimal real; nothing else.
std::optional<long double> StrictReal(std::string_view text);

}  // namespace miro
