/*
 * Detects and converts between the Japanese codes Shift_JIS, EUC-JP and JIS (ISO-2022-JP), and
 * encodes BASE64 and mail header words. Each conversion decodes its source into Units (single
 * bytes, half-width katakana bytes, and JIS code pairs of the first or second plane) and writes
 * that list with ToSjis, ToEuc or ToJis, so the six direction functions pair one From step with
 * one To step. Detection scans the bytes until one shows which code the text must be. Mail headers
 * reuse both halves: runs of double-byte characters go to JIS and then BASE64, and decoding goes
 * back through detection into Shift_JIS.
 */
#include "text/jconv.h"

#include <iconv.h>

#include <cstdint>
#include <vector>

#include "core/sjis.h"
#include "text/width.h"

namespace miro::jconv {
namespace {

constexpr unsigned char kEsc = 0x1B;
// Only the first 512 bytes are checked for binary bytes up front; later ones are still caught by
// DetectAt.
constexpr size_t kBinaryWindow = 512;

// Reads past the end as 0, so lookahead at the last bytes needs no bound check.
unsigned char At(std::string_view s, size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; }
bool In(unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; }
bool IsJisByte(unsigned b) { return In(b, 0x21, 0x7E); }
bool IsEucByte(unsigned b) { return In(b, 0xA1, 0xFE); }
// The second byte of a Shift_JIS double-byte character: 0x40 to 0xFC apart from 0x7F.
bool IsTrailByte(unsigned b) { return In(b, 0x40, 0xFC) && b != 0x7F; }

// ---- detection ----

Code AfterHalfKana(std::string_view s, size_t& i) {
  // The byte at i is 0xA1 to 0xDF, half-width katakana in Shift_JIS or a pair's first byte in EUC;
  // the next byte decides, and i is moved onto it.
  unsigned d = At(s, i + 1);
  ++i;
  if (In(d, 0xF0, 0xFE)) return kEuc;
  if (In(d, 0xA1, 0xDF)) return kEucOrSjis;
  if (d < 0xA0) return kSjis;
  if (!In(d, 0xE0, 0xEF)) return kPlain;
  // A kanji lead byte of either code: the bytes behind it decide.
  for (size_t k = i + 1; k < s.size() && At(s, k) >= 0x40; ++k, ++i) {
    unsigned e = At(s, k);
    if (In(e, 0x81, 0x8D) || In(e, 0x8F, 0x9C)) return kSjis;
    if (e == 0xFD || e == 0xFE) return kEuc;
  }
  return kEucOrSjis;
}

// The decision at the byte at i; i is left on the last byte it looked at.
Code DetectAt(std::string_view s, size_t& i) {
  unsigned c = At(s, i), d = At(s, i + 1);
  // Low control bytes and 0xFF mark binary anywhere in the text.
  if (c < 0x08 || c == 0xFF) return kBinary;
  if (c == kEsc) {
    if (d == '$') {
      unsigned e = At(s, i + 2);
      i += 2;
      if (e == 'B') return kJis;
      if (e == '@') return kJisOld;
      // ESC $ B and ESC $ ( D read as JIS and ESC $ @ as the older JIS; i ends on the last byte of
      // the sequence.
      if (e == '(' && At(s, i + 1) == 'D') return ++i, kJis;
      return kPlain;
    }
    ++i;
    if (d == '(' && At(s, i + 1) == 'I') return ++i, kJis;
    return kPlain;
  }
  // These lead bytes exist only in Shift_JIS.
  if (In(c, 0x81, 0x8D) || In(c, 0x8F, 0x9F)) return kSjis;
  // 0x8E is the EUC prefix of half-width katakana and also a Shift_JIS lead byte; a second byte
  // outside 0xA1..0xDF can only be a Shift_JIS trail byte.
  if (c == 0x8E) {
    ++i;
    if (In(d, 0x40, 0x7E) || In(d, 0x80, 0xA0) || In(d, 0xE0, 0xFC)) return kSjis;
    return In(d, 0xA1, 0xDF) ? kEucOrSjis : kPlain;
  }
  if (In(c, 0xF0, 0xFE)) return kEuc;
  // 0xE0 to 0xEF lead pairs in both codes; a second byte below 0xA1 fits only Shift_JIS, and 0xFD
  // or 0xFE fits only EUC.
  if (In(c, 0xE0, 0xEF)) {
    ++i;
    if (In(d, 0x40, 0x7E) || In(d, 0x80, 0xA0)) return kSjis;
    if (d == 0xFD || d == 0xFE) return kEuc;
    return In(d, 0xA1, 0xFC) ? kEucOrSjis : kPlain;
  }
  if (In(c, 0xA1, 0xDF)) return AfterHalfKana(s, i);
  return kPlain;
}

// ---- decoded characters ----

enum class Kind : uint8_t { kByte, kKana, kKanji, kPlane2 };
struct Unit {
  Kind kind;
  uint16_t value;  // the byte, the half-width katakana byte, or the JIS pair
};
using Units = std::vector<Unit>;

Units FromSjis(std::string_view s) {
  Units u;
  u.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned b = At(s, i), t = At(s, i + 1);
    if (width::IsHalfKana(static_cast<unsigned char>(b))) {
      u.push_back({Kind::kKana, static_cast<uint16_t>(b)});
    } else if (IsLeadByte(static_cast<unsigned char>(b)) && i + 1 < s.size() && IsTrailByte(t)) {
      unsigned code = b << 8 | t;
      // Lead bytes from 0xF0 up go to the second plane; the others become their JIS pair, 0x889F
      // becoming 0x3021.
      if (b >= 0xF0) u.push_back({Kind::kPlane2, static_cast<uint16_t>(SjisToPlane2(code))});
      else u.push_back({Kind::kKanji, static_cast<uint16_t>(SjisToJisCode(code))});
      ++i;
    } else {
      // A lead byte at the end or without a valid trail byte is kept as a single byte.
      u.push_back({Kind::kByte, static_cast<uint16_t>(b)});
    }
  }
  return u;
}

Units FromEuc(std::string_view s) {
  Units u;
  u.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned b = At(s, i), d = At(s, i + 1), e = At(s, i + 2);
    // 0x8E before a half-width katakana byte stands for that byte; 0x8F opens a three-byte
    // second-plane character.
    if (b == 0x8E && i + 1 < s.size() && width::IsHalfKana(static_cast<unsigned char>(d))) {
      u.push_back({Kind::kKana, static_cast<uint16_t>(d)});
      ++i;
    } else if (b == 0x8F && i + 2 < s.size() && IsEucByte(d) && IsEucByte(e)) {
      u.push_back({Kind::kPlane2, static_cast<uint16_t>((d & 0x7F) << 8 | (e & 0x7F))});
      i += 2;
    } else if (IsEucByte(b) && i + 1 < s.size() && IsEucByte(d)) {
      // Clearing both high bits gives the JIS pair: B0 A1 becomes 0x3021.
      u.push_back({Kind::kKanji, static_cast<uint16_t>((b & 0x7F) << 8 | (d & 0x7F))});
      ++i;
    } else {
      u.push_back({Kind::kByte, static_cast<uint16_t>(b)});
    }
  }
  return u;
}

