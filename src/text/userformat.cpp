/*
 * Formats one value through a printf-style pattern without the C library. FormatValue walks the
 * pattern, copying plain text and turning each "%" into a Directive through ReadDirective; Convert
 * then picks text, integer or real output by the type letter. Reals go through Decimal, a run of
 * significant digits with a decimal exponent, which RoundTo rounds and FixedDigits, Exponent and
 * General lay out. Every failure returns an empty optional, and FormatValue passes it straight
 * back: a bad directive, an integer out of range or an over-long result.
 */
#include "text/userformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/number.h"
#include "core/sjis.h"
#include "text/strlib.h"

namespace miro {
namespace {

constexpr int kMaxDigits = 18;        // significant digits of a real
constexpr int kDefaultGeneral = 15;   // e and g without a precision
constexpr int kDefaultFixed = 2;      // f and n without a precision
constexpr int kDefaultMoney = 0;      // m: whole yen
constexpr int kExponentDigits = 3;    // at least, in e and g
constexpr std::string_view kCurrency = "\\";  // the yen sign of Shift_JIS

// Filled in by ReadDirective from one "%". Width and precision are already bounded by the text
// limit. The type is upper-cased, so "%d" and "%D" behave the same.
struct Directive {
  bool left = false;
  size_t width = 0;
  int precision = -1;  // none
  char type = 0;       // upper case
};

// A real as decimal digits: value = 0.digits * 10^exponent; no digits is 0.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// to_chars with 17 places after the point gives 18 significant digits as "d.ddd...e+XX". The point
// is dropped and the exponent raised by one to fit the 0.digits form, so 1234.5 gives digits
// "123450000000000000" and exponent 4. Zero returns no digits but keeps its sign bit.
Decimal ToDecimal(long double v) {
  Decimal d;
  d.negative = std::signbit(v);
  if (v == 0) return d;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, kMaxDigits - 1);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = sci.find('e');
  d.digits = std::string(1, sci[0]) + std::string(sci.substr(2, e - 2));
  // from_chars does not accept a leading '+', so it is skipped when present.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), d.exponent);
  ++d.exponent;
  return d;
}

void StripZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// Keeps `keep` leading digits, rounding half away from zero.
void RoundTo(Decimal& d, int keep) {
  // Only the first dropped digit decides rounding. Keeping 3 of "9995" rounds up and carries
  // through to "000"; then a '1' is inserted and the exponent raised, so 0.9995 becomes 1. A
  // negative keep means every digit lies below the last kept place, and the value becomes 0.
  if (keep >= static_cast<int>(d.digits.size())) return StripZeros(d);
  if (keep < 0) return d.digits.clear();
  bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  for (int i = keep - 1; up && i >= 0; --i) {
    char& c = d.digits[static_cast<size_t>(i)];
    if (c == '9') c = '0'; else ++c, up = false;
  }
  if (up) d.digits.insert(d.digits.begin(), '1'), ++d.exponent;
  StripZeros(d);
}

// Positions outside the digits read as '0'. This supplies leading zeros for negative positions and
// trailing zeros past the last digit.
char DigitAt(const Decimal& d, int position) {  // 0 is the first digit
  return position >= 0 && position < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(position)] : '0';
}

// A value rounded to nothing prints no minus, so -0.001 under "%.2f" gives "0.00".
std::string Sign(const Decimal& d) { return d.negative && !d.digits.empty() ? "-" : ""; }

// Commas go in from the right every three digits, so "1234567" becomes "1,234,567".
std::string Grouped(std::string digits) {
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return digits;
}

// The exponent has at least three digits. With plus set it always shows '+', so 20 gives "E+020";
// without it, "E020".
std::string ExponentText(int exponent, bool plus) {
  std::string digits = std::to_string(std::abs(exponent));
  if (digits.size() < static_cast<size_t>(kExponentDigits)) digits.insert(0, kExponentDigits - digits.size(), '0');
  return std::string("E") + (exponent < 0 ? "-" : plus ? "+" : "") + digits;
}

// The digits of the unsigned number as "ddd.ddd" with `decimals` places.
std::string FixedDigits(const Decimal& d, int decimals, bool grouped) {
  // The whole part takes the first exponent digits, or "0" when the exponent is zero or below. The
  // places continue from position exponent. For 0.05 (digits "5", exponent -1) with two places,
  // positions -1 and 0 are read, giving "0.05".
  std::string whole;
  for (int i = 0; i < d.exponent; ++i) whole += DigitAt(d, i);
  if (whole.empty()) whole = "0";
  if (grouped) whole = Grouped(whole);
  if (decimals <= 0) return whole;
  whole += '.';
  for (int i = 0; i < decimals; ++i) whole += DigitAt(d, d.exponent + i);
  return whole;
}

