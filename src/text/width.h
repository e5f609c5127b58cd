// Width and letter-case mappings of single Shift_JIS characters, from our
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

// a-z and ａ-ｚ made upper case, A-Z and Ａ-Ｚ made lower case; every other
// code comes back unchanged. The byte length of a character never changes.
unsigned UpperCode(unsigned code);
unsigned LowerCode(unsigned code);

// The same over a whole text, stepping whole characters.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

}  // namespace miro::width