enum class JisMode { kRoman, kKanji, kPlane2, kKana };

// An escape sequence at i: the mode it selects and its length; nothing for
// an ESC that starts none of them.
bool ReadEscape(std::string_view s, size_t i, JisMode& mode, size_t& length) {
  unsigned d = At(s, i + 1), e = At(s, i + 2);
  if (d == '$' && e == '(') {
    // Any ESC $ ( not followed by D is taken as the kanji mode, still four bytes long.
    mode = At(s, i + 3) == 'D' ? JisMode::kPlane2 : JisMode::kKanji;
    length = 4;
  } else if (d == '$') {
    mode = JisMode::kKanji;
    length = 3;
  } else if (d == '(') {
    mode = e == 'I' ? JisMode::kKana : JisMode::kRoman;
    length = 3;
  } else {
    return false;
  }
  return true;
}

Units FromJis(std::string_view s) {
  Units u;
  u.reserve(s.size());
  // Text starts in JIS-Roman; each escape sets the mode for what follows and is not kept as a
  // unit.
  JisMode mode = JisMode::kRoman;
  for (size_t i = 0; i < s.size();) {
    unsigned b = At(s, i), d = At(s, i + 1);
    size_t length = 0;
    if (b == kEsc && ReadEscape(s, i, mode, length)) {
      i += length;
    } else if ((mode == JisMode::kKanji || mode == JisMode::kPlane2) && IsJisByte(b) &&
               i + 1 < s.size() && IsJisByte(d)) {
      u.push_back({mode == JisMode::kKanji ? Kind::kKanji : Kind::kPlane2, static_cast<uint16_t>(b << 8 | d)});
      i += 2;
    } else if (mode == JisMode::kKana && In(b, 0x21, 0x5F)) {
      u.push_back({Kind::kKana, static_cast<uint16_t>(b | 0x80)});
      ++i;
    } else {
      // Anything else, such as a line break in kanji mode or an escape that ReadEscape does not
      // know, passes through as a byte.
      u.push_back({Kind::kByte, static_cast<uint16_t>(b)});
      ++i;
    }
  }
  return u;
}

