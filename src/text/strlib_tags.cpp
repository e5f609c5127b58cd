// Tags: removing every tag, and cutting out the elements of one tag name.
#include "core/sjis.h"
#include "text/strlib.h"
#include "text/width.h"

namespace miro::strlib {
namespace {

bool IsTagNameByte(char c) {
  return c == '-' || c == '/' || c == '_' || (c >= '0' && c <= '9') ||
         (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// One tag starting at "<": its upper-cased name and the position behind its
// ">" (or the end of the text). A ">" inside quotes does not end it.
struct Tag {
  std::string name;
  const char* after;
};

Tag ReadTag(const char* p, const char* end) {
  const char* nameStart = ++p;
  while (p < end && (CharLen(p, end) == 2 || IsTagNameByte(*p))) p += CharLen(p, end);
  Tag tag{width::ToUpper(std::string_view(nameStart, static_cast<size_t>(p - nameStart))), end};
  char quote = 0;
  for (; p < end; p += CharLen(p, end)) {
    if (CharLen(p, end) == 2) continue;
    if (quote) {
      if (*p == quote) quote = 0;
    } else if (*p == '"' || *p == '\'') {
      quote = *p;
    } else if (*p == '>') {
      tag.after = p + 1;
      break;
    }
  }
  return tag;
}

// The wanted tag name: upper case, without "<" and ">".
std::string WantedName(std::string_view name) {
  std::string out;
  const char* end = name.data() + name.size();
  for (const char* p = name.data(); p < end;) {
    int len = CharLen(p, end);
    if (len == 2 || (*p != '<' && *p != '>')) out.append(p, len);
    p += len;
  }
  return width::ToUpper(out);
}

// Where the element opened at `open` ends: behind the ">" of the closing tag
// that brings its depth back to 0, or the end of the text.
const char* ElementEnd(const char* open, const char* end, const std::string& name) {
  const std::string closing = "/" + name;
  int depth = 1;
  const char* p = ReadTag(open, end).after;
  while (p < end) {
    if (CharLen(p, end) == 2 || *p != '<') {
      p += CharLen(p, end);
      continue;
    }
    Tag tag = ReadTag(p, end);
    if (tag.name == name) ++depth;
    else if (tag.name == closing && --depth == 0) return tag.after;
    p = tag.after;
  }
  return end;
}

}  // namespace

std::string StripTags(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  const char* end = text.data() + text.size();
  std::string out;
  bool inTag = false;
  for (const char* p = text.data(); p < end;) {
    int len = CharLen(p, end);
    if (len == 1 && *p == '<') inTag = true;
    else if (len == 1 && *p == '>') inTag = false;
    else if (!inTag) out.append(p, len);
    p += len;
  }
  return out;
}

std::string ExtractTags(std::string_view text, std::string_view name) {
  const std::string wanted = WantedName(name);
  if (wanted.empty()) return {};
  const char* end = text.data() + text.size();
  std::string out;
  for (const char* p = text.data(); p < end;) {
    if (CharLen(p, end) == 2 || *p != '<') {
      p += CharLen(p, end);
      continue;
    }
    Tag tag = ReadTag(p, end);
    if (tag.name != wanted) {
      p = tag.after;
      continue;
    }
    const char* elementEnd = ElementEnd(p, end, wanted);
    out.append(p, elementEnd);
    out += "\r\n";
    p = elementEnd;
  }
  return out;
}

}  // namespace miro::strlib
