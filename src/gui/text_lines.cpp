/*
 * Steps through CP932 text one whole character at a time with CharLen. It cuts text at a byte
 * limit on a character boundary, expands tabs while rewriting every line break as CR LF, and
 * splits text into lines.
 */
#include "gui/text_lines.h"

#include <algorithm>

#include "core/sjis.h"

namespace miro {

std::string_view CutAtCharacter(std::string_view text, size_t maxBytes) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* p = begin;
  while (p < end) {
    int len = CharLen(p, end);
    // A double-byte character that would end past the limit stops the cut, so "aあ" with a limit of
    // 2 gives "a".
    if (static_cast<size_t>(p - begin) + len > maxBytes) break;
    p += len;
  }
  return text.substr(0, p - begin);
}

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Length of the line break at p: 2 for CR LF or LF CR, else 1. Two equal
// bytes (LF LF) are two breaks, so blank lines stay.
int BreakLen(const char* p, const char* end) {
  return (p + 1 < end && IsBreak(p[1]) && p[1] != p[0]) ? 2 : 1;
}

}  // namespace

std::string ExpandTabs(std::string_view text, int tabWidth) {
  tabWidth = std::clamp(tabWidth, 1, 1000);
  std::string out;
  out.reserve(text.size() + 16);
  const char* p = text.data();
  const char* end = p + text.size();
  size_t column = 0;
  while (p < end) {
    if (*p == '\t') {
      // The column counts bytes: with a width of 4, a tab at column 3 adds one space, and a tab at
      // column 4 adds four.
      size_t spaces = tabWidth - column % tabWidth;
      out.append(spaces, ' ');
      column += spaces;
      ++p;
    } else if (IsBreak(*p)) {
      out += "\r\n";
      column = 0;
      p += BreakLen(p, end);
    } else {
      int len = CharLen(p, end);
      out.append(p, len);
      column += len;
      p += len;
    }
  }
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.emplace_back(text.substr(start, i - start));
    // Unlike ExpandTabs, only CR LF is joined here; LF CR counts as two breaks.
    i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  // Text after the last break forms the final line; a trailing break adds none.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace miro
