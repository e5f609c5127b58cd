// Width, script and letter-case mappings of Shift_JIS characters, from our
// own tables (never the platform's locale). A character is given by its code:
// lead byte * 256 + trail byte for a double-byte character, else the byte.
#pragma once
#include <string>
#include <string_view>

namespace miro::width {

// The ASCII form of a full-width Latin letter, digit, symbol or the
// ideographic space ("Ａ" -> 'A', "￥" -> '\\', "　" -> ' '); an ASCII
// character is its own form; 0 for every other character.
char HalfAscii(unsigned code);

// a-z, ａ-ｚ, Greek and Cyrillic small letters and small Roman numerals made
// capital, and the reverse; every other code comes back unchanged. The byte
// length never changes.
unsigned UpperCode(unsigned code);
unsigned LowerCode(unsigned code);

// The same over a whole text, stepping whole characters.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

// Half-width katakana and its punctuation: the single bytes A1-DF.
inline bool IsHalfKana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }

// The full-width form of one single byte on its own: printable ASCII
// (' ' -> "　", '"' -> "”", '\'' -> "’", '`' -> "‘", '\\' -> "￥") and
// half-width katakana ("ｶ" -> "カ", "ﾞ" -> "゛"); 0 for any other byte.
unsigned FullCode(unsigned char b);

// A half-width katakana and a following voiced ("ﾞ") or semi-voiced ("ﾟ")
// mark as one full-width character ("ｶﾞ" -> "ガ", "ﾊﾟ" -> "パ", "ｳﾞ" -> "ヴ");
// 0 when the two do not combine.
unsigned ComposedKana(unsigned char kana, unsigned char mark);

// The full-width character for the single byte at p, a following mark
// combined: its code and the bytes it takes (0 when the byte has no
// full-width form).
struct Wide {
  unsigned code;
  int used;
};
Wide FullAt(const char* p, const char* end);

// The half-width form of a character: ASCII for full-width Latin letters,
// digits, symbols and the ideographic space, half-width katakana for
// full-width katakana and its punctuation ("ガ" -> "ｶﾞ", "ー" -> "ｰ"); empty
// when it has none.
std::string HalfForm(unsigned code);

// Katakana (ァ-ン, ヽ, ヾ) made hiragana, and the reverse; every other code
// comes back unchanged ("ヴ", "ヵ", "ヶ" have no hiragana in Shift_JIS).
unsigned HiraganaCode(unsigned code);
unsigned KatakanaCode(unsigned code);

// Whole texts. ToHalfWidth maps every character with a half-width form;
// ToFullWidth maps every printable ASCII byte and half-width katakana,
// combining voiced marks; ToHiragana and ToKatakana change the script.
std::string ToHalfWidth(std::string_view text);
std::string ToFullWidth(std::string_view text);
std::string ToHiragana(std::string_view text);
std::string ToKatakana(std::string_view text);

// Only full-width digits, Latin letters, the space and the symbols
// ！”＃＄％＆’（）＝－￥［］｛｝＿／＞＜，．＠‘ made ASCII, and every single
// byte A1-DF made full width on its own (a voiced mark stays a separate
// "゛"); every other character stays.
std::string AlnumToHalfWidth(std::string_view text);

}  // namespace miro::width
