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

}  // namespace
}  // namespace miro::width
