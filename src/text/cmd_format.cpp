// Padding and formatting: right alignment, zero fill, currency, line
// wrapping and the hexadecimal dump.
#include <cmath>

#include "core/number.h"
#include "core/sjis.h"
#include "text/families.h"
#include "text/strcmd.h"
#include "text/strlib.h"

namespace miro {
namespace {

using namespace strcmd;

// Padding to a width above the size limit is refused, never allocated.
void Pad(TMiroBase& m, char fill) {
  // The width is the last parameter, so it is popped before the text.
  int64_t width = GetArgCount(m);
  std::string text = m.GetArgString();
  // The size limit is checked only when padding would actually be needed, so a huge width on a
  // longer text is not an error.
  if (width > static_cast<int64_t>(text.size()) &&
      static_cast<uint64_t>(width) > strlib::kMaxTextBytes)
    ArgumentError(m);
  // A width of 0 or less becomes target 0.
  size_t target = width > 0 ? static_cast<size_t>(width) : 0;
  // SetKeepingTag stores the padded text while keeping the result's type tag.
  SetKeepingTag(m, strlib::PadLeft(text, target, fill));
}

void AlignRight(TMiroBase& m) { Pad(m, ' '); }
void ZeroFill(TMiroBase& m) { Pad(m, '0'); }

// Digits of a non-negative whole number with a "," every three digits.
std::string GroupThousands(const std::string& digits) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits at or after it. For
    // example, "1234567" has size 7, so commas go before i = 1 and i = 4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The amount as the currency type holds it (whole ten-thousandths), then
// written with "#,##0.00" or "#,##0", rounding half away from zero.
std::string Currency(long double value, bool decimals) {
  // This is the largest signed 64-bit value divided by 10000, the range of whole ten-thousandths.
  constexpr long double kMaxCurrency = 922337203685477.5807L;
  // The negated comparison also rejects NaN, since any comparison with NaN is false.
  if (!(std::fabs(value) <= kMaxCurrency)) RangeError();
  // For example, 12.345 becomes 123450 ten-thousandths; the sign is handled separately at the end.
  auto units = static_cast<uint64_t>(std::nearbyint(std::fabs(value) * 10000));
  // Adding half a step before dividing rounds half up on the magnitude. For example, (123450 + 50)
  // / 100 = 1235, shown as 12.35, and without decimals (123450 + 5000) / 10000 = 13.
  uint64_t shown = decimals ? (units + 50) / 100 : (units + 5000) / 10000;
  std::string digits = std::to_string(shown);
  std::string out;
  if (decimals) {
    // Padding to at least three digits keeps a whole-number part. For example, shown 5 becomes
    // "005" and prints as "0.05".
    digits.insert(0, digits.size() < 3 ? 3 - digits.size() : 0, '0');
    out = GroupThousands(digits.substr(0, digits.size() - 2)) + "." + digits.substr(digits.size() - 2);
  } else {
    out = GroupThousands(digits);
  }
  // The minus sign is added only when the rounded value is nonzero, so -0.001 prints as "0.00"
  // rather than "-0.00".
  return value < 0 && shown != 0 ? "-" + out : out;
}

void ToCurrency(TMiroBase& m) {
  std::string text = m.GetArgString();
  // Whether to show decimals depends only on a '.' in the argument text, so "1e3" is shown without
  // decimals.
  bool decimals = text.find('.') != std::string::npos;
  SetKeepingTag(m, Currency(StrToValue(text), decimals));
}

std::string SystemVariable(TMiroBase& m, const std::string& name, const std::string& fallback) {
  // The value is looked up by name; when no such word exists, the fallback is returned instead.
  THashNode* w = m.Lookup(name, false);
  return w ? w->GetValue() : fallback;
}

void Wrap(TMiroBase& m) {
  int64_t width = GetArgCount(m);
  std::string text = m.GetArgString();
  // The tab width comes from the variable タブ文字の個数, 8 when it is absent, truncated to a whole
  // number.
  int64_t tab = Truncated(StrToValue(SystemVariable(m, SJ("タブ文字の個数"), "8")));
  // The characters that may not start a line come from 禁則処理の行頭禁止文字, or from this built-in list
  // when that variable is absent.
  std::string forbidden = SystemVariable(
      m, SJ("禁則処理の行頭禁止文字"),
      SJ("、。，．・？！゛゜ヽヾゝゞ々ー）］｝」』!),.:;?]}｡｣､･ｰﾞﾟ"));
  SetText(m, strlib::WrapLines(text, width, tab, forbidden));
}

// HexDump receives the argument bytes as they are.
void Dump(TMiroBase& m) { SetText(m, strlib::HexDump(m.GetArgString())); }

constexpr CommandDef kCommands[] = {
    {"右寄せ", "?を,?桁で", 174, AlignRight, "Returns を padded with spaces on the left to 桁で bytes."},
    {"ゼロで埋める", "?を,?桁の", 175, ZeroFill, "Returns を padded with zeros on the left to 桁の bytes."},
    {"通貨形式に変換", "?を", 173, ToCurrency,
     "Returns the number with thousands separators (and two decimals when it has a fraction)."},
    {"行揃え", "?を,?バイトで", 412, Wrap,
     "Returns を wrapped to lines of at most バイトで bytes, never starting a line with a character of 禁則処理の行頭禁止文字."},
    {"バイナリダンプ", "?を", 375, Dump, "Returns the bytes of を as hexadecimal, 16 to a line."},
};

}  // namespace

// The family name and table are how these commands are grouped for registration.
const CommandFamily kStrFormatFamily{"strings.format", kCommands, {}};

}  // namespace miro
