/*
 * Implements the CP932 string library on top of Text, a scanner that steps whole characters with
 * CharLen and jumps eight bytes at a time over pure ASCII. Searches go through FindFrom, which
 * finds candidate bytes with memchr and accepts one only where the character walk lands exactly on
 * it. Matching stops at the first zero byte, while copying runs to the true end. The public
 * functions turn 1-based positions and counts into character starts with WalkTo and Skip, then
 * copy or splice the byte ranges between them.
 */
#include "text/strlib.h"

#include <cstdint>
#include <cstring>

#include "core/csv.h"
#include "core/sjis.h"

namespace miro::strlib {
namespace {

// A text under scan: matches are looked for only before `limit`, the first
// zero byte; copying goes on to `end`.
struct Text {
  const char* begin;
  const char* end;
  const char* limit;

  explicit Text(std::string_view s) : begin(s.data()), end(s.data() + s.size()) {
    const void* nul = std::memchr(begin, 0, s.size());
    limit = nul ? static_cast<const char*>(nul) : end;
  }
  int Len(const char* p) const { return CharLen(p, end); }
  size_t Offset(const char* p) const { return static_cast<size_t>(p - begin); }
  bool MatchesAt(const char* p, std::string_view needle) const {
    // The length check against limit keeps a match from reaching the zero byte or anything behind
    // it.
    return !needle.empty() && static_cast<size_t>(limit - p) >= needle.size() &&
           std::memcmp(p, needle.data(), needle.size()) == 0;
  }
  // Eight bytes at p without a high bit: eight one-byte characters.
  bool AsciiRun(const char* p, const char* to) const {
    if (to - p < 8) return false;
    uint64_t chunk;
    std::memcpy(&chunk, p, 8);
    // From a character start, eight bytes with no high bit are eight one-byte characters, since
    // every lead byte has its high bit set.
    return (chunk & 0x8080808080808080ull) == 0;
  }
  // From the character start p to the first character start at or behind q.
  const char* WalkTo(const char* p, const char* q) const {
    while (p < q) p += AsciiRun(p, q) ? 8 : Len(p);
    // The eight-byte jump needs eight bytes before q, so it never passes q; a two-byte step can,
    // and then the result is the start just behind q.
    return p;
  }
  // The character start reached from p after skipping count characters.
  const char* Skip(const char* p, int64_t count) const {
    // Skipping stops at end, so a count beyond the text yields end.
    while (count > 0 && p < end) {
      if (count >= 8 && AsciiRun(p, end)) {
        p += 8;
        count -= 8;
      } else {
        p += Len(p);
        --count;
      }
    }
    return p;
  }
  // The first match at a character start from p (itself a character start).
  // Candidates are found by the needle's first byte; walking the characters
  // up to one tells whether it starts a character.
  const char* FindFrom(const char* p, std::string_view needle) const {
    if (needle.empty()) return nullptr;
    while (p < limit && static_cast<size_t>(limit - p) >= needle.size()) {
      // span covers the bytes where the needle still fits before limit: with 10 bytes left and a
      // 3-byte needle, candidates lie in the first 8.
      size_t span = static_cast<size_t>(limit - p) - needle.size() + 1;
      const char* q = static_cast<const char*>(std::memchr(p, needle[0], span));
      if (!q) return nullptr;
      p = WalkTo(p, q);
      // q was a trail byte, and p now sits on the next character start behind it, so the search
      // continues from there.
      if (p != q) continue;
      if (MatchesAt(q, needle)) return q;
      // A mismatch at a real character start moves on by that character.
      p += Len(p);
    }
    return nullptr;
  }
  // The character start reached after skipping count characters.
  const char* SkipChars(int64_t count) const { return Skip(begin, count); }
  std::string_view From(const char* p) const { return {p, static_cast<size_t>(end - p)}; }
};

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// ---- measuring and searching ----

size_t Find(std::string_view haystack, std::string_view needle, size_t start) {
  if (start < 1) start = 1;
  // A start equal to the size is still searched; a start larger than the size finds nothing.
  if (needle.empty() || haystack.empty() || haystack.size() < start) return 0;
  Text t(haystack);
  // A start that falls on a trail byte moves to the next character: in "ア", start 2 begins the
  // search at byte 3.
  const char* p = t.WalkTo(t.begin, t.begin + (start - 1));
  const char* hit = t.FindFrom(p, needle);
  return hit ? t.Offset(hit) + 1 : 0;
}

size_t CountOf(std::string_view text, std::string_view word) {
  Text t(text);
  size_t count = 0;
  // The search resumes behind the whole word, so "aa" occurs once in "aaa". An empty word returns
  // no match, so it counts 0.
  for (const char* p = t.FindFrom(t.begin, word); p; p = t.FindFrom(p + word.size(), word))
    ++count;
  return count;
}

size_t CharCount(std::string_view text) {
  Text t(text);
  size_t count = 0;
  for (const char* p = t.begin; p < t.end; ++count) {
    if (t.AsciiRun(p, t.end)) {
      p += 8;
      // Together with the loop's own increment this counts 8 for the eight-byte run.
      count += 7;
    } else {
      p += t.Len(p);
    }
  }
  return count;
}

size_t LineCount(std::string_view text) {
  size_t lines = 0;
  bool open = false;  // a line has started and not ended yet
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // For CR LF the LF is stepped over while c stays CR, so the pair counts as one break.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (IsBreak(c)) {
      ++lines;
      open = false;
    } else {
      open = true;
    }
  }
  // "a\r\nb" is one break plus an open line, 2 in all; "a\n" is 1.
  return lines + (open ? 1 : 0);
}