void PutPair(std::string& out, unsigned pair, unsigned high) {
  // high is 0x80 for EUC, which is the JIS pair with both high bits set; 0 writes the pair as it
  // is.
  out += static_cast<char>((pair >> 8) | high);
  out += static_cast<char>((pair & 0xFF) | high);
}

// A second-plane character that Shift_JIS lacks becomes "?".
std::string ToSjis(const Units& units) {
  std::string out;
  out.reserve(units.size() * 2);
  for (const Unit& u : units) {
    if (u.kind == Kind::kByte || u.kind == Kind::kKana) {
      out += static_cast<char>(u.value);
    } else if (unsigned code = u.kind == Kind::kKanji ? JisToSjisCode(u.value) : Plane2ToSjis(u.value)) {
      PutPair(out, code, 0);
    } else {
      out += '?';
    }
  }
  return out;
}

std::string ToEuc(const Units& units) {
  std::string out;
  out.reserve(units.size() * 2);
  for (const Unit& u : units) {
    switch (u.kind) {
      case Kind::kByte: out += static_cast<char>(u.value); break;
      case Kind::kKana: out += '\x8E'; out += static_cast<char>(u.value); break;
      // Second-plane characters get the 0x8F prefix and then the same high-bit pair as first-plane
      // ones.
      case Kind::kPlane2: out += '\x8F'; [[fallthrough]];
      case Kind::kKanji: PutPair(out, u.value, 0x80); break;
    }
  }
  return out;
}

// Writes JIS: single bytes in JIS-Roman (ESC ( J), JIS X 0208 after ESC $ B,
// the second plane after ESC $ ( D; the text ends in JIS-Roman.
class JisWriter {
 public:
  void Byte(unsigned b) { Shift(JisMode::kRoman); out_ += static_cast<char>(b); }
  void Pair(JisMode mode, unsigned pair) { Shift(mode); PutPair(out_, pair, 0); }
  // Moves the buffer out, so a writer serves one text.
  std::string Finish() { Shift(JisMode::kRoman); return std::move(out_); }

 private:
  void Shift(JisMode mode) {
    // An escape is written only when the mode changes, so a run of kanji costs one escape.
    if (mode == mode_) return;
    mode_ = mode;
    out_ += mode == JisMode::kRoman ? "\x1B(J" : mode == JisMode::kKanji ? "\x1B$B" : "\x1B$(D";
  }
  std::string out_;
  JisMode mode_ = JisMode::kRoman;
};

// Half-width katakana cannot be written in this JIS: each becomes its
// full-width character, a following voiced or semi-voiced mark combined.
std::string ToJis(const Units& units) {
  JisWriter w;
  for (size_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
    if (u.kind == Kind::kByte) {
      w.Byte(u.value);
    } else if (u.kind == Kind::kKana) {
      auto kana = static_cast<unsigned char>(u.value);
      unsigned full = 0;
      if (i + 1 < units.size() && units[i + 1].kind == Kind::kKana)
        full = width::ComposedKana(kana, static_cast<unsigned char>(units[i + 1].value));
      if (full) ++i; else full = width::FullCode(kana);
      // The full-width Shift_JIS code is turned into its JIS pair for the writer.
      w.Pair(JisMode::kKanji, SjisToJisCode(full));
    } else {
      w.Pair(u.kind == Kind::kKanji ? JisMode::kKanji : JisMode::kPlane2, u.value);
    }
  }
  return w.Finish();
}

