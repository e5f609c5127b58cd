#include "text/collate.h"

#include <iconv.h>

#include <cstdint>
#include <vector>

#include "core/sjis.h"
#include "text/width.h"

namespace miro::collate {
namespace {

// Script groups, in their sorting order.
enum Group : uint32_t { kSymbol = 1, kDigit, kLatin, kGreek, kCyrillic, kKana, kOther };

// Marks on a kana, in their sorting order.
enum Mark : uint8_t { kSmall = 0, kPlain = 1, kVoiced = 2, kSemiVoiced = 3, kLong = 4 };

// Variants that compare equal until the last level.
enum Variant : uint8_t { kHalfOrHiragana = 0, kFullOrKatakana = 1, kHalfKana = 2 };

struct Element {
  uint32_t primary;
  uint8_t mark = kPlain;
  uint8_t variant = kHalfOrHiragana;
};

constexpr uint32_t Key(Group g, uint32_t value) { return (static_cast<uint32_t>(g) << 24) | value; }

// Syllables: あいうえお (0-4), かきくけこ (5-9), さ (10-14), た (15-19),
// な (20-24), は (25-29), ま (30-34), やゆよ (35-37), ら (38-42),
// わ ゐ ゑ を (43-46), ん (47).
struct Kana {
  uint8_t syllable;
  uint8_t mark;
};

// The hiragana ぁ (829F) to ん (82F1) in code order; katakana ァ to ン follow
// the same order, then ヴ ヵ ヶ.
constexpr Kana kKanaTable[] = {
    {0, kSmall},  {0, kPlain},  {1, kSmall},  {1, kPlain},  {2, kSmall},  {2, kPlain},
    {3, kSmall},  {3, kPlain},  {4, kSmall},  {4, kPlain},                              // ぁ-お
    {5, kPlain},  {5, kVoiced}, {6, kPlain},  {6, kVoiced}, {7, kPlain},  {7, kVoiced},
    {8, kPlain},  {8, kVoiced}, {9, kPlain},  {9, kVoiced},                             // か-ご
    {10, kPlain}, {10, kVoiced}, {11, kPlain}, {11, kVoiced}, {12, kPlain}, {12, kVoiced},
    {13, kPlain}, {13, kVoiced}, {14, kPlain}, {14, kVoiced},                           // さ-ぞ
    {15, kPlain}, {15, kVoiced}, {16, kPlain}, {16, kVoiced}, {17, kSmall}, {17, kPlain},
    {17, kVoiced}, {18, kPlain}, {18, kVoiced}, {19, kPlain}, {19, kVoiced},            // た-ど
    {20, kPlain}, {21, kPlain}, {22, kPlain}, {23, kPlain}, {24, kPlain},               // な-の
    {25, kPlain}, {25, kVoiced}, {25, kSemiVoiced}, {26, kPlain}, {26, kVoiced},
    {26, kSemiVoiced}, {27, kPlain}, {27, kVoiced}, {27, kSemiVoiced}, {28, kPlain},
    {28, kVoiced}, {28, kSemiVoiced}, {29, kPlain}, {29, kVoiced}, {29, kSemiVoiced},   // は-ぽ
    {30, kPlain}, {31, kPlain}, {32, kPlain}, {33, kPlain}, {34, kPlain},               // ま-も
    {35, kSmall}, {35, kPlain}, {36, kSmall}, {36, kPlain}, {37, kSmall}, {37, kPlain}, // ゃ-よ
    {38, kPlain}, {39, kPlain}, {40, kPlain}, {41, kPlain}, {42, kPlain},               // ら-ろ
    {43, kSmall}, {43, kPlain}, {44, kPlain}, {45, kPlain}, {46, kPlain}, {47, kPlain}, // ゎ-ん
    {2, kVoiced}, {5, kSmall},  {8, kSmall},                                            // ヴヵヶ
};
constexpr int kKanaCount = sizeof(kKanaTable) / sizeof(kKanaTable[0]);
static_assert(kKanaCount == 83 + 3);

// Half-width katakana ｦ (A6) to ﾝ (DD); ｰ (B0) is the long mark.
constexpr Kana kHalfKanaTable[] = {
    {46, kPlain}, {0, kSmall},  {1, kSmall},  {2, kSmall},  {3, kSmall},  {4, kSmall},
    {35, kSmall}, {36, kSmall}, {37, kSmall}, {17, kSmall}, {0, kLong},   {0, kPlain},
    {1, kPlain},  {2, kPlain},  {3, kPlain},  {4, kPlain},  {5, kPlain},  {6, kPlain},
    {7, kPlain},  {8, kPlain},  {9, kPlain},  {10, kPlain}, {11, kPlain}, {12, kPlain},
    {13, kPlain}, {14, kPlain}, {15, kPlain}, {16, kPlain}, {17, kPlain}, {18, kPlain},
    {19, kPlain}, {20, kPlain}, {21, kPlain}, {22, kPlain}, {23, kPlain}, {24, kPlain},
    {25, kPlain}, {26, kPlain}, {27, kPlain}, {28, kPlain}, {29, kPlain}, {30, kPlain},
    {31, kPlain}, {32, kPlain}, {33, kPlain}, {34, kPlain}, {35, kPlain}, {36, kPlain},
    {37, kPlain}, {38, kPlain}, {39, kPlain}, {40, kPlain}, {41, kPlain}, {42, kPlain},
    {43, kPlain}, {47, kPlain},
};
static_assert(sizeof(kHalfKanaTable) / sizeof(kHalfKanaTable[0]) == 0xDD - 0xA6 + 1);

// The vowel a syllable ends in, or -1 for ん.
int VowelOf(int syllable) {
  static constexpr int8_t kRowVowels[] = {0, 2, 4, 0, 1, 3, 4, -1};  // や ゆ よ わ ゐ ゑ を ん
  if (syllable < 35) return syllable % 5;
  if (syllable < 38) return kRowVowels[syllable - 35];
  if (syllable < 43) return (syllable - 38) % 5;
  return kRowVowels[syllable - 40];
}

// Half-width punctuation sorts with its full-width form: ｡ ｢ ｣ ､ ･.
constexpr unsigned kHalfPunctuation[] = {0x8142, 0x8175, 0x8176, 0x8141, 0x8145};

constexpr unsigned kLongMark = 0x815B;  // ー

Element KanaElement(const Kana& k, Variant v) {
  return {Key(kKana, k.syllable), k.mark, v};
}

// The element of one character; the long mark and the half-width voicing
// marks are handled by the caller, since they depend on the previous kana.
Element ElementOf(unsigned code, bool twoBytes) {
  if (!twoBytes) {
    if (code >= '0' && code <= '9') return {Key(kDigit, code - '0')};
    if (code >= 'A' && code <= 'Z') return {Key(kLatin, code - 'A')};
    if (code >= 'a' && code <= 'z') return {Key(kLatin, code - 'a')};
    if (code >= 0xA1 && code <= 0xA5)
      return {Key(kSymbol, 0x10000 + kHalfPunctuation[code - 0xA1]), kPlain, kHalfKana};
    if (code >= 0xA6 && code <= 0xDD) return KanaElement(kHalfKanaTable[code - 0xA6], kHalfKana);
    return {Key(kSymbol, code)};
  }
  if (code >= 0x829F && code <= 0x82F1) return KanaElement(kKanaTable[code - 0x829F], kHalfOrHiragana);
  if (code >= 0x8340 && code <= 0x8396 && code != 0x837F) {
    int index = static_cast<int>(code - 0x8340) - (code > 0x837F ? 1 : 0);
    if (index < kKanaCount) return KanaElement(kKanaTable[index], kFullOrKatakana);
  }
  if (code >= 0x839F && code <= 0x83B6) return {Key(kGreek, code - 0x839F), kPlain, kFullOrKatakana};
  if (code >= 0x83BF && code <= 0x83D6) return {Key(kGreek, code - 0x83BF), kPlain, kFullOrKatakana};
  if (code >= 0x8440 && code <= 0x8460) return {Key(kCyrillic, code - 0x8440), kPlain, kFullOrKatakana};
  if (code >= 0x8470 && code <= 0x8491 && code != 0x847F) {
    unsigned index = code - 0x8470 - (code > 0x847F ? 1 : 0);
    return {Key(kCyrillic, index), kPlain, kFullOrKatakana};
  }
  if (code >= 0x889F) return {Key(kOther, code)};
  char ascii = width::HalfAscii(code);
  if (ascii != 0) {
    Element e = ElementOf(static_cast<unsigned char>(ascii), false);
    e.variant = kFullOrKatakana;
    return e;
  }
  return {Key(kSymbol, 0x10000 + code)};
}

std::vector<Element> Elements(std::string_view text) {
  std::vector<Element> out;
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    int len = CharLen(p, end);
    unsigned code = CharCode(p, end);
    p += len;
    bool afterKana = !out.empty() && (out.back().primary >> 24) == kKana;
    if (len == 1 && (code == 0xDE || code == 0xDF) && afterKana) {
      out.back().mark = code == 0xDE ? kVoiced : kSemiVoiced;
      continue;
    }
    bool longMark = (len == 2 && code == kLongMark) || (len == 1 && code == 0xB0);
    if (longMark) {
      int vowel = afterKana ? VowelOf(static_cast<int>(out.back().primary & 0xFF)) : -1;
      Variant v = len == 1 ? kHalfKana : kFullOrKatakana;
      if (vowel >= 0) out.push_back({Key(kKana, static_cast<uint32_t>(vowel)), kLong, v});
      else out.push_back({Key(kSymbol, 0x10000 + kLongMark), kPlain, v});
      continue;
    }
    out.push_back(ElementOf(code, len == 2));
  }
  return out;
}

// CP932 to UTF-16, one character at a time, from a table made once.
class Utf16Table {
 public:
  static const Utf16Table& Get() {
    static const Utf16Table table;
    return table;
  }
  char16_t Of(unsigned code) const { return units_[code]; }