// Precision counts significant digits, with one before the point. 1234.5 at precision 3 rounds to
// "123" with exponent 4 and prints "1.23E+003". Zero prints zeros with exponent 0.
std::string Exponent(long double v, int precision) {
  Decimal d = ToDecimal(v);
  RoundTo(d, precision);
  std::string out = Sign(d);
  out += DigitAt(d, 0);
  if (precision > 1) out += '.';
  for (int i = 1; i < precision; ++i) out += DigitAt(d, i);
  return out + ExponentText(d.digits.empty() ? 0 : d.exponent - 1, true);
}

// Fixed layout is used when the exponent lies between -4 and the precision, with as many places as
// digits remain after stripping. Otherwise the output is one digit, a point only if more digits
// follow, and an exponent with no '+'. 0.00001 prints "0.00001" and 0.000001 prints "1E-006".
std::string General(long double v, int precision) {
  Decimal d = ToDecimal(v);
  RoundTo(d, precision);
  if (d.digits.empty()) return "0";
  int places = static_cast<int>(d.digits.size()) - d.exponent;
  if (d.exponent <= precision && d.exponent >= -4) return Sign(d) + FixedDigits(d, places, false);
  std::string out = Sign(d);
  out += d.digits[0];
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  return out + ExponentText(d.exponent - 1, false);
}

// Fixed notation, grouped for n and m; too large a number for 18 digits
// is written in the general form.
std::string Fixed(long double v, int decimals, bool grouped) {
  Decimal d = ToDecimal(v);
  // More than 18 whole digits exceed what ToDecimal produces, so such values fall back to the
  // general form at 18 digits.
  if (d.exponent > kMaxDigits) return General(v, kMaxDigits);
  // Rounding keeps all whole digits plus the wanted places. For 0.006 with two places, 0 digits
  // are kept; the dropped '6' rounds up to "1" at exponent -1, and "0.01" is printed.
  RoundTo(d, d.exponent + decimals);
  return Sign(d) + FixedDigits(d, decimals, grouped);
}

std::string Money(long double v, int decimals) {
  std::string amount = Fixed(v, decimals, true);
  // The minus goes before the currency sign: -1234 gives "-", then the sign, then "1,234".
  if (!amount.empty() && amount[0] == '-') return "-" + std::string(kCurrency) + amount.substr(1);
  return std::string(kCurrency) + amount;
}

std::optional<std::string> Real(const Directive& dir, long double v) {
  // NaN and infinities are written as words whatever the type; width still applies to them.
  if (std::isnan(v)) return std::string("NAN");
  if (std::isinf(v)) return std::string(v < 0 ? "-INF" : "INF");
  int p = dir.precision;
  switch (dir.type) {
    // e and g need at least one significant digit, so a precision of 0 becomes 1. Every type is
    // capped at 18. Only 'M' reaches the default branch, because Convert sends no other type here.
    case 'E': return Exponent(v, p < 0 ? kDefaultGeneral : std::clamp(p, 1, kMaxDigits));
    case 'G': return General(v, p < 0 ? kDefaultGeneral : std::clamp(p, 1, kMaxDigits));
    case 'F': return Fixed(v, p < 0 ? kDefaultFixed : std::min(p, kMaxDigits), false);
    case 'N': return Fixed(v, p < 0 ? kDefaultFixed : std::min(p, kMaxDigits), true);
    default: return Money(v, p < 0 ? kDefaultMoney : std::min(p, kMaxDigits));
  }
}

// For integers, precision is a minimum digit count: "42" at precision 5 gives "00042". The default
// of -1 pads nothing.
std::string ZeroPadded(std::string digits, int precision) {
  if (precision > static_cast<int>(digits.size())) digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
  return digits;
}

std::optional<std::string> Integer(const Directive& dir, long double v) {
  // The value is truncated first and refused when outside the int64 range, so 1e19 yields nothing
  // rather than a wrapped number.
  v = std::trunc(v);
  if (!(v >= -9223372036854775808.0L && v < 9223372036854775808.0L)) return std::nullopt;
  auto n = static_cast<int64_t>(v);
  auto bits = static_cast<uint64_t>(n);
  char buf[24];
  // Hex shows the two's-complement bits, so -1 gives "FFFFFFFFFFFFFFFF". to_chars writes
  // lower-case letters, which are raised here.
  if (dir.type == 'X') {
    auto r = std::to_chars(buf, buf + sizeof buf, bits, 16);
    std::string hex(buf, r.ptr);
    for (char& c : hex) c = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    return ZeroPadded(hex, dir.precision);
  }
  // u prints the raw bits, so -1 gives 18446744073709551615. d takes the magnitude in unsigned
  // arithmetic, so INT64_MIN negates without overflow, and adds the minus afterwards.
  uint64_t magnitude = dir.type == 'U' || n >= 0 ? bits : 0 - bits;
  auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
  std::string digits = ZeroPadded(std::string(buf, r.ptr), dir.precision);
  return dir.type == 'D' && n < 0 ? "-" + digits : digits;
}

