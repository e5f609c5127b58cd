// Rich text files: written with Japanese text as CP932 bytes under code
// page 932, bookmarks as bkmkstart/bkmkend; read back keeping paragraphs,
// tabs, line breaks, bookmarks and the text of \'hh and \uN characters,
// skipping every destination that is not body text. Group nesting is
// bounded.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "automation/document.h"
#include "automation/object.h"
#include "core/sjis.h"
#include "text/rtf_write.h"

namespace miro::office {
namespace {

// Caps the group stack that ReadRtf keeps, so a file made of opening braces fails as broken
// instead of growing the stack without limit.
constexpr int kMaxGroupDepth = 1000;

using rtf::AppendEscaped;

}  // namespace

// Each bookmark edge becomes a starred bkmkstart or bkmkend group at its offset, and each CR
// becomes \par. The text between these points is escaped one piece at a time, running from `from`
// up to the current position.
std::string WriteRtf(const Document& d) {
  struct Mark {
    size_t at;
    bool start;
    const std::string* name;
  };
  std::vector<Mark> marks;
  for (const auto& [name, span] : d.bookmarks) {
    marks.push_back({span.start, true, &name});
    marks.push_back({span.end, false, &name});
  }
  // At equal offsets an end sorts before a start, so a bookmark closes before the next one opens
  // there. stable_sort keeps the map's name order among the other equal entries.
  std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
    return a.at != b.at ? a.at < b.at : (!a.start && b.start);
  });
  std::string out = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS Mincho;}}\r\n\\pard\\plain\\f0 ";
  size_t next = 0, from = 0;
  for (size_t i = 0; i < d.text.size(); ++i) {
    while (next < marks.size() && marks[next].at == i) {
      AppendEscaped(out, std::string_view(d.text).substr(from, i - from));
      from = i;
      const Mark& m = marks[next++];
      out += m.start ? "{\\*\\bkmkstart " : "{\\*\\bkmkend ";
      AppendEscaped(out, *m.name);
      out += "}";
    }
    // A CR ends a paragraph: the text before it is flushed and the CR is written as \par, so
    // `from` moves past it.
    if (d.text[i] == '\r') {
      AppendEscaped(out, std::string_view(d.text).substr(from, i - from));
      from = i + 1;
      out += "\\par\r\n";
    }
  }
  return out + "}\r\n";
}

namespace {

[[noreturn]] void Broken() { throw ole::AutomationError(SJ("rtfファイルが壊れています。")); }

// A code point as CP932 ("?" when CP932 has none).
std::string CodePoint(long cp) {
  // RTF writes code points above 32767 as negative 16-bit values, so -3 becomes 65533.
  if (cp < 0) cp += 65536;
  std::string utf8;
  auto c = static_cast<unsigned long>(cp);
  // The code point is encoded to UTF-8 by hand for Utf8ToSjis. For example, 0x3042 gives the bytes
  // E3 81 82.
  if (c < 0x80) utf8 += static_cast<char>(c);
  else if (c < 0x800) utf8 += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
  else utf8 += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  return Utf8ToSjis(utf8);
}

// These destination words open groups with no body text. Their groups get the skip flag, and
// nested groups inherit it.
bool IsSkippedDestination(std::string_view word) {
  for (const char* w : {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer", "headerl",
                        "headerr", "footerl", "footerr", "object", "themedata", "listtable", "listoverridetable",
                        "rsidtbl", "generator", "latentstyles", "datastore", "xmlnstbl", "mmathPr", "filetbl"})
    if (word == w) return true;
  return false;
}

}  // namespace

