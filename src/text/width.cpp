/*
 * Converts CP932 text between half-width and full-width forms, between upper and lower case, and
 * between hiragana and katakana. Conversions that keep every character's byte length (case and
 * kana kind) rewrite a copy in place through MapText with a per-code function. Width changes build
 * a new string instead, because one byte may become two and a half-width kana followed by a mark
 * becomes one character. The half-width kana mapping lives in KanaTables, built once by Kana() and
 * shared by FullCode and HalfForm. Letter runs that cross the invalid trail byte 7F are indexed
 * through TrailOrdinal.
 */
#include "text/width.h"

#include <array>
#include <unordered_map>

#include "core/sjis.h"

namespace miro::width {
namespace {

constexpr unsigned kFullA = 0x8260, kFullZ = 0x8279;  // Ａ-Ｚ
constexpr unsigned kFulla = 0x8281, kFullz = 0x829A;  // ａ-ｚ
constexpr unsigned kFull0 = 0x824F, kFull9 = 0x8258;  // ０-９
constexpr unsigned kGreekUpper = 0x839F, kGreekLower = 0x83BF, kGreekCount = 24;
constexpr unsigned kCyrillicUpper = 0x8440, kCyrillicLower = 0x8470, kCyrillicCount = 33;
// Roman numerals: capitals in NEC row 13 and among the IBM extensions, small
// ones among the IBM extensions and their NEC-selected copies. A change of
// case gives the forms that Unicode maps back to: NEC capitals, IBM small.
constexpr unsigned kRomanNec = 0x8754, kRomanIbmSmall = 0xFA40, kRomanIbmCapital = 0xFA4A;
constexpr unsigned kRomanNecSmall = 0xEEEF, kRomanCount = 10;
constexpr unsigned kHiraganaFirst = 0x829F, kKatakanaFirst = 0x8340;  // ぁ ァ
constexpr unsigned kKanaCount = 83;                                   // up to ん ン
constexpr unsigned kVoicedMark = 0xDE, kSemiVoicedMark = 0xDF;       // ﾞ ﾟ

// Full-width forms of the ASCII symbols and the space.
struct SymbolPair {
  unsigned code;
  char ascii;
};
constexpr SymbolPair kSymbols[] = {
    {0x8140, ' '},  {0x8149, '!'}, {0x8168, '"'}, {0x8194, '#'}, {0x8190, '$'},
    {0x8193, '%'},  {0x8195, '&'}, {0x8166, '\''}, {0x8169, '('}, {0x816A, ')'},
    {0x8196, '*'},  {0x817B, '+'}, {0x8143, ','}, {0x817C, '-'}, {0x8144, '.'},
    {0x815E, '/'},  {0x8146, ':'}, {0x8147, ';'}, {0x8183, '<'}, {0x8181, '='},
    {0x8184, '>'},  {0x8148, '?'}, {0x8197, '@'}, {0x816D, '['}, {0x818F, '\\'},
    {0x816E, ']'},  {0x814F, '^'}, {0x8151, '_'}, {0x8165, '`'}, {0x816F, '{'},
    {0x8162, '|'},  {0x8170, '}'}, {0x8160, '~'},
    // Second full-width forms of the same symbols.
    {0x814D, '`'},  {0x815F, '\\'}, {0xFA56, '\''}, {0xFA57, '"'},
};

// The full-width counterparts of the half-width bytes A1-DF, in byte order.
constexpr const char* kFullKanaUtf8 =
    "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソ"
    "タチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";

// ｶ-ﾄ and ﾊ-ﾎ take a voiced mark, ﾊ-ﾎ a semi-voiced one; the composed
// character follows its plain one (カ ガ, ハ バ パ); ｳﾞ is ヴ.
unsigned Compose(unsigned plain, unsigned char kana, unsigned char mark) {
  // Returns 0 when there is no composed form, and callers treat 0 as "keep the bytes". Because of
  // the code order above, ﾊ with ﾟ gives the code of ハ plus 2.
  bool voicedRow = (kana >= 0xB6 && kana <= 0xC4) || (kana >= 0xCA && kana <= 0xCE);
  if (mark == kVoicedMark) {
    if (kana == 0xB3) return 0x8394;
    if (voicedRow) return plain + 1;
  }
  if (mark == kSemiVoicedMark && kana >= 0xCA && kana <= 0xCE) return plain + 2;
  return 0;
}

// full maps a half-width byte to its double-byte code and is indexed by byte minus A0, so slot 0
// stays 0. half maps the other way, to either one byte or a kana-and-mark pair.
struct KanaTables {
  std::array<unsigned, 0x40> full{};            // index: byte - 0xA0
  std::unordered_map<unsigned, std::string> half;  // full-width code -> bytes
};

KanaTables BuildKanaTables() {
  KanaTables t;
  // codes holds two bytes per character, one character per byte from A1 to DF in order, read at
  // offset (b - A1) * 2.
  const std::string& codes = SJ(kFullKanaUtf8);
  for (unsigned b = 0xA1; b <= 0xDF; ++b) {
    size_t at = (b - 0xA1) * 2;
    unsigned code = static_cast<unsigned char>(codes[at]) * 256u + static_cast<unsigned char>(codes[at + 1]);
    t.full[b - 0xA0] = code;
    t.half[code] = std::string(1, static_cast<char>(b));
  }
  // Composed forms are added only after all plain entries, because Compose reads full[] for the
  // plain code. Each composed form maps to a two-byte half-width sequence.
  for (unsigned b = 0xA1; b <= 0xDF; ++b) {
    for (unsigned mark : {kVoicedMark, kSemiVoicedMark}) {
      unsigned composed = Compose(t.full[b - 0xA0], static_cast<unsigned char>(b),
                                  static_cast<unsigned char>(mark));
      if (composed) t.half[composed] = {static_cast<char>(b), static_cast<char>(mark)};
    }
  }
  return t;
}

const KanaTables& Kana() {
  // A function-local static: built on the first call and reused after that.
  static const KanaTables tables = BuildKanaTables();
  return tables;
}

// Codes of letters run through the valid trail bytes (40-7E, 80-FC) of one
// lead byte; a run is given by its first code and its length.
unsigned TrailOrdinal(unsigned trail) { return trail - 0x40 - (trail > 0x7F ? 1 : 0); }

// TrailOrdinal counts valid trail bytes from 40, so 7E is 62 and 80 is 63. A code belongs to the
// run only if it has the same lead byte, a valid trail byte and an ordinal offset below count;
// otherwise the result is -1.
int IndexInRun(unsigned code, unsigned first, unsigned count) {
  unsigned trail = code & 0xFF;
  if ((code >> 8) != (first >> 8) || trail < 0x40 || trail == 0x7F) return -1;
  int index = static_cast<int>(TrailOrdinal(trail)) - static_cast<int>(TrailOrdinal(first & 0xFF));
  return index >= 0 && index < static_cast<int>(count) ? index : -1;
}

// The inverse of IndexInRun: the ordinal is turned back into a trail byte, stepping over 7F. For
// first 8340 and index 63 the trail would be 7F, so it becomes 80 and the code is 8380.
unsigned CodeInRun(unsigned first, unsigned index) {
  unsigned trail = 0x40 + TrailOrdinal(first & 0xFF) + index;
  return (first & 0xFF00) | (trail >= 0x7F ? trail + 1 : trail);
}

void AppendCode(std::string& out, unsigned code) {
  // Codes up to FF are single-byte characters and take one byte.
  if (code > 0xFF) out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
}

template <typename Map>
std::string MapText(std::string_view text, Map map) {
  // The map's result is written over the same bytes, so the map must keep each code's byte length.
  // The maps used with it here do.
  std::string out(text);
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = begin; p < end;) {
    int len = CharLen(p, end);
    unsigned code = map(CharCode(p, end));
    size_t at = static_cast<size_t>(p - begin);
    if (len == 2) {
      out[at] = static_cast<char>(code >> 8);
      out[at + 1] = static_cast<char>(code & 0xFF);
    } else {
      out[at] = static_cast<char>(code);
    }
    p += len;
  }
  return out;
}

// Maps a letter between a capital run and a small run of the same length.
unsigned SwapRun(unsigned code, unsigned from, unsigned to, unsigned count) {
  // Codes outside the run come back unchanged, which lets the Greek and Cyrillic swaps be chained.
  int i = IndexInRun(code, from, count);
  return i < 0 ? code : CodeInRun(to, static_cast<unsigned>(i));
}

}  // namespace

