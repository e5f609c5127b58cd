/*
 * Holds the document text as CR-terminated paragraphs whose last CR is kept, and converts it to
 * and from its printed and plain-text forms. Replace is the one editing path. Append and ReadText
 * go through it, so line-break normalising and bookmark adjustment happen only there. WriteText
 * and PrintedText leave out the final mark, and ReadText removes the file's own trailing break.
 */
#include "automation/document.h"

#include <algorithm>

#include "core/sjis.h"

namespace miro::office {

namespace {

std::string Paragraphs(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // The CR of a CR LF pair is skipped and its LF then becomes CR, so CR LF and a lone LF each
    // give one CR; a lone CR is copied as it is.
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
    out += value[i] == '\n' ? '\r' : value[i];
  }
  return out;
}

}  // namespace

std::string PrintedText(const Document& d) {
  std::string out(d.text, 0, d.text.size() - 1);
  std::replace(out.begin(), out.end(), '\v', '\r');
  return out;
}

void Document::Replace(size_t start, size_t end, std::string_view value) {
  end = std::min(end, text.size() - 1);  // the final mark stays
  start = std::min(start, end);
  std::string inserted = Paragraphs(value);
  text.replace(start, end - start, inserted);
  // Example, replacing [2,5) with one character: a position of 7 moves to 7-3+1=5, a start inside
  // the span goes to 2, and an end inside it goes to 3. An end that sits exactly at start also
  // moves to 3, so a bookmark touching the edit from before stretches over the inserted text.
  auto moved = [&](size_t at, bool isEnd) {
    if (at < start || (at == start && !isEnd)) return at;
    if (at >= end) return at - (end - start) + inserted.size();
    return isEnd ? start + inserted.size() : start;
  };
  for (auto& [name, span] : bookmarks) {
    span.start = moved(span.start, false);
    span.end = std::max(span.start, moved(span.end, true));
  }
}

std::string WriteText(const Document& d) {
  std::string out;
  std::string_view body(d.text);
  body.remove_suffix(1);
  for (char c : body) {
    if (c == '\r') out += "\r\n";
    else out += c;
  }
  return out + "\r\n";
}

Document ReadText(std::string_view bytes) {
  Document d;
  d.Append(bytes);
  // Append always leaves a final CR after the file's bytes, so "a\r\n" becomes "a\r\r". Popping
  // one CR makes the file's last break serve as the final paragraph mark.
  if (d.text.size() >= 2 && d.text[d.text.size() - 2] == '\r') d.text.pop_back();  // the file's last line break
  return d;
}

}  // namespace miro::office
