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

// Every reader of numbers takes the same form: digits with an optional
// fraction, then an exponent ("E" or "e", a sign, digits) after a fraction,
// or after whole digits only when the number it gives is at least 1E15 or
// below 1E-5 (the forms the formatter writes), so that every number written
// reads back while "1e3" still reads 1.
// The length of the number at the start of s (no sign); 0 when none.
size_t NumberPrefixLength(std::string_view s);
// The length of the exponent that follows a mantissa, by that rule; 0 when
// it is not read.
size_t NumberExponentLength(std::string_view mantissa, std::string_view rest);

// 15 significant digits: fixed notation without trailing zeros, or "1E20",
// "1.5E-7" when the number has more than 15 integer digits or is below 1E-5.
std::string FormatNumber(long double value);

// A whole text read strictly as an integer ("12", " -3 ", "$FF"); nothing else.
std::optional<int64_t> StrictInteger(std::string_view text);
// A whole text read strictly as a decimal real; nothing else.
std::optional<long double> StrictReal(std::string_view text);

}  // namespace miro