// ---- BASE64 ----

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// ---- mail header words ----

constexpr std::string_view kWordStart = "=?ISO-2022-JP?B?";
constexpr std::string_view kWordEnd = "?=";

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    char c = text[at + k];
    // Only the text is upper-cased, so the prefix must already be upper case.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[k]) return false;
  }
  return true;
}

// The first encoded-word start at a character start at or behind `from`.
size_t FindWordStart(std::string_view text, size_t from) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // Steps by whole characters so that a match is not found inside a double-byte character.
  for (const char* p = begin + from; p < end; p += CharLen(p, end))
    if (StartsWithNoCase(text, static_cast<size_t>(p - begin), kWordStart)) return static_cast<size_t>(p - begin);
  return std::string_view::npos;
}

std::string EncodedWord(std::string_view run) {
  return std::string(kWordStart) + Base64Encode(SjisToJis(run)) + std::string(kWordEnd);
}

// ---- UTF-8 ----

bool HasCp932() {
  // Opening a converter is the test; the answer is cached for the rest of the run.
  static const bool available = [] {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
  }();
  return available;
}

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

Code Detect(std::string_view s) {
  size_t n = s.size();
  // Binary bytes in the window decide at once, before any other test.
  for (size_t i = 0; i < kBinaryWindow && i + 1 < n; ++i)
    if (At(s, i) < 0x08 || At(s, i) == 0xFF) return kBinary;
  Code result = kPlain;
  // Scanning stops at the first definite code; an undecided EUC-or-Shift_JIS result is kept while
  // later bytes may still settle it, and DetectAt moves i over the bytes it used.
  for (size_t i = 0; (result == kPlain || result == kEucOrSjis) && i + 1 < n; ++i) {
    Code c = DetectAt(s, i);
    if (c != kPlain) result = c;
  }
  return result;
}

Code CodeOfName(std::string_view name) {
  // Names are compared ignoring case; any name other than EUC or JIS means Shift_JIS.
  std::string upper = width::ToUpper(name);
  if (upper == "EUC") return kEuc;
  if (upper == "JIS") return kJis;
  return kSjis;
}

std::string Convert(std::string_view text, Code from, Code to) {
  auto isJis = [](Code c) { return c == kJis || c == kJisOld; };
  // Both JIS kinds are written the same way, so converting between them copies; pairs with no
  // converter, such as plain, binary or undecided text, are copied unchanged too.
  if (from == to || (isJis(from) && isJis(to))) return std::string(text);
  if (isJis(from)) {
    if (to == kEuc) return JisToEuc(text);
    if (to == kSjis) return JisToSjis(text);
  } else if (from == kEuc) {
    if (isJis(to)) return EucToJis(text);
    if (to == kSjis) return EucToSjis(text);
  } else if (from == kSjis) {
    if (isJis(to)) return SjisToJis(text);
    if (to == kEuc) return SjisToEuc(text);
  }
  return std::string(text);
}

std::string ConvertDetected(std::string_view text, Code to) { return Convert(text, Detect(text), to); }

std::string SjisToEuc(std::string_view text) { return ToEuc(FromSjis(text)); }
std::string SjisToJis(std::string_view text) { return ToJis(FromSjis(text)); }
std::string EucToSjis(std::string_view text) { return ToSjis(FromEuc(text)); }
std::string EucToJis(std::string_view text) { return ToJis(FromEuc(text)); }
std::string JisToSjis(std::string_view text) { return ToSjis(FromJis(text)); }
std::string JisToEuc(std::string_view text) { return ToEuc(FromJis(text)); }

unsigned JisToSjisCode(unsigned jis) {
  unsigned j1 = jis >> 8, j2 = jis & 0xFF;
  // Two JIS rows share one Shift_JIS lead byte, the odd row taking the low trail range: for 0x3021
  // the row 0x30 is even, so the lead is 0x88 and the trail 0x21 + 0x7E = 0x9F, giving 0x889F.
  unsigned s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
  unsigned s2 = (j1 & 1) ? (j2 < 0x60 ? j2 + 0x1F : j2 + 0x20) : j2 + 0x7E;
  return s1 << 8 | s2;
}