Document ReadRtf(std::string_view s) {
  if (s.substr(0, 5) != "{\\rtf") Broken();
  Document d;
  std::string text;
  struct Group {
    bool skip = false;
    int uc = 1;
    int bookmark = 0;  // 1 start, 2 end: the group's text is a bookmark name
    std::string name;
  };
  // The bottom entry stands for the level outside the file's braces. An unmatched close brace pops
  // it and ends the scan.
  std::vector<Group> groups{Group{}};
  std::map<std::string, size_t> starts;
  int pendingSkip = 0;  // characters to skip after \uN
  bool starred = false;
  auto emit = [&](std::string_view t) {
    Group& g = groups.back();
    if (g.bookmark) g.name += t;
    else if (!g.skip) text += t;
  };
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '{') {
      if (groups.size() >= kMaxGroupDepth) Broken();
      groups.push_back(Group{groups.back().skip, groups.back().uc, 0, {}});
      starred = false;
      ++i;
    } else if (c == '}') {
      Group g = groups.back();
      groups.pop_back();
      if (groups.empty()) break;
      // A closing bookmark group acts on its collected name. A start records the current text
      // length; an end makes a span only when a start with the same name came earlier, so an end
      // with no start is dropped.
      if (g.bookmark == 1) starts[g.name] = text.size();
      if (g.bookmark == 2 && starts.count(g.name)) d.bookmarks[g.name] = {starts[g.name], text.size()};
      ++i;
    } else if (c == '\r' || c == '\n') {
      ++i;
    } else if (c != '\\') {
      if (pendingSkip > 0) --pendingSkip;
      else emit(std::string_view(&s[i], 1));
      ++i;
    } else {
      ++i;
      if (i >= s.size()) break;
      char n = s[i];
      if (n == '\'') {
        if (i + 2 >= s.size()) Broken();
        unsigned v = 0;
        if (std::sscanf(std::string(s.substr(i + 1, 2)).c_str(), "%2x", &v) != 1) Broken();
        i += 3;
        if (pendingSkip > 0) --pendingSkip;
        else emit(std::string(1, static_cast<char>(v)));
        continue;
      }
      if (!((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z'))) {  // a control symbol
        ++i;
        if (n == '*') starred = true;
        else if (n == '~') emit(" ");
        else if (n == '\\' || n == '{' || n == '}') emit(std::string(1, n));
        continue;
      }
      size_t w = i;
      while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z'))) ++i;
      std::string word(s.substr(w, i - w));
      long param = 0;
      bool hasParam = false, negative = false;
      if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
      }
      // Digits stop once the value reaches 100000000, so param stays far inside long. Any further
      // digits are read afterwards as plain text.
      while (i < s.size() && s[i] >= '0' && s[i] <= '9' && param < 100000000) {
        param = param * 10 + (s[i] - '0');
        hasParam = true;
        ++i;
      }
      if (negative) param = -param;
      if (i < s.size() && s[i] == ' ') ++i;
      Group& g = groups.back();
      if (word == "bkmkstart" || word == "bkmkend") {
        g.bookmark = word == "bkmkstart" ? 1 : 2;
      } else if (starred || IsSkippedDestination(word)) {
        g.skip = true;
      } else if (word == "par") {
        emit("\r");
      } else if (word == "line") {
        emit("\v");
      } else if (word == "tab") {
        emit("\t");
      } else if (word == "uc" && hasParam) {
        g.uc = static_cast<int>(std::max(0L, param));
      } else if (word == "u" && hasParam) {
        emit(CodePoint(param));
        // pendingSkip does not belong to a group. It counts the next plain characters or \'hh
        // escapes, wherever they fall.
        pendingSkip = g.uc;
      }
      starred = false;
    }
  }
  if (text.empty() || text.back() != '\r') text += '\r';
  d.text = std::move(text);
  for (auto& [name, span] : d.bookmarks) {
    // Spans are clamped to end before the final CR. For example, with text of size 5, an end of 9
    // becomes 4 and a start of 6 becomes 4.
    span.end = std::min(span.end, d.text.size() - 1);
    span.start = std::min(span.start, span.end);
  }
  return d;
}

}  // namespace miro::office
