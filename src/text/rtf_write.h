// Rich text (RTF) output: CP932 text under code page 932, every byte of
// 80 hex and above written as \'hh, fonts declared with \fcharset128, a
// colour table, and runs of characters with their own font, size, colour,
// bold, italic, underline and strike-out. No Qt: the rich-edit part and the
// word-processor documents both write through here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace miro::rtf {

// Appends CP932 text as RTF body text: "\", "{" and "}" escaped, tab as
// \tab, vertical tab as \line, bytes 80-FF as \'hh, other control bytes
// dropped. Line breaks are the caller's business.
void AppendEscaped(std::string& out, std::string_view cp932);

struct CharFormat {
  std::string font;      // CP932 face name
  int halfPoints = 24;   // size in half points (\fs)
  uint32_t rgb = 0;      // 0xRRGGBB
  bool bold = false, italic = false, underline = false, strike = false;
  bool operator==(const CharFormat&) const = default;
};

// A stretch of text in one format; "\r\n", "\r" or "\n" in the text ends a
// paragraph.
struct Run {
  std::string text;  // CP932
  CharFormat format;
};

// A whole document: the font table and the colour table hold each face and
// colour once, in order of first use.
std::string WriteDocument(const std::vector<Run>& runs);

}  // namespace miro::rtf
