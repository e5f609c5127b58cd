/*
 * Builds an RTF document from formatted runs. WriteDocument first writes the body into a separate
 * string, collecting each run's face and colour into tables in order of first use, and only then
 * writes the header with those tables, followed by the body. Run text goes through AppendText,
 * which turns line breaks into \par, and then through AppendEscaped for the characters between
 * breaks. A new format group is written only when a run's format differs from the one before it.
 */
#include "text/rtf_write.h"

#include <algorithm>
#include <cstdio>

#include "core/sjis.h"

namespace miro::rtf {

void AppendEscaped(std::string& out, std::string_view cp932) {
  char hex[8];
  const char* p = cp932.data();
  const char* end = p + cp932.size();
  while (p < end) {
    // Both bytes of a two-byte character are escaped: a trail byte may be
    // "\", "{" or "}" and must not be read as one.
    int len = CharLen(p, end);
    if (len == 2) {
      for (int i = 0; i < 2; ++i) {
        std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned char>(p[i]));
        out += hex;
      }
      p += 2;
      continue;
    }
    char c = *p++;
    auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c == '\v') {
      out += "\\line ";
    } else if (b >= 0x80) {
      std::snprintf(hex, sizeof hex, "\\'%02x", b);
      out += hex;
    } else if (b >= 0x20) {
      out += c;
    }
  }
}

namespace {

// A linear search keeps the table in order of first use: a value already present gets its old
// index, a new one is appended and gets the next index, so earlier indices never change.
template <class T>
size_t IndexOf(std::vector<T>& table, const T& value) {
  auto it = std::find(table.begin(), table.end(), value);
  if (it != table.end()) return static_cast<size_t>(it - table.begin());
  table.push_back(value);
  return table.size() - 1;
}

void AppendFormat(std::string& out, const CharFormat& f, size_t font, size_t color) {
  // The colour index is shifted by one because entry 0 of the colour table is the empty entry
  // written as "\colortbl ;". \plain resets the previous run's attributes, so only the attributes
  // that are on need writing. A size below 1 half point is written as 1.
  out += "\\plain\\f" + std::to_string(font) + "\\fs" + std::to_string(std::max(f.halfPoints, 1)) +
         "\\cf" + std::to_string(color + 1);
  if (f.bold) out += "\\b";
  if (f.italic) out += "\\i";
  if (f.underline) out += "\\ul";
  if (f.strike) out += "\\strike";
  out += ' ';
}

void AppendText(std::string& out, std::string_view text) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    AppendEscaped(out, text.substr(from, i - from));
    out += "\\par\r\n";
    // CR LF makes a single \par: the LF is stepped over so it does not end a second, empty
    // paragraph.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    from = i + 1;
  }
  AppendEscaped(out, text.substr(from));
}

}  // namespace

std::string WriteDocument(const std::vector<Run>& runs) {
  std::vector<std::string> fonts;
  std::vector<uint32_t> colors;
  std::string body;
  const CharFormat* last = nullptr;
  for (const Run& run : runs) {
    size_t font = IndexOf(fonts, run.format.font);
    // Only the low 24 bits pick the table entry, so rgb values that differ only above them share
    // one colour.
    size_t color = IndexOf(colors, run.format.rgb & 0xFFFFFFu);
    if (!last || !(*last == run.format)) AppendFormat(body, run.format, font, color);
    last = &run.format;
    AppendText(body, run.text);
  }
  // Without runs the font table still gets one empty face, so that \deff0 names a declared font.
  if (fonts.empty()) fonts.emplace_back();
  std::string out = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl";
  for (size_t i = 0; i < fonts.size(); ++i) {
    out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset128 ";
    AppendEscaped(out, fonts[i]);
    out += ";}";
  }
  out += "}\r\n{\\colortbl ;";
  for (uint32_t c : colors)
    out += "\\red" + std::to_string(c >> 16 & 0xFF) + "\\green" + std::to_string(c >> 8 & 0xFF) +
           "\\blue" + std::to_string(c & 0xFF) + ";";
  out += "}\r\n\\pard ";
  out += body;
  // The closing \par ends the last paragraph, which has no line break of its own.
  out += "\\par\r\n}\r\n";
  return out;
}

}  // namespace miro::rtf
