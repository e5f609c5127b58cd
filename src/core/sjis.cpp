/*
 * Converts between CP932 and UTF-8 through iconv, replacing each unconvertible or truncated
 * character with "?", and provides the word splitter and the UTF-8 test declared beside them, all
 * of which walk the text by whole characters. Convert drives both conversions, collecting output
 * in 4096-byte chunks.
 */
#include "core/sjis.h"

#include <iconv.h>

#include <cerrno>

namespace miro {
namespace {

// Converts with iconv; an unconvertible or truncated sequence becomes "?" and
// the scan goes on behind its first byte (or whole character when known).
std::string Convert(const char* to, const char* from, std::string_view in,
                    bool fromSjis) {
  iconv_t cd = iconv_open(to, from);
  // When iconv does not know the pair of encodings, the input comes back unconverted.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 3 / 2 + 8);
  char buf[4096];
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, dst - buf);
    if (r != static_cast<size_t>(-1)) continue;
    // E2BIG only means the chunk is full; its bytes were already appended, so the call repeats
    // with a fresh buffer.
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: skip one character of the input.
    size_t skip = 1;
    // A bad CP932 pair, a lead byte followed by any other byte, becomes one "?", not two.
    if (fromSjis && left >= 2 && IsLeadByte(static_cast<unsigned char>(*src))) skip = 2;
    if (!fromSjis) {
      unsigned char c = static_cast<unsigned char>(*src);
      // The lead byte gives the expected length, but only continuation bytes that follow are
      // skipped: a truncated "E3 81" at the end is skipped as two bytes and becomes one "?".
      size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      skip = 1;
      while (skip < n && skip < left &&
             (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80)
        ++skip;
    }
    if (skip > left) skip = left;
    src += skip;
    left -= skip;
    out += '?';
    // Resets the conversion state so the next call starts afresh behind the skipped bytes.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* dst = buf;
  size_t room = sizeof buf;
  // Flushes any final shift sequence into the buffer before closing.
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf, dst - buf);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Utf8ToSjis(std::string_view utf8) {
  return Convert("CP932", "UTF-8", utf8, false);
}

std::string SjisToUtf8(std::string_view sjis) {
  return Convert("UTF-8", "CP932", sjis, true);
}

std::vector<std::string> SplitQuotedWords(std::string_view text, std::string_view blanks) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    int len = CharLen(p, end);
    char c = *p;
    if (len == 1 && c == '"') {
      // A quote marks a word even when nothing follows it, so "\"\"" yields one empty word.
      quoted = !quoted;
      inWord = true;
    } else if (len == 1 && !quoted && blanks.find(c) != std::string_view::npos) {
      // Runs of blanks produce no empty words; blanks inside quotes stay in the word, and only
      // one-byte characters are compared with blanks and the quote.
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word.append(p, static_cast<size_t>(len));
      inWord = true;
    }
    p += len;
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

bool LooksLikeUtf8(std::string_view s) {
  bool multi = false;
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) { ++i; continue; }
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // C0 and C1 leads are rejected, as is a sequence cut short by the end of the text; pure ASCII
    // returns false because multi stays false.
    if (len == 0 || (len == 2 && c < 0xC2) || i + len > n) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    multi = true;
    i += len;
  }
  return multi;
}

}  // namespace miro
