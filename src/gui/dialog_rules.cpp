/*
 * Implements the dialog rules that need no window, on CP932 text. The anonymous helpers walk
 * strings one character at a time with CharLen, so the trail byte of a double-byte character is
 * never taken for an ASCII separator. The public functions build on these helpers. Choices and
 * buttons become line lists through SplitLines. File filters are built from an extension and split
 * into description|pattern pairs for Qt or for plain matching. Font, colour and item-list texts
 * are formatted and parsed back, and message text is cut, tab-expanded and split into lines.
 */
#include "gui/dialog_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/sjis.h"
#include "gui/text_lines.h"

namespace miro {
namespace {

// Returns an empty view when s is all blanks; otherwise it returns the span from the first to the
// last non-blank byte, so " ab\t" gives "ab".
std::string_view TrimBlanks(std::string_view s) {
  const char* blanks = " \t\r\n";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Splits at every character `sep` (an ASCII byte) that begins a character.
std::vector<std::string> SplitAtCharacter(std::string_view text, char sep) {
  std::vector<std::string> parts;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* start = begin;
  for (const char* p = begin; p < end;) {
    int len = CharLen(p, end);
    // Only a one-byte character can match sep, so a trail byte equal to the separator stays inside
    // its part.
    if (len == 1 && *p == sep) {
      parts.emplace_back(start, p);
      start = p + 1;
    }
    p += len;
  }
  // The last part is always pushed, so n separators give n+1 parts and an empty text gives one
  // empty part; ParseFontText and ParseItems rely on parts[0] existing.
  parts.emplace_back(start, end);
  return parts;
}

std::string ReplaceCharacter(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end;) {
    int len = CharLen(p, end);
    // Whole characters are compared, so from must be one complete character, such as the
    // full-width bar or "|" in SplitChoices.
    if (std::string_view(p, len) == from)
      out += to;
    else
      out.append(p, len);
    p += len;
  }
  return out;
}

std::string_view FirstCharacter(std::string_view text) {
  if (text.empty()) return {};
  // Takes the leading character's bytes as CharLen measures them.
  return text.substr(0, CharLen(text.data(), text.data() + text.size()));
}

// Full-width ASCII (the FF01..FF5E block) to half width, for style words.
std::string HalfWidthDigits(std::string_view text) {
  // Works on the UTF-8 form, so the result is UTF-8 and ParseFontText's Contains checks match its
  // UTF-8 needles.
  std::string utf8 = SjisToUtf8(text), out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    // A full-width form is three bytes led by 0xEF, and the code point is rebuilt from the low
    // four bits of the lead and six bits of each continuation byte; U+FF11 becomes 0xFF11 - 0xFF01
    // + 0x21 = 0x31, the digit 1.
    if (c == 0xEF && i + 2 < utf8.size()) {
      unsigned cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      if (cp >= 0xFF01 && cp <= 0xFF5E) {
        out += static_cast<char>(cp - 0xFF01 + 0x21);
        i += 2;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

// Plain byte search: the haystack is HalfWidthDigits output and the needle is a UTF-8 literal.
bool Contains(std::string_view haystack, const char* utf8Needle) {
  return haystack.find(utf8Needle) != std::string_view::npos;
}

}  // namespace

std::vector<std::string> SplitChoices(std::string_view choices) {
  // The full-width bar becomes "|" first, then every "|" becomes CR LF, so SplitLines sees one
  // line per item: "A｜B|C" gives {A, B, C}.
  std::string lines = ReplaceCharacter(ReplaceCharacter(choices, SJ("｜"), "|"), "|", "\r\n");
  return SplitLines(lines);
}

std::vector<std::string> SplitButtons(std::string_view choices) {
  // The whole text is trimmed first so leading or trailing line breaks add no empty buttons; lines
  // beyond kMaxChoiceButtons (50) are dropped.
  std::vector<std::string> lines = SplitLines(TrimBlanks(choices));
  if (lines.size() > kMaxChoiceButtons) lines.resize(kMaxChoiceButtons);
  return lines;
}

const char* AnswerTypeMark(std::string_view answer) {
  if (answer.empty()) return "s";
  char c = answer[0];
  // Only the first byte decides, so "$1F" and "12abc" are both "e".
  return (c == '$' || (c >= '0' && c <= '9')) ? "e" : "s";
}

int FindItemByFirstCharacter(const std::vector<std::string>& items, std::string_view character) {
  // Only the key's first character counts, and an empty key finds nothing.
  character = FirstCharacter(character);
  if (character.empty()) return -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (FirstCharacter(items[i]) == character) return static_cast<int>(i);
  return -1;
}

std::string MakeFileFilter(std::string_view argument) {
  // A text containing "|" is returned as a ready filter. For ".txt", the dot is removed and the
  // result is the txt pair followed by the all-files pair.
  if (argument.find('|') != std::string_view::npos) return std::string(argument);
  std::string ext(argument);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  return ext + SJ(" 形式(*.") + ext + ")|*." + ext + SJ("|全て(*.*)|*.*");
}

std::string DefaultExtension(std::string_view filter) {
  std::vector<std::string> parts = SplitAtCharacter(filter, '|');
  // Fewer than two parts means there is no pattern field, so there is no extension.
  if (parts.size() < 2) return {};
  // The first pattern only: "*.png;*.bmp" proposes "png".
  std::string_view ext = parts[1];
  // find gives npos when there is no ';', and min then keeps the whole field.
  ext = ext.substr(0, std::min(ext.find(';'), ext.size()));
  if (!ext.empty() && ext[0] == '*') ext.remove_prefix(1);
  // "*.png" loses "*" and "." to give "png"; a field that is only "*" gives an empty extension.
  if (!ext.empty() && ext[0] == '.') ext.remove_prefix(1);
  return std::string(ext);
}

std::vector<std::vector<std::string>> FilterPatterns(std::string_view filter) {
  std::vector<std::string> parts = SplitAtCharacter(filter, '|');
  std::vector<std::vector<std::string>> out;
  // Odd parts are pattern fields and even parts are descriptions: "Text|*.txt;*.text|All|*.*"
  // gives {{"*.txt","*.text"},{"*"}}.
  for (size_t i = 1; i < parts.size(); i += 2) {
    std::vector<std::string> patterns;
    for (std::string& p : SplitAtCharacter(parts[i], ';')) {
      std::string_view t = TrimBlanks(p);
      // Empty entries, such as one after a trailing ';', are skipped.
      if (t.empty()) continue;
      patterns.emplace_back(t == "*.*" ? "*" : std::string(t));
    }
    // A field with no patterns left still adds an empty list, so index i stays paired with
    // description parts[2*i].
    out.push_back(std::move(patterns));
  }
  return out;
}

std::string QtNameFilters(std::string_view filter) {
  std::vector<std::string> parts = SplitAtCharacter(filter, '|');
  // patterns[i] comes from parts[2*i+1], so its description parts[2*i] always exists.
  std::vector<std::vector<std::string>> patterns = FilterPatterns(filter);
  std::string out;
  for (size_t i = 0; i < patterns.size(); ++i) {
    std::string joined;
    for (const std::string& p : patterns[i]) joined += (joined.empty() ? "" : " ") + p;
    // An empty pattern list shows as "*" rather than "()".
    if (joined.empty()) joined = "*";
    std::string description = SjisToUtf8(TrimBlanks(parts[2 * i]));
    if (!out.empty()) out += ";;";
    // Qt reads the patterns from the last parentheses of a filter, so they
    // stand there once, after the description as the program wrote it.
    out += description.empty() ? joined : description + " (" + joined + ")";
  }
  // With no pattern field at all, the Qt filter falls back to "*".
  return out.empty() ? std::string("*") : out;
}

std::string FontText(const FontChoice& font) {
  // Style words are joined with no separator, in bold, italic, underline order.
  std::string style;
  if (font.bold) style += SJ("太字");
  if (font.italic) style += SJ("傾斜");
  if (font.underline) style += SJ("下線");
  std::string text = font.name;
  if (!style.empty()) text += "|" + style;
  // With no style, "||" keeps the style field empty: "Name||12".
  if (font.size > 0) text += (style.empty() ? "||" : "|") + std::to_string(font.size);
  return text;
}

FontChoice ParseFontText(std::string_view text) {
  std::vector<std::string> parts = SplitAtCharacter(text, '|');
  FontChoice font;
  // parts always has an element, so a text without "|" is a name only.
  font.name = std::string(TrimBlanks(parts[0]));
  if (parts.size() > 1) {
    std::string style = HalfWidthDigits(parts[1]);
    // A flag is set when any of its synonyms appears anywhere in the style field, so run-together
    // words as FontText writes them still match.
    font.bold = Contains(style, "太字") || Contains(style, "ボールド");
    font.italic = Contains(style, "傾斜") || Contains(style, "斜体") || Contains(style, "イタリック");
    font.underline = Contains(style, "下線") || Contains(style, "罫線") || Contains(style, "アンダーライン");
  }
  if (parts.size() > 2) {
    std::string size = HalfWidthDigits(TrimBlanks(parts[2]));
    // strtod reads the leading number. 10.5 rounds to 11; zero, negative, unreadable values and
    // values of 10000 or more give size 0, which means no size.
    double points = std::strtod(size.c_str(), nullptr);
    font.size = points > 0 && points < 10000 ? static_cast<int>(points + 0.5) : 0;
  }
  return font;
}

std::optional<uint32_t> ParseColorAnswer(std::string_view utf8) {
  // Two forms are accepted after trimming: "#RRGGBB" with exactly six hex digits, or one to eight
  // decimal digits.
  utf8 = TrimBlanks(utf8);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (utf8.size() == 7 && utf8[0] == '#') {
    uint32_t rgb[3];
    for (int i = 0; i < 3; ++i) {
      int hi = hex(utf8[1 + 2 * i]), lo = hex(utf8[2 + 2 * i]);
      if (hi < 0 || lo < 0) return std::nullopt;
      rgb[i] = static_cast<uint32_t>(hi * 16 + lo);
    }
    // Red goes to the low byte: "#102030" gives 0x302010.
    return rgb[0] | rgb[1] << 8 | rgb[2] << 16;
  }
  // At most eight digits keeps strtoul from overflowing; values above 0xFFFFFF (16777215) are
  // rejected.
  if (utf8.empty() || utf8.size() > 8 || utf8.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  unsigned long value = std::strtoul(std::string(utf8).c_str(), nullptr, 10);
  if (value > 0xFFFFFF) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::string ColorAnswer(uint32_t color) {
  char text[8];
  // Eight bytes hold "#RRGGBB" and the terminator; 0x302010 prints as "#102030", the inverse of
  // ParseColorAnswer, and bits above 24 are dropped.
  std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
                (color >> 16) & 0xFF);
  return text;
}

ItemList ParseItems(std::string_view text) {
  // These titles stay unless the first line starts with ';'.
  ItemList list{SJ("項目"), SJ("値"), {}};
  std::vector<std::string> lines = SplitLines(text);
  size_t first = 0;
  if (!lines.empty() && !lines[0].empty() && lines[0][0] == ';') {
    std::vector<std::string> title = SplitAtCharacter(std::string_view(lines[0]).substr(1), '=');
    list.keyTitle = title[0];
    // Taking the rest of the original line keeps any later '=' in the value title; the next step
    // drops the first '=', and a title line without '=' leaves the value title empty.
    list.valueTitle = std::string(lines[0]).substr(1 + title[0].size());
    if (!list.valueTitle.empty()) list.valueTitle.erase(0, 1);
    first = 1;
  }
  for (size_t i = first; i < lines.size(); ++i) {
    // Blank lines never become rows.
    if (TrimBlanks(lines[i]).empty()) continue;
    std::vector<std::string> kv = SplitAtCharacter(lines[i], '=');
    ItemRow row;
    row.key = kv[0];
    // The key is the text before the first '='; the value is the trimmed rest, and min keeps
    // substr in range for a line without '=', giving an empty value.
    std::string_view value = TrimBlanks(std::string_view(lines[i]).substr(
        std::min(kv[0].size() + 1, lines[i].size())));
    // "?(red|blue)blue" gives choices {red, blue} and value "blue"; the text after ')' is the
    // initial value.
    if (value.substr(0, 2) == "?(") {
      std::string_view inner = value.substr(2);
      size_t close = std::string_view::npos;
      const char* end = inner.data() + inner.size();
      // The ')' is searched by whole characters, so a trail byte equal to ')' is skipped.
      for (const char* p = inner.data(); p < end; p += CharLen(p, end))
        if (*p == ')') {
          close = static_cast<size_t>(p - inner.data());
          break;
        }
      std::string_view list_ = inner.substr(0, close);
      row.choices = SplitAtCharacter(list_, '|');
      // Without a ')', everything after "?(" is the list and the value is empty.
      value = close == std::string_view::npos ? std::string_view{} : inner.substr(close + 1);
    }
    row.value = std::string(value);
    list.rows.push_back(std::move(row));
  }
  return list;
}

std::string ItemsText(const ItemList& items) {
  std::string out;
  for (const ItemRow& row : items.rows) {
    if (!out.empty()) out += "\r\n";
    // Choices and titles are not written, so reading this text back gives rows without drop-downs
    // and the default titles.
    out += row.key + "=" + row.value;
  }
  return out;
}

std::vector<std::string> MessageLines(std::string_view text, int tabWidth) {
  std::string cut(CutAtCharacter(text, kMaxMessageBytes));
  // "..." is added only when CutAtCharacter removed something; tabs are expanded before the lines
  // are split.
  if (cut.size() < text.size()) cut += "...";
  return SplitLines(ExpandTabs(cut, tabWidth));
}

}  // namespace miro