// ---- copying ----

std::string CopyChars(std::string_view text, int64_t first, int64_t count) {
  if (count <= 0) return {};
  // last is taken before first is clamped: first -1 with count 3 gives last 1, hence one
  // character.
  int64_t last = first + count - 1;
  if (first < 1) first = 1;
  if (last < first) return {};
  Text t(text);
  const char* from = t.SkipChars(first - 1);
  return std::string(from, t.Skip(from, last - first + 1));
}

std::string LeftChars(std::string_view text, int64_t count) {
  if (count <= 0) return {};
  Text t(text);
  return std::string(t.begin, t.SkipChars(count));
}

std::string SkipChars(std::string_view text, int64_t count) {
  Text t(text);
  return std::string(t.From(t.SkipChars(count)));
}

std::string RightChars(std::string_view text, int64_t count) {
  if (count <= 0) return {};
  int64_t total = static_cast<int64_t>(CharCount(text));
  // Asking for at least the whole length returns the text unchanged.
  return count >= total ? std::string(text) : SkipChars(text, total - count);
}

std::string CopyBytes(std::string_view text, int64_t first, int64_t count) {
  if (count < 0) return {};
  if (first < 1) first = 1;
  int64_t size = static_cast<int64_t>(text.size());
  if (first > size) return {};
  // A count of 0 gives an empty text; a count past the end is cut to the bytes that remain.
  return std::string(text.substr(static_cast<size_t>(first - 1),
                                 static_cast<size_t>(std::min(count, size - first + 1))));
}

// ---- replacing ----

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  Text t(text);
  std::string out;
  out.reserve(text.size());
  const char* copied = t.begin;
  // The next search starts behind the replaced occurrence, so occurrences never overlap and the
  // inserted text is never searched.
  for (const char* p = t.FindFrom(t.begin, from); p; p = t.FindFrom(copied, from)) {
    out.append(copied, p);
    out.append(to);
    copied = p + from.size();
  }
  out.append(copied, t.end);
  return out;
}

std::string ReplaceNth(std::string_view text, int64_t n, std::string_view from,
                       std::string_view to) {
  if (n <= 0) return std::string(text);
  if (from.empty()) return std::string(to) + std::string(text);
  Text t(text);
  const char* p = t.FindFrom(t.begin, from);
  for (int64_t k = 1; p && k < n; ++k) p = t.FindFrom(p + from.size(), from);
  // With fewer than n occurrences the text comes back unchanged.
  if (!p) return std::string(text);
  std::string out(t.begin, p);
  out.append(to);
  out.append(p + from.size(), t.end);
  return out;
}

// ---- cutting ----

Cut CutBefore(std::string_view text, std::string_view delimiter) {
  Text t(text);
  const char* p = t.FindFrom(t.begin, delimiter);
  // An empty delimiter never matches either, so then the whole text is taken and rest is empty.
  if (!p) return {std::string(text), {}};
  return {std::string(t.begin, p), std::string(t.From(p + delimiter.size()))};
}

