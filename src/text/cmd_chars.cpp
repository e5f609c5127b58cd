// Character codes and tests of the first character of a text.
#include "core/sjis.h"
#include "text/families.h"
#include "text/strcmd.h"
#include "text/width.h"

namespace miro {
namespace {

using namespace strcmd;

// CharCode reads only the first character of the byte range. An empty text is an argument error
// rather than a code of 0.
void KeyCode(TMiroBase& m) {
  std::string text = m.GetArgString();
  if (text.empty()) ArgumentError(m);
  SetNumber(m, CharCode(text.data(), text.data() + text.size()));
}

void Character(TMiroBase& m) {
  // A missing argument defaults to -1, so both a missing and a negative code become argument
  // errors; codes above 0xFFFF are range errors.
  int64_t code = GetArgInteger(m, -1);
  if (code < 0) ArgumentError(m);
  if (code > 0xFFFF) RangeError();
  std::string out;
  // The high byte comes first. For example, 0x82A0 gives the two bytes 0x82 0xA0, while 0x41 gives
  // the single byte 'A'. Code 0 gives one NUL byte.
  if (code > 0xFF) out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
  SetText(m, std::move(out));
}

// The half-width form of the first character (0 when it has none).
char FirstHalfWidth(const std::string& text) {
  // Returning 0 for an empty text makes IsUpper and IsDigit answer 0, because 0 lies in neither
  // tested range.
  if (text.empty()) return 0;
  return width::HalfAscii(CharCode(text.data(), text.data() + text.size()));
}

void IsUpper(TMiroBase& m) {
  char c = FirstHalfWidth(m.GetArgString());
  // Because the code is first mapped through HalfAscii, a full-width capital passes the same
  // 'A'..'Z' test as its ASCII form.
  SetNumber(m, c >= 'A' && c <= 'Z');
}

void IsDigit(TMiroBase& m) {
  char c = FirstHalfWidth(m.GetArgString());
  SetNumber(m, c >= '0' && c <= '9');
}

void IsWide(TMiroBase& m) {
  std::string text = m.GetArgString();
  // Only the first byte is tested as a lead byte; the trail byte is not looked at.
  SetNumber(m, !text.empty() && IsLeadByte(static_cast<unsigned char>(text[0])));
}

// The first two bytes read as one code lie in [low, high].
void FirstCodeIn(TMiroBase& m, unsigned low, unsigned high) {
  std::string text = m.GetArgString();
  // A text of one byte, even a valid one-byte character, gives 0 here because there is no second
  // byte to form a code.
  if (text.size() < 2) return SetNumber(m, 0);
  // For example, the bytes 0x82 0xA0 give 0x82 * 256 + 0xA0 = 0x82A0, the low end of the hiragana
  // range.
  unsigned code = static_cast<unsigned char>(text[0]) * 256u + static_cast<unsigned char>(text[1]);
  SetNumber(m, code >= low && code <= high);
}

void IsHiragana(TMiroBase& m) { FirstCodeIn(m, 0x82A0, 0x833E); }
void IsKatakana(TMiroBase& m) { FirstCodeIn(m, 0x8340, 0x839D); }

void IsNumeral(TMiroBase& m) {
  std::string text = m.GetArgString();
  // The first byte must be a digit, so "-5", ".5" and the empty text give 0. Later bytes are
  // checked one by one with no order rule, so "1e5" and "1-2" both give 1.
  bool ok = !text.empty() && text[0] >= '0' && text[0] <= '9';
  for (size_t i = 1; ok && i < text.size(); ++i) {
    char c = text[i];
    ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
  }
  SetNumber(m, ok);
}

// Each entry gives the name, the parameter particles, a number, the handler and a description. ASC
// and CHR reuse the number and handler of the entry before them and have no description.
constexpr CommandDef kCommands[] = {
    {"キーコード", "?の", 75, KeyCode,
     "Returns the character code of the first character (a two-byte character as lead*256+trail)."},
    {"ASC", "?", 75, KeyCode},
    {"文字", "?の", 76, Character,
     "Returns the character with the given code (a code above 255 gives a two-byte character)."},
    {"CHR", "?", 76, Character},
    {"大文字か", "?が", 284, IsUpper,
     "Returns 1 when the first character is a capital letter A-Z (full-width too), else 0."},
    {"数字か", "?が", 285, IsDigit,
     "Returns 1 when the first character is a digit 0-9 (full-width too), else 0."},
    {"全角か", "?が", 286, IsWide,
     "Returns 1 when the first character is a two-byte (full-width) character, else 0."},
    {"ひらがなか", "?が", 287, IsHiragana, "Returns 1 when the first character is hiragana, else 0."},
    {"カタカナか", "?が", 288, IsKatakana, "Returns 1 when the first character is katakana, else 0."},
    {"数列か", "?が", 413, IsNumeral,
     "Returns 1 when the text is a number written with digits, signs, a period or an exponent, else 0."},
};

}  // namespace

const CommandFamily kStrCharsFamily{"strings.chars", kCommands, {}};

}  // namespace miro