// At most `count` whole characters of the text.
std::string FirstChars(std::string_view text, int count) {
  // For s, precision counts characters, not bytes. CharLen steps over a double-byte character
  // whole, so no character is split.
  if (count < 0) return std::string(text);
  const char* p = text.data();
  const char* end = p + text.size();
  for (; p < end && count > 0; --count) p += CharLen(p, end);
  return std::string(text.data(), p);
}

std::optional<std::string> Convert(const Directive& dir, std::string_view value) {
  switch (dir.type) {
    case 'S': return FirstChars(value, dir.precision);
    case 'D': case 'U': case 'X': return Integer(dir, StrToValue(value));
    case 'E': case 'F': case 'G': case 'N': case 'M': return Real(dir, StrToValue(value));
    default: return std::nullopt;
  }
}

// Digits at p, within the size limit; nothing when there are none.
std::optional<size_t> ReadNumber(const char*& p, const char* end) {
  // The value saturates at one past the text limit. A long digit run therefore cannot wrap, and
  // the caller's bound check still rejects it.
  if (p == end || *p < '0' || *p > '9') return std::nullopt;
  size_t n = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + static_cast<size_t>(*p - '0');
    if (n > strlib::kMaxTextBytes) n = strlib::kMaxTextBytes + 1;
  }
  return n;
}

// The directive behind a "%": index, flag, width, precision and type.
std::optional<Directive> ReadDirective(const char*& p, const char* end, int& nextArgument) {
  Directive dir;
  const char* start = p;
  std::optional<size_t> number = ReadNumber(p, end);
  int argument = nextArgument;
  // Digits followed by ':' are an index. Otherwise p is rewound, so the same digits are read again
  // as the width.
  if (number && p < end && *p == ':') {
    if (*number != 0) return std::nullopt;  // there is only the one value
    argument = 0;
    ++p;
  } else {
    p = start;
  }
  if (p < end && *p == '-') dir.left = true, ++p;
  if (auto w = ReadNumber(p, end)) dir.width = *w;
  if (p < end && *p == '.') {
    ++p;
    // A point with no digits after it means precision 0.
    dir.precision = static_cast<int>(ReadNumber(p, end).value_or(0));
  }
  // A pattern that ends after the flags, width or precision has no type letter and is refused.
  if (p == end || dir.width > strlib::kMaxTextBytes || static_cast<size_t>(dir.precision + 1) > strlib::kMaxTextBytes)
    return std::nullopt;
  char type = *p++;
  dir.type = static_cast<char>(type >= 'a' && type <= 'z' ? type - 'a' + 'A' : type);
  // Without an index, the directive takes nextArgument, which is 1 after the first directive. So
  // "%d %d" fails at the second directive, while "%d %0:d" succeeds.
  if (argument != 0) return std::nullopt;
  nextArgument = argument + 1;
  return dir;
}

}  // namespace

std::optional<std::string> FormatValue(std::string_view pattern, std::string_view value) {
  std::string out;
  const char* p = pattern.data();
  const char* end = p + pattern.size();
  int nextArgument = 0;
  while (p < end) {
    if (*p != '%') {
      int len = CharLen(p, end);
      out.append(p, static_cast<size_t>(len));
      p += len;
      continue;
    }
    ++p;
    if (p < end && *p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::optional<Directive> dir = ReadDirective(p, end, nextArgument);
    if (!dir) return std::nullopt;
    std::optional<std::string> text = Convert(*dir, value);
    if (!text) return std::nullopt;
    // Width counts bytes of the converted text, so a double-byte character counts as two. Padding
    // is spaces, placed before the text unless '-' was given.
    size_t pad = dir->width > text->size() ? dir->width - text->size() : 0;
    // The total length is checked before anything is appended, so an over-long result fails
    // instead of being cut short.
    if (out.size() + text->size() + pad > strlib::kMaxTextBytes) return std::nullopt;
    if (!dir->left) out.append(pad, ' ');
    out += *text;
    if (dir->left) out.append(pad, ' ');
  }
  return out;
}

}  // namespace miro
