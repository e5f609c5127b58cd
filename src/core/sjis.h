// Shift_JIS (CP932) characters and the conversions at the edges of the runtime.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace miro {

inline bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Length of the character starting at p, within [p, end): 2 for a lead byte
// followed by another byte, else 1.
inline int CharLen(const char* p, const char* end) {
  return (IsLeadByte(static_cast<unsigned char>(*p)) && p + 1 < end) ? 2 : 1;
}

// Two-byte character code (first byte * 256 + second), or the byte itself.
inline unsigned CharCode(const char* p, const char* end) {
  auto b = [](char c) { return static_cast<unsigned char>(c); };
  return CharLen(p, end) == 2 ? b(p[0]) * 256u + b(p[1]) : b(p[0]);
}

// CP932 <-> UTF-8 through iconv. Unconvertible input becomes "?".
std::string Utf8ToSjis(std::string_view utf8);
std::string SjisToUtf8(std::string_view sjis);

// The words of a text: characters of `blanks` separate them, double quotes
// group (and are removed); a two-byte character never splits.
std::vector<std::string> SplitQuotedWords(std::string_view text, std::string_view blanks);

// True when the text is valid UTF-8 and holds at least one multi-byte sequence.
bool LooksLikeUtf8(std::string_view text);

}  // namespace miro

// A Japanese literal of the C++ sources (UTF-8), converted once to CP932.
#define SJ(lit)                                                            \
  ([]() -> const std::string& {                                            \
    static const std::string converted = ::miro::Utf8ToSjis(lit);          \
    return converted;                                                      \
  }())