unsigned SjisToJisCode(unsigned sjis) {
  unsigned s1 = sjis >> 8, s2 = sjis & 0xFF;
  // Inverse of JisToSjisCode: a trail above 0x9E belongs to the even row, so 0x889F gives back row
  // 0x30 and cell 0x21.
  unsigned j1 = (s1 - (s1 >= 0xA0 ? 0xB0 : 0x70)) * 2 - (s2 <= 0x9E ? 1 : 0);
  unsigned j2 = s2 < 0x80 ? s2 - 0x1F : s2 <= 0x9E ? s2 - 0x20 : s2 - 0x7E;
  return j1 << 8 | j2;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  // Without a CP932 converter in iconv, both directions give no value.
  if (!HasCp932()) return std::nullopt;
  // Text after the first NUL byte is dropped before conversion.
  return Utf8ToSjis(UpToZero(utf8));
}

std::optional<std::string> Cp932ToUtf8(std::string_view sjis) {
  if (!HasCp932()) return std::nullopt;
  return SjisToUtf8(UpToZero(sjis));
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? At(bytes, i + k) : 0u);
    // n input bytes give n + 1 characters, and "=" fills the group: "M" (0x4D) gives the values 19
    // and 16, so "TQ==".
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kBase64[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0, fill = 0;  // characters of the current group, "=" among them
  auto flush = [&] {
    // Shifts a short group up to 24 bits; a group of count characters with fill padding holds
    // count - fill - 1 bytes, so "TQ==" and unpadded "TQ" each give one byte.
    int bytes = count - fill - 1;
    bits <<= 6 * (4 - count);
    for (int k = 0; k < bytes; ++k) out += static_cast<char>((bits >> (16 - 8 * k)) & 0xFF);
    bits = 0;
    count = fill = 0;
  };
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // Whitespace anywhere is skipped, so line-wrapped BASE64 decodes.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    int v = Base64Value(c);
    if (c == '=') {
      // Padding is allowed only after two characters of a group, and no data character may follow
      // it within the group.
      if (count < 2) return std::nullopt;
      ++fill;
      v = 0;
    } else if (v < 0 || fill > 0) {
      return std::nullopt;
    }
    bits = bits << 6 | static_cast<uint32_t>(v);
    if (++count == 4) flush();
  }
  // A last group without padding is still decoded; a single leftover character gives no byte.
  if (count > 0) flush();
  return out;
}

std::string MailHeaderEncode(std::string_view text) {
  std::string out, run;
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end;) {
    int len = CharLen(p, end);
    // Only double-byte characters are gathered; each single byte ends the run and is copied as it
    // is, so "ab" then two kana give "ab" and one encoded word.
    if (len == 2) {
      run.append(p, 2);
    } else {
      if (!run.empty()) out += EncodedWord(run), run.clear();
      out += *p;
    }
    p += len;
  }
  if (!run.empty()) out += EncodedWord(run);
  return out;
}

std::optional<std::string> MailHeaderDecode(std::string_view text) {
  std::string s(text);
  for (size_t from = 0;;) {
    size_t at = FindWordStart(s, from);
    if (at == std::string::npos) break;
    size_t data = at + kWordStart.size();
    size_t close = s.find(kWordEnd, data);
    if (close == std::string::npos) {
      // A start with no closing "?=" loses only its marker, and the search resumes at the same
      // place.
      s.erase(at, kWordStart.size());
      from = at;
      continue;
    }
    std::optional<std::string> bytes = Base64Decode(std::string_view(s).substr(data, close - data));
    // Bad BASE64 in any word makes the whole decode fail.
    if (!bytes) return std::nullopt;
    *bytes += "\x1B(J";
    s.replace(at, close + kWordEnd.size() - at, *bytes);
    // Searching resumes after the inserted bytes, so decoded text is not searched again.
    from = at + bytes->size();
  }
  // The whole header, plain and JIS parts together, is then detected and converted to Shift_JIS.
  return ConvertDetected(s, kSjis);
}

}  // namespace miro::jconv