char HalfAscii(unsigned code) {
  // Single-byte codes are already half-width and pass through. A result of 0 means there is no
  // half-width form.
  if (code < 0x80) return static_cast<char>(code);
  if (code >= kFullA && code <= kFullZ) return static_cast<char>('A' + (code - kFullA));
  if (code >= kFulla && code <= kFullz) return static_cast<char>('a' + (code - kFulla));
  if (code >= kFull0 && code <= kFull9) return static_cast<char>('0' + (code - kFull0));
  for (const SymbolPair& s : kSymbols)
    if (s.code == code) return s.ascii;
  return 0;
}

unsigned UpperCode(unsigned code) {
  if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
  if (code >= kFulla && code <= kFullz) return code - kFulla + kFullA;
  // Greek, Cyrillic and the Roman numerals all lie at or above 8300, so lower codes stop here.
  if (code < 0x8300) return code;
  // Both small Roman numeral sets map to the NEC capitals. IBM capitals pass through unchanged.
  if (code >= kRomanIbmSmall && code < kRomanIbmSmall + kRomanCount) return kRomanNec + (code - kRomanIbmSmall);
  if (code >= kRomanNecSmall && code < kRomanNecSmall + kRomanCount) return kRomanNec + (code - kRomanNecSmall);
  code = SwapRun(code, kGreekLower, kGreekUpper, kGreekCount);
  return SwapRun(code, kCyrillicLower, kCyrillicUpper, kCyrillicCount);
}

