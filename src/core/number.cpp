/*
 * Reads texts as numbers and writes numbers as texts without the C locale. StrToValue leniently
 * takes the leading number of any text, while StrictInteger and StrictReal accept only a whole
 * text that is a number, and FormatNumber writes 15 significant digits. Every reader measures its
 * number with NumberPrefixLength, which also decides whether an exponent is read, and converts it
 * with ParseDecimal, which tries an exact fast path before std::from_chars. The exponent rule
 * follows the point where FormatNumber switches to E notation, so whatever FormatNumber writes
 * reads back.
 */
#include "core/number.h"

#include <charconv>
#include <cmath>

#include "core/prepare.h"

namespace miro {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for any character that is not a hexadecimal digit, which ReadHex takes as a reason to
// reject the whole text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only spaces and tabs are trimmed here, unlike TrimControls, so a strict reader refuses a text
// with a line break in it.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Blanks and control characters at both ends.
std::string_view TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// At most 16 digits, so the value always fits in 64 bits without wrapping; "$" alone or 17 digits
// gives nothing.
std::optional<uint64_t> ReadHex(std::string_view digits) {
  if (digits.empty() || digits.size() > 16) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + d;
  }
  return v;
}

// Digits with an optional fraction and no exponent, at most 19 digits in all:
// the mantissa is exact in a long double and so is 10^k for k <= 27, so one
// division gives the correctly rounded value, as strtold would.
bool FastDecimal(std::string_view s, long double& out) {
  // Indexed by the number of fraction digits, which the 19-digit limit keeps within the table.
  static constexpr long double kPow10[] = {
      1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
      1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L};
  uint64_t mantissa = 0;
  int digits = 0, fraction = -1;
  for (char c : s) {
    if (c == '.') {
      if (fraction >= 0) return false;
      fraction = 0;
      continue;
    }
    // Letters, signs, exponents and a 20th digit all send the text to the from_chars path instead.
    if (!IsDigit(c) || ++digits > 19) return false;
    mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
    if (fraction >= 0) ++fraction;
  }
  long double m = static_cast<long double>(mantissa);
  // "12.5" gives mantissa 125 and fraction 1, so 125 / 10 = 12.5; with "12." the fraction is 0 and
  // nothing is divided.
  out = fraction > 0 ? m / kPow10[fraction] : m;
  return true;
}

// Converts an unsigned decimal, with or without an exponent, that the callers have already
// measured as a number.
long double ParseDecimal(std::string_view s) {
  long double v = 0;
  if (FastDecimal(s, v)) return v;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: an infinity or zero of the right sign.
    bool tiny = s.find_first_of("eE") != std::string_view::npos &&
                s[s.find_first_of("eE") + 1] == '-';
    // The text carries no sign here, so overflow is always +infinity; callers negate afterwards.
    return tiny ? 0.0L : HUGE_VALL;
  }
  return v;
}

// Digits with an optional "." and digits: the mantissa of a number. Its
// length; 0 when it holds no digit.
size_t MantissaLength(std::string_view s) {
  // "12.5x" gives 4, ".5" gives 2, "12." gives 3, and "." or "x" give 0.
  size_t i = 0, n = s.size(), digits = 0;
  while (i < n && IsDigit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    size_t j = i + 1;
    while (j < n && IsDigit(s[j])) ++j, ++digits;
    if (digits == 0) return 0;
    i = j;
  }
  return digits == 0 ? 0 : i;
}

}  // namespace

// The exponent needs at least one digit after an optional sign. After a fraction it is always
// read. After whole digits only, the value is computed first: "1" with "e3" gives 1000, so 0 is
// returned and "1e3" reads 1, while "1" with "E20" gives 1e20 and all 3 characters are read.
size_t NumberExponentLength(std::string_view mantissa, std::string_view rest) {
  if (rest.size() < 2 || (rest[0] != 'E' && rest[0] != 'e')) return 0;
  size_t i = rest[1] == '+' || rest[1] == '-' ? 2 : 1;
  size_t start = i;
  while (i < rest.size() && IsDigit(rest[i])) ++i;
  if (i == start) return 0;
  if (mantissa.find('.') != std::string_view::npos) return i;
  std::string whole(mantissa);
  whole.append(rest.substr(0, i));
  long double v = ParseDecimal(whole);
  return v >= 1e15L || v < 1e-5L ? i : 0;
}

