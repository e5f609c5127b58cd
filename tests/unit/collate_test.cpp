#include "text/collate.h"

#include <gtest/gtest.h>

#include "core/sjis.h"

namespace miro::collate {
namespace {

std::string S(const char* utf8) { return Utf8ToSjis(utf8); }

int Sign(int x) { return (x > 0) - (x < 0); }

TEST(Collate, OrdersScriptsAndIgnoresLetterCase) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"a", "A", 0},          {"apple", "APPLE", 0},  {"a", "b", -1},
      {"B", "a", 1},          {"ab", "abc", -1},      {"", "a", -1},
      {"!", "0", -1},         {"9", "a", -1},         {"z", "α", -1},
      {"α", "Α", 0},          {"Ω", "а", -1},         {"ж", "Ж", 0},
      {"z", "あ", -1},        {"ん", "亜", -1},       {"亜", "唖", -1},
      {"10", "9", -1},        {"-", "a", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sign(CompareText(S(c.a), S(c.b))), c.expected) << c.a << " " << c.b;
}

TEST(Collate, KanaInSyllabaryOrderWithMarksAndKindsLater) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      // Syllables first: か and カ and ｶ are one syllable, before き.
      {"か", "き", -1},     {"カ", "き", -1},     {"ｶ", "き", -1},
      {"がき", "かく", -1}, {"ぱ", "ひ", -1},     {"ヴ", "え", -1},
      // Then voiced and small marks, then kana kind and width.
      {"か", "が", -1},     {"は", "ぱ", -1},     {"ば", "ぱ", -1},
      {"ぁ", "あ", -1},     {"つ", "っ", 1},      {"ｶﾞ", "が", 1},
      {"ｶﾞ", "か", 1},      {"あ", "ア", -1},     {"ア", "ｱ", -1},
      // A long mark repeats the vowel before it.
      {"かー", "かあ", 1},  {"かー", "かい", -1},
      // Full and half width: equal letters, width told apart last.
      {"Ａ", "a", 1},       {"Ａb", "ac", -1},    {"１", "1", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sign(CompareText(S(c.a), S(c.b))), c.expected) << c.a << " " << c.b;
}

TEST(Collate, TrailBytesAreNotLetters) {
  // "ア" is 83 41 and "ヂ" 83 61: neither is the letter after 83.
  EXPECT_NE(CompareText(S("ア"), S("ヂ")), 0);
  EXPECT_EQ(LoweredUtf16(S("ア")), u"ア");
}

TEST(Collate, DictionaryKeysLowerOnlyLatinCapitals) {
  EXPECT_EQ(LoweredUtf16(S("AbZ")), u"abz");
  EXPECT_EQ(LoweredUtf16(S("Ａ表")), u"Ａ表");
  // UTF-16 order puts the kana (30xx) before the kanji (4Exx on).
  EXPECT_LT(LoweredUtf16(S("ア")), LoweredUtf16(S("一")));
  // Lowered, "B" sorts after "[" (5B), which it precedes as a byte.
  EXPECT_LT(LoweredUtf16("["), LoweredUtf16("B"));
}

}  // namespace
}  // namespace miro::collate