unsigned LowerCode(unsigned code) {
  if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
  if (code >= kFullA && code <= kFullZ) return code - kFullA + kFulla;
  if (code < 0x8300) return code;
  // Both capital sets map to the IBM small forms. So lowering an IBM capital and raising it again
  // yields the NEC capital.
  if (code >= kRomanNec && code < kRomanNec + kRomanCount) return kRomanIbmSmall + (code - kRomanNec);
  if (code >= kRomanIbmCapital && code < kRomanIbmCapital + kRomanCount) return kRomanIbmSmall + (code - kRomanIbmCapital);
  code = SwapRun(code, kGreekUpper, kGreekLower, kGreekCount);
  return SwapRun(code, kCyrillicUpper, kCyrillicLower, kCyrillicCount);
}

std::string ToUpper(std::string_view text) { return MapText(text, UpperCode); }
std::string ToLower(std::string_view text) { return MapText(text, LowerCode); }

unsigned FullCode(unsigned char b) {
  // Returns 0 when the byte has no full-width form: control bytes and bytes above 7E that are not
  // half-width kana.
  if (b >= '0' && b <= '9') return kFull0 + (b - '0');
  if (b >= 'A' && b <= 'Z') return kFullA + (b - 'A');
  if (b >= 'a' && b <= 'z') return kFulla + (b - 'a');
  if (IsHalfKana(b)) return Kana().full[b - 0xA0];
  if (b < 0x20 || b > 0x7E) return 0;
  for (const SymbolPair& s : kSymbols)
    if (static_cast<unsigned char>(s.ascii) == b) return s.code;  // the first form
  return 0;
}

unsigned ComposedKana(unsigned char kana, unsigned char mark) {
  return IsHalfKana(kana) ? Compose(FullCode(kana), kana, mark) : 0;
}