Cut CutBeforeEscaped(std::string_view text, std::string_view delimiter, char escape) {
  Text t(text);
  Cut cut;
  for (const char* p = t.begin; p < t.end;) {
    // The delimiter is tried at each character start before the escape is looked at. With "," as
    // delimiter and "\" as escape, "a\,b,c" takes "a\,b" and leaves "c". The escape stays in the
    // taken part.
    if (t.MatchesAt(p, delimiter)) {
      cut.rest = std::string(t.From(p + delimiter.size()));
      return cut;
    }
    int len = t.Len(p);
    // An escape as the last byte is taken alone.
    if (len == 1 && *p == escape && p + 1 < t.end) len += t.Len(p + 1);
    cut.taken.append(p, len);
    p += len;
  }
  return cut;
}

std::optional<Cut> CutRange(std::string_view text, std::string_view start,
                            std::string_view stop) {
  Text t(text);
  const char* from = t.FindFrom(t.begin, start);
  if (!from) return std::nullopt;
  // The stop marker is searched from the start marker's own position, so it may overlap it; with
  // no stop marker found, an empty one included, the range runs to the end.
  const char* stopAt = t.FindFrom(from, stop);
  const char* to = stopAt ? stopAt + stop.size() : t.end;
  // The rest is the text before the range followed by the text behind it.
  Cut cut{std::string(from, to), std::string(t.begin, from)};
  cut.rest.append(to, t.end);
  return cut;
}

std::string SplitToColumn(std::string_view text, std::string_view separator) {
  if (text.empty()) return {};
  if (separator.empty()) return CsvQuoteCell(std::string(text)) + "\r\n";
  Text t(text);
  std::string out;
  const char* piece = t.begin;
  for (const char* p = t.FindFrom(t.begin, separator); p; p = t.FindFrom(piece, separator)) {
    out += CsvQuoteCell(std::string(piece, p)) + "\r\n";
    piece = p + separator.size();
  }
  // Only a non-empty last piece becomes a row; empty pieces between two separators still give rows
  // of their own.
  if (piece < t.end) out += CsvQuoteCell(std::string(t.From(piece))) + "\r\n";
  return out;
}

// ---- shaping ----

std::string Trim(std::string_view text) {
  // The byte-wise pass cannot split a character, since trail bytes are 40 or above.
  auto control = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && control(text.front())) text.remove_prefix(1);
  while (!text.empty() && control(text.back())) text.remove_suffix(1);
  Text t(text);
  auto blank = [&](const char* p) {
    // 8140 is the full-width space.
    if (t.Len(p) == 2) return CharCode(p, t.end) == 0x8140;
    return *p == ' ' || *p == '\t' || IsBreak(*p);
  };
  const char* first = t.begin;
  while (first < t.end && blank(first)) first += t.Len(first);
  const char* keepEnd = first;
  // The scan runs forward so that trail bytes are never read as blanks; keepEnd ends up behind the
  // last character that is not blank.
  for (const char* p = first; p < t.end; p += t.Len(p))
    if (!blank(p)) keepEnd = p + t.Len(p);
  return std::string(first, keepEnd);
}

std::string Paragraph(std::string_view text, int64_t n) {
  if (n < 1) return {};
  Text t(text);
  const char* start = t.begin;
  for (const char* p = t.begin; p < t.end;) {
    // Only a CR can begin a paragraph break; a lone LF is ordinary text.
    if (*p != '\r') {
      p += t.Len(p);
      continue;
    }
    const char* q = p + 1;
    if (q < t.end && *q == '\n') ++q;
    // A break ends a paragraph only when another CR follows CR or CR LF, that is, at a blank line.
    // The whole run of CR and LF then belongs to the paragraph. In "a\r\n\r\nb", paragraph 1 is
    // "a\r\n\r\n" and paragraph 2 is "b".
    if (q < t.end && *q == '\r') {
      while (q < t.end && IsBreak(*q)) ++q;
      if (--n == 0) return std::string(start, q);
      start = q;
    }
    p = q;
  }
  // The text behind the last break is a paragraph only when it is not empty.
  if (start < t.end && n == 1) return std::string(t.From(start));
  return {};
}

std::string PadLeft(std::string_view text, size_t width, char fill) {
  if (text.size() >= width) return std::string(text);
  return std::string(width - text.size(), fill) + std::string(text);
}

std::string HexDump(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3 + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    // The last byte is also followed by "," unless it is a 16th byte: "AB" gives "41,42,".
    out += (i + 1) % 16 == 0 ? "\r\n" : ",";
  }
  return out;
}

}  // namespace miro::strlib
