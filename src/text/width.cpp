#include "text/width.h"

#include "core/sjis.h"

namespace miro::width {
namespace {

constexpr unsigned kFullA = 0x8260, kFullZ = 0x8279;  // Ａ-Ｚ
constexpr unsigned kFulla = 0x8281, kFullz = 0x829A;  // ａ-ｚ
constexpr unsigned kFull0 = 0x824F, kFull9 = 0x8258;  // ０-９

// Full-width forms of the ASCII symbols and the space.
struct SymbolPair {
  unsigned code;
  char ascii;
};
constexpr SymbolPair kSymbols[] = {
    {0x8140, ' '},  {0x8149, '!'}, {0x8168, '"'}, {0x8194, '#'}, {0x8190, '$'},
    {0x8193, '%'},  {0x8195, '&'}, {0x8166, '\''}, {0x8169, '('}, {0x816A, ')'},
    {0x8196, '*'},  {0x817B, '+'}, {0x8143, ','}, {0x817C, '-'}, {0x8144, '.'},
    {0x815E, '/'},  {0x8146, ':'}, {0x8147, ';'}, {0x8183, '<'}, {0x8181, '='},
    {0x8184, '>'},  {0x8148, '?'}, {0x8197, '@'}, {0x816D, '['}, {0x818F, '\\'},
    {0x816E, ']'},  {0x814F, '^'}, {0x8151, '_'}, {0x814D, '`'}, {0x8165, '`'},
    {0x816F, '{'},  {0x8162, '|'}, {0x8170, '}'}, {0x8160, '~'}, {0x815F, '\\'},
};

template <typename Map>
std::string MapText(std::string_view text, Map map) {
  std::string out(text);
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = begin; p < end;) {
    int len = CharLen(p, end);
    unsigned code = map(CharCode(p, end));
    size_t at = static_cast<size_t>(p - begin);
    if (len == 2) {
      out[at] = static_cast<char>(code >> 8);
      out[at + 1] = static_cast<char>(code & 0xFF);
    } else {
      out[at] = static_cast<char>(code);
    }
    p += len;
  }
  return out;
}

}  // namespace

char HalfAscii(unsigned code) {
  if (code < 0x80) return static_cast<char>(code);
  if (code >= kFullA && code <= kFullZ) return static_cast<char>('A' + (code - kFullA));
  if (code >= kFulla && code <= kFullz) return static_cast<char>('a' + (code - kFulla));
  if (code >= kFull0 && code <= kFull9) return static_cast<char>('0' + (code - kFull0));
  for (const SymbolPair& s : kSymbols)
    if (s.code == code) return s.ascii;
  return 0;
}

unsigned UpperCode(unsigned code) {
  if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
  if (code >= kFulla && code <= kFullz) return code - kFulla + kFullA;
  return code;
}

unsigned LowerCode(unsigned code) {
  if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
  if (code >= kFullA && code <= kFullZ) return code - kFullA + kFulla;
  return code;
}

std::string ToUpper(std::string_view text) { return MapText(text, UpperCode); }
std::string ToLower(std::string_view text) { return MapText(text, LowerCode); }

}  // namespace miro::width