Wide FullAt(const char* p, const char* end) {
  auto b = static_cast<unsigned char>(*p);
  // A kana followed by a mark it can combine with becomes one full-width character that uses two
  // bytes. The bound check makes sure the mark byte exists, so ｶ then ﾞ yields one code with used
  // set to 2.
  if (IsHalfKana(b) && p + 1 < end) {
    if (unsigned c = ComposedKana(b, static_cast<unsigned char>(p[1]))) return {c, 2};
  }
  return {FullCode(b), 1};
}

std::string HalfForm(unsigned code) {
  // Codes below 8140 are not converted. ASCII forms are tried before the kana map, and an empty
  // result tells the caller to keep the original bytes.
  if (code < 0x8140) return {};
  if (char c = HalfAscii(code)) return std::string(1, c);
  auto it = Kana().half.find(code);
  return it == Kana().half.end() ? std::string() : it->second;
}

unsigned HiraganaCode(unsigned code) {
  if (code == 0x8152 || code == 0x8153) return code + 2;  // ヽヾ -> ゝゞ
  // Katakana codes cross trail byte 7F, so they are located by ordinal. The hiragana run lies
  // wholly above 7F and is reached by plain addition. Katakana past the 83rd are left unchanged.
  int i = IndexInRun(code, kKatakanaFirst, kKanaCount);
  return i < 0 ? code : kHiraganaFirst + static_cast<unsigned>(i);
}

unsigned KatakanaCode(unsigned code) {
  if (code == 0x8154 || code == 0x8155) return code - 2;  // ゝゞ -> ヽヾ
  if (code < kHiraganaFirst || code >= kHiraganaFirst + kKanaCount) return code;
  // The hiragana offset goes through CodeInRun, so the step over 7F is applied to the katakana
  // code.
  return CodeInRun(kKatakanaFirst, code - kHiraganaFirst);
}

std::string ToHalfWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end;) {
    int len = CharLen(p, end);
    // Only double-byte characters are looked up. A voiced kana comes out as two bytes (kana and
    // mark), so the output can be as long as the input.
    std::string half = len == 2 ? HalfForm(CharCode(p, end)) : std::string();
    if (half.empty()) out.append(p, len); else out += half;
    p += len;
  }
  return out;
}

std::string ToFullWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end;) {
    int len = CharLen(p, end);
    // Double-byte characters are copied unchanged. w.used is 2 when a kana and a mark were
    // combined, so the loop skips the mark as well.
    Wide w = len == 1 ? FullAt(p, end) : Wide{0, len};
    if (w.code) AppendCode(out, w.code); else out.append(p, w.used);
    p += w.used;
  }
  return out;
}

std::string ToHiragana(std::string_view text) { return MapText(text, HiraganaCode); }
std::string ToKatakana(std::string_view text) { return MapText(text, KatakanaCode); }

std::string AlnumToHalfWidth(std::string_view text) {
  // The set is a static string of two-byte characters, built on the first call and scanned pair by
  // pair by inSet.
  static const std::string& kSet = SJ(
      "０１２３４５６７８９ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ"
      "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"
      "！”＃＄％＆’（）＝－￥［］｛｝＿／＞＜，．＠‘　");
  auto inSet = [](const char* p) {
    for (size_t k = 0; k + 1 < kSet.size(); k += 2)
      if (kSet[k] == p[0] && kSet[k + 1] == p[1]) return true;
    return false;
  };
  std::string out;
  out.reserve(text.size() * 2);
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end;) {
    int len = CharLen(p, end);
    auto b = static_cast<unsigned char>(*p);
    // Members of the set go to half-width ASCII, while half-width kana go the other way, to full
    // width. Everything else is copied, including full-width kana.
    if (len == 2 && inSet(p)) {
      out += HalfAscii(CharCode(p, end));
    } else if (len == 1 && IsHalfKana(b)) {
      AppendCode(out, FullCode(b));
    } else {
      out.append(p, len);
    }
    p += len;
  }
  return out;
}

}  // namespace miro::width
