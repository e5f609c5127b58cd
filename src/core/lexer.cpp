/*
 * Byte-level readers for Shift_JIS program text: character classes from 256-entry lookup tables,
 * and functions that move a caller's pointer over blanks, words, numbers, literals, parenthesised
 * groups and line markers. Each reader takes the pointer by reference plus the end of the text and
 * leaves the pointer just after what it consumed. Most readers step by CharLen, so a multibyte
 * character is passed over whole. ReadParen and SplitCallArguments hand quotes to ReadLiteral, so
 * brackets and commas inside a literal are not counted. Unclosed literals and brackets throw
 * std::runtime_error.
 */
#include "core/lexer.h"

#include <array>
#include <stdexcept>

#include "core/number.h"
#include "core/sjis.h"

namespace miro {
namespace {

// Bytes are cast to unsigned char so each indexes 0..255; the tables are built at compile time.
constexpr std::array<bool, 256> MakeSet(std::string_view chars) {
  std::array<bool, 256> set{};
  for (char c : chars) set[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr auto kDelimiters = [] {
  auto s = MakeSet("\t\r \"`#%&()*+,-/:;<=>?\\^");
  s[0xA4] = true;
  return s;
}();
constexpr auto kOperators = MakeSet("%&*+-/<=>^|");
constexpr auto kPairs = MakeSet("&<=>|");

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Returns -1 for a non-hex character, which ends ReadNumber's hex loop.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool IsWordDelimiter(unsigned char c) { return kDelimiters[c]; }
bool IsOperatorChar(char c) { return kOperators[static_cast<unsigned char>(c)]; }
bool IsPairChar(char c) { return kPairs[static_cast<unsigned char>(c)]; }

void SkipSeparators(const char*& p, const char* end) {
  while (p < end && IsSeparator(*p)) ++p;
}

void SkipBlanks(const char*& p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
}

std::string_view ReadWord(const char*& p, const char* end) {
  SkipBlanks(p, end);
  const char* start = p;
  while (p < end) {
    int len = CharLen(p, end);
    // Only single-byte characters act as delimiters, so a two-byte character whose trail byte
    // equals a delimiter stays in the word.
    if (len == 1 && IsWordDelimiter(static_cast<unsigned char>(*p))) break;
    p += len;
  }
  return {start, static_cast<size_t>(p - start)};
}

// The sign is kept even when no digits follow, so "-x" returns "-". Hex is returned in decimal:
// "$ff" gives "255", "-$10" gives "-16", and "$" or an overflow gives "0". A '.' needs a digit
// after it, so "3." stops before the dot.
std::string ReadNumber(const char*& p, const char* end) {
  SkipSeparators(p, end);
  std::string out;
  if (p < end && (*p == '+' || *p == '-')) out += *p++;
  if (p < end && *p == '$') {
    ++p;
    unsigned long long v = 0;
    int digits = 0;
    bool overflow = false;
    while (p < end && HexValue(*p) >= 0) {
      // Any of the top four bits set means the next multiply by 16 would not fit in 64 bits.
      if (v >> 60) overflow = true;
      v = v * 16 + HexValue(*p++);
      ++digits;
    }
    out += (digits == 0 || overflow) ? "0" : std::to_string(v);
    return out;
  }
  const char* start = p;
  while (p < end && IsDigit(*p)) ++p;
  if (p == start) return out;
  if (p + 1 < end && *p == '.' && IsDigit(p[1])) {
    ++p;
    while (p < end && IsDigit(*p)) ++p;
  }
  p += NumberExponentLength(std::string_view(start, p - start), std::string_view(p, end - p));
  out.append(start, p);
  return out;
}

std::string_view ReadLiteral(const char*& p, const char* end) {
  const char* start = p;
  // A backslash inside double quotes makes the next character part of the literal, so \" does not
  // close it.
  if (*p == '"') {
    ++p;
    while (p < end && *p != '"') {
      if (*p == '\\' && p + 1 < end) ++p;
      p += CharLen(p, end);
    }
    if (p >= end) {
      // p is left at end before throwing, so a caller that catches the error and keeps scanning
      // stops there.
      p = end;
      throw std::runtime_error(SJ("対応するカッコ \" または 」 がありません。"));
    }
    ++p;
  } else if (*p == '`') {
    // Inside backquotes every backquote byte is doubled, trail bytes too, so
    // the scan goes byte by byte and a single backquote always ends it.
    ++p;
    while (p < end) {
      if (*p == '`') {
        if (p + 1 < end && p[1] == '`') { p += 2; continue; }
        break;
      }
      ++p;
    }
    if (p >= end) {
      p = end;
      throw std::runtime_error(SJ("対応するカッコ ` または 』 がありません。"));
    }
    ++p;
  } else {  // "@@" and a delimiter character
    p += 2;
    if (p >= end) throw std::runtime_error(SJ("対応するカッコがありません。"));
    // The one- or two-byte character after "@@" is the closing delimiter; a backslash or
    // full-width yen skips the character after it.
    int dlen = CharLen(p, end);
    std::string_view delim(p, dlen);
    p += dlen;
    const std::string& yen = SJ("￥");
    while (p < end && std::string_view(p, CharLen(p, end)) != delim) {
      std::string_view ch(p, CharLen(p, end));
      p += ch.size();
      if ((ch == "\\" || ch == yen) && p < end) p += CharLen(p, end);
    }
    if (p >= end) {
      p = end;
      throw std::runtime_error(SJ("対応するカッコ") + std::string(delim) + SJ("がありません。"));
    }
    p += dlen;
  }
  return {start, static_cast<size_t>(p - start)};
}

std::vector<std::string_view> SplitCallArguments(std::string_view arguments) {
  std::vector<std::string_view> pieces;
  const char* p = arguments.data();
  const char* end = p + arguments.size();
  SkipSeparators(p, end);
  // Pieces after the first keep the blanks after their comma. "1, (a,b), \"x,y\"" gives "1", "
  // (a,b)" and " \"x,y\"". A trailing comma adds no empty piece, but ",," makes one.
  while (p < end) {
    const char* start = p;
    while (p < end && *p != ',') {
      if (*p == '"' || *p == '`' || (*p == '@' && p + 1 < end && p[1] == '@')) ReadLiteral(p, end);
      else if (*p == '(') ReadParen(p, end);
      else p += CharLen(p, end);
    }
    pieces.emplace_back(start, p - start);
    if (p < end) ++p;
  }
  return pieces;
}

std::string_view ReadParen(const char*& p, const char* end) {
  SkipSeparators(p, end);
  // Without a leading '(' it still reads up to the first unmatched ')'. The result excludes both
  // brackets and p ends past the ')'.
  if (p < end && *p == '(') ++p;
  const char* start = p;
  int depth = 1;
  while (p < end) {
    char c = *p;
    if (c == '"' || c == '`' || (c == '@' && p + 1 < end && p[1] == '@')) {
      ReadLiteral(p, end);
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) {
      std::string_view inner(start, static_cast<size_t>(p - start));
      ++p;
      return inner;
    }
    p += CharLen(p, end);
  }
  throw std::runtime_error(SJ("\")\"が対応していません。"));
}

// At most 9 digits are read so n fits in an int. On failure p stays past the whitespace and digits
// it skipped. "\r\n12:x" gives 12 with p at 'x'.
int ReadLineMarker(const char*& p, const char* end) {
  while (p < end && (*p == '\t' || *p == ' ' || *p == '\r' || *p == '\n')) ++p;
  const char* start = p;
  int n = 0;
  while (p < end && IsDigit(*p) && p - start < 9) n = n * 10 + (*p++ - '0');
  bool ok = p > start && p < end && *p == ':';
  if (ok) ++p;
  return ok ? n : -1;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool EndsWithChar(std::string_view s, std::string_view suffix) {
  if (!EndsWith(s, suffix)) return false;
  size_t boundary = s.size() - suffix.size();
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < s.data() + boundary) p += CharLen(p, end);
  return p == s.data() + boundary;
}

}  // namespace miro
