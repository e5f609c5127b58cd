/*
 * Checks width and letter-case conversions on Shift_JIS text. Single codes go through HalfAscii,
 * FullCode, HalfForm and the kana code maps, and whole strings through ToHalfWidth, ToFullWidth,
 * ToUpper and the rest. Code turns one UTF-8 character into its Shift_JIS code through CharCode,
 * so the cases can be written as readable characters. Several cases check that two-byte characters
 * stay whole and that a trail byte is never read as ASCII.
 */
#include "text/width.h"

#include <gtest/gtest.h>

#include "core/sjis.h"

namespace miro::width {
namespace {

std::string S(const char* utf8) { return Utf8ToSjis(utf8); }

unsigned Code(const char* utf8) {
  std::string s = S(utf8);
  return CharCode(s.data(), s.data() + s.size());
}

TEST(Width, HalfAsciiOfFullWidthCharacters) {
  struct Case {
    const char* full;
    char half;
  } cases[] = {
      {"Ａ", 'A'}, {"Ｚ", 'Z'}, {"ａ", 'a'}, {"ｚ", 'z'}, {"０", '0'}, {"９", '9'},
      {"　", ' '}, {"！", '!'}, {"＃", '#'}, {"￥", '\\'}, {"＼", '\\'}, {"｝", '}'},
      {"A", 'A'},  {"あ", 0},   {"ア", 0},   {"表", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(HalfAscii(Code(c.full)), c.half) << c.full;
}

TEST(Width, LetterCaseKeepsLengthAndTrailBytes) {
  EXPECT_EQ(ToUpper(S("abcｘｙｚ表ア1")), S("ABCＸＹＺ表ア1"));
  EXPECT_EQ(ToLower(S("ABCＸＹＺ表ア1")), S("abcｘｙｚ表ア1"));
  // The trail byte 0x61 of "ヂ" (83 61) is not the letter "a".
  EXPECT_EQ(ToUpper(S("ヂ")), S("ヂ"));
  EXPECT_EQ(LowerCode(Code("Ａ")), Code("ａ"));
  EXPECT_EQ(UpperCode(Code("あ")), Code("あ"));
}

TEST(Width, LetterCaseOfGreekCyrillicAndRomanNumerals) {
  EXPECT_EQ(ToUpper(S("αωаяё")), S("ΑΩАЯЁ"));
  EXPECT_EQ(ToLower(S("ΑΩАЯЁ")), S("αωаяё"));
  // The small Roman numerals of the IBM extensions and their NEC-selected
  // copies both take the NEC capitals.
  EXPECT_EQ(ToUpper("\xFA\x40\xEE\xEF"), "\x87\x54\x87\x54");
  EXPECT_EQ(ToLower("\x87\x54\xFA\x4A"), "\xFA\x40\xFA\x40");
}

TEST(Width, ToHalfWidthTable) {
  struct Case {
    const char* text;
    const char* half;
  } cases[] = {
      {"ＡＢＣｘｙｚ０９", "ABCxyz09"},
      {"　！”＃＄％＆’（）＊＋，－．／", " !\"#$%&'()*+,-./"},
      {"：；＜＝＞？＠［￥］＾＿‘｛｜｝～＼｀", ":;<=>?@[\\]^_`{|}~\\`"},
      {"アイウエオァッー", "ｱｲｳｴｵｧｯｰ"},
      {"ガザダバパヴポ", "ｶﾞｻﾞﾀﾞﾊﾞﾊﾟｳﾞﾎﾟ"},
      {"。「」、・゛゜", "｡｢｣､･ﾞﾟ"},
      {"ヰヱヮヵヶあ漢字①", "ヰヱヮヵヶあ漢字①"},  // no half-width form
      {"ﾊﾝｶｸabc", "ﾊﾝｶｸabc"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHalfWidth(S(c.text)), S(c.half)) << c.text;
}

// A half-width kana followed by a voiced or semi-voiced mark becomes one full-width character when
// that pair exists; otherwise each turns into its own full-width form.
TEST(Width, ToFullWidthCombinesVoicedMarks) {
  struct Case {
    const char* text;
    const char* full;
  } cases[] = {
      {"Az09 !\"'`\\~", "Ａｚ０９　！”’‘￥～"},
      {"ｶﾞｷﾞﾊﾟﾋﾟｳﾞ", "ガギパピヴ"},
      {"ｱﾞﾞﾟｶﾟﾝ", "ア゛゛゜カ゜ン"},  // marks that do not combine stay marks
      {"｡｢｣､･ｰ", "。「」、・ー"},
      {"全角\t\r\n", "全角\t\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToFullWidth(S(c.text)), S(c.full)) << c.text;
}

TEST(Width, HalfAndFullFormsReturnToEachOther) {
  // Walks the printable ASCII bytes 0x21 to 0x7E and, above them, only the bytes IsHalfKana
  // accepts. Each must have a nonzero full code whose HalfForm is that same single byte.
  for (unsigned b = 0x21; b <= 0xDF; ++b) {
    if (b > 0x7E && !IsHalfKana(static_cast<unsigned char>(b))) continue;
    unsigned full = FullCode(static_cast<unsigned char>(b));
    ASSERT_NE(full, 0u) << b;
    EXPECT_EQ(HalfForm(full), std::string(1, static_cast<char>(b))) << b;
  }
  EXPECT_EQ(FullCode(0x7F), 0u);
  EXPECT_EQ(FullCode(0xA0), 0u);
  EXPECT_EQ(ComposedKana(0xB1, 0xDE), 0u);  // ｱﾞ
}

TEST(Width, HiraganaAndKatakana) {
  EXPECT_EQ(ToHiragana(S("アイウヴァンヽヾヵヶカタカナabcｱ")), S("あいうヴぁんゝゞヵヶかたかなabcｱ"));
  EXPECT_EQ(ToKatakana(S("あいうぁんゝゞゐゑゎひらがな漢")), S("アイウァンヽヾヰヱヮヒラガナ漢"));
  // Every katakana from ァ to ン has its hiragana and comes back.
  std::string katakana = S("ァ"), hiragana;
  // The loop starts at the code of ァ, counts 83 codes, and skips 0x837F, since 0x7F is no
  // Shift_JIS trail byte. 0x8340 plus 83 plus that one skip leaves code at 0x8394, so the last
  // code visited is 0x8393.
  unsigned code = 0x8340;
  for (int i = 0; i < 83; ++i, ++code) {
    if ((code & 0xFF) == 0x7F) ++code;
    unsigned h = HiraganaCode(code);
    EXPECT_NE(h, code);
    EXPECT_EQ(KatakanaCode(h), code);
  }
  EXPECT_EQ(code - 1, 0x8393u);  // ン
}

TEST(Width, AlnumToHalfWidthTouchesOnlyItsSet) {
  // A voiced mark stays a separate full-width mark.
  EXPECT_EQ(AlnumToHalfWidth(S("ＡＢｶﾞ")), S("ABカ゛"));
  EXPECT_EQ(AlnumToHalfWidth(S("０ｚ！”’‘￥　＊：～ア")), S("0z!\"'`\\ ＊：～ア"));
  EXPECT_EQ(AlnumToHalfWidth(S("ｱﾊﾟabc")), S("アハ゜abc"));
}

}  // namespace
}  // namespace miro::width