 private:
  Utf16Table() : units_(65536, u'?') {
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (unsigned code = 0; code < 65536; ++code) {
      bool twoBytes = code > 0xFF;
      if (twoBytes && !IsLeadByte(static_cast<unsigned char>(code >> 8))) continue;
      char in[2] = {static_cast<char>(twoBytes ? code >> 8 : code), static_cast<char>(code & 0xFF)};
      char out[8];
      char* src = twoBytes ? in : in + 1;
      size_t left = twoBytes ? 2 : 1, room = sizeof out;
      char* dst = out;
      if (iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1) && dst - out == 2)
        units_[code] = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                             static_cast<unsigned char>(out[1]) << 8);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
  }
  std::u16string units_;
};

int Sign(int x) { return (x > 0) - (x < 0); }

}  // namespace

// The three levels one after the other, each closed by a 0 that is below
// every weight: one comparison of the whole key compares level by level.
SortKey::SortKey(std::string_view text) {
  std::vector<Element> elements = Elements(text);
  weights_.reserve(elements.size() * 3 + 2);
  for (const Element& e : elements) weights_ += static_cast<char32_t>(e.primary);
  weights_ += U'\0';
  for (const Element& e : elements) weights_ += static_cast<char32_t>(e.mark + 1);
  weights_ += U'\0';
  for (const Element& e : elements) weights_ += static_cast<char32_t>(e.variant + 1);
}

int SortKey::Compare(const SortKey& other) const { return Sign(weights_.compare(other.weights_)); }

int CompareText(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  return Sign(SortKey(a).Compare(SortKey(b)));
}

std::u16string LoweredUtf16(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  std::u16string out;
  out.reserve(text.size());
  const Utf16Table& table = Utf16Table::Get();
  for (const char* p = begin; p < end;) {
    int len = CharLen(p, end);
    unsigned code = CharCode(p, end);
    if (len == 1 && code >= 'A' && code <= 'Z') code += 'a' - 'A';
    out += table.Of(code);
    p += len;
  }
  return out;
}

}  // namespace miro::collate