// The mantissa without any sign, plus an exponent where the rule allows one.
size_t NumberPrefixLength(std::string_view s) {
  size_t len = MantissaLength(s);
  if (len == 0) return 0;
  return len + NumberExponentLength(s.substr(0, len), s.substr(len));
}


// Only the first 254 bytes count. Conversion to half width and removal of commas happen only when
// a byte at or above 0x80 or a comma is present, so "1,234" reads 1234. An invalid "$" number
// reads 0. After an optional sign the longest number prefix is read, so "-12abc" gives -12 and
// "abc" gives 0.
long double StrToValue(std::string_view text) {
  text = TrimControls(text);
  if (text.empty()) return 0;
  if (text.size() > 254) text = text.substr(0, 254);
  bool plain = true;
  for (unsigned char c : text)
    if (c >= 0x80 || c == ',') { plain = false; break; }
  std::string converted;
  if (!plain) {
    converted = ToHalfWidthAscii(text);
    std::erase(converted, ',');
    text = TrimSpaces(converted);
  }
  if (text.empty()) return 0;
  if (text[0] == '$') {
    auto v = ReadHex(text.substr(1));
    return v ? static_cast<long double>(*v) : 0;
  }
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  size_t len = NumberPrefixLength(text);
  if (len == 0) return 0;
  long double v = ParseDecimal(text.substr(0, len));
  return negative ? -v : v;
}

// Whole values below 1E15 in magnitude are written exactly through int64. Any other value goes
// through scientific notation with 14 fraction digits, giving 15 significant digits, and then
// loses its trailing zeros. For example 1.5e-7 becomes digits "15" with exponent -7 and is written
// "1.5E-7", and 0.00125 has exponent -3 and is written "0." then "00" then "125".
std::string FormatNumber(long double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  if (value > -1e15L && value < 1e15L && value == truncl(value)) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value));
    return std::string(buf, r.ptr);
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string_view sci(buf, r.ptr - buf);
  bool negative = sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  size_t e = sci.find('e');
  std::string digits;
  digits += sci[0];
  digits.append(sci.substr(2, e - 2));
  int exponent = 0;
  // The plus sign is stepped over because from_chars does not accept a leading "+".
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  // 123.45 has exponent 2, so its first 3 digits form the integer part; a rounded value such as
  // 120000000000000.4 keeps digits "12" and is padded with zeros to 15 integer digits.
  size_t intLen = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= intLen) {
    out += digits;
    out.append(intLen - digits.size(), '0');
  } else {
    out.append(digits, 0, intLen);
    out += '.';
    out.append(digits, intLen);
  }
  return out;
}

// A sign may come before "$", so "-$FF" gives -255. Decimal integers have at most 18 digits, which
// keeps them inside int64, and "12.0" is refused.
std::optional<int64_t> StrictInteger(std::string_view text) {
  text = TrimSpaces(text);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (!text.empty() && text[0] == '$') {
    auto v = ReadHex(text.substr(1));
    if (!v) return std::nullopt;
    int64_t s = static_cast<int64_t>(*v);
    return negative ? -s : s;
  }
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

// The integer forms are tried first, so "$FF" reads 255 and a sign is read only once. The rest
// must be exactly one number: "1.0e3" gives 1000, but "1e3" measures only 1 of 3 characters and is
// refused.
std::optional<long double> StrictReal(std::string_view text) {
  text = TrimSpaces(text);
  if (text.empty()) return std::nullopt;
  if (auto i = StrictInteger(text)) return static_cast<long double>(*i);
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (NumberPrefixLength(text) != text.size()) return std::nullopt;
  long double v = ParseDecimal(text);
  return negative ? -v : v;
}

}  // namespace miro
