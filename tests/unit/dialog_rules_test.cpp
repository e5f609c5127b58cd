/*
 * Checks the text rules behind the dialogs. These cover splitting choice and button lists, typing
 * answers, type-ahead, file filter strings, font and colour answers, key=value item lists, and
 * cutting message lines. All input is Shift-JIS, so each splitter must step over double-byte
 * characters whole. Sj converts UTF-8 literals to Shift-JIS for expected values.
 */
#include "gui/dialog_rules.h"

#include <gtest/gtest.h>

#include "core/sjis.h"

namespace miro {
namespace {

std::vector<std::string> Sj(std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* s : utf8) out.push_back(Utf8ToSjis(s));
  return out;
}

TEST(DialogRules, ChoicesSplitAtBarsAndLinesByWholeCharacters) {
  // "ポ" is 83 7C: its second byte is "|" and must not split it.
  EXPECT_EQ(SplitChoices(SJ("赤｜青|ポソ\r\n表")), Sj({"赤", "青", "ポソ", "表"}));
  EXPECT_EQ(SplitChoices(""), Sj({}));
}

TEST(DialogRules, ButtonsAreTrimmedLinesAtMostFifty) {
  // Lines are trimmed and blank ones dropped, and 60 lines are cut down to kMaxChoiceButtons.
  EXPECT_EQ(SplitButtons(SJ(" \r\n甲\r\n乙\r\n ")), Sj({"甲", "乙"}));
  EXPECT_TRUE(SplitButtons(" \r\n ").empty());
  std::string many;
  for (int i = 0; i < 60; ++i) many += std::to_string(i) + "\r\n";
  EXPECT_EQ(SplitButtons(many).size(), kMaxChoiceButtons);
}

TEST(DialogRules, AnswerTypeMark) {
  struct Case {
    const char* answer;
    const char* mark;
  } cases[] = {{"12", "e"}, {"$1F", "e"}, {"0abc", "e"}, {"abc", "s"}, {"-1", "s"}, {"", "s"}};
  // Answers starting with a digit or "$" are marked "e". Anything else, including a leading minus
  // or empty text, is marked "s".
  for (const Case& c : cases) EXPECT_STREQ(AnswerTypeMark(c.answer), c.mark) << c.answer;
}

TEST(DialogRules, TypeAheadComparesWholeFirstCharacters) {
  // "ソ" (83 5C) and "ポ" (83 7C) share their lead byte with "ア" (83 41).
  std::vector<std::string> items = Sj({"ソース", "ポスト", "apple", "ア"});
  EXPECT_EQ(FindItemByFirstCharacter(items, SJ("ポ")), 1);
  EXPECT_EQ(FindItemByFirstCharacter(items, SJ("ア")), 3);
  EXPECT_EQ(FindItemByFirstCharacter(items, "a"), 2);
  // A lone lead byte is not a whole character and matches nothing.
  EXPECT_EQ(FindItemByFirstCharacter(items, "\x83"), -1);
  EXPECT_EQ(FindItemByFirstCharacter(items, SJ("イ")), -1);
}

TEST(DialogRules, FileFilters) {
  // A bare extension, with or without its dot, expands to a filter for that extension plus one for
  // all files. Text that already holds "|" is kept as given.
  EXPECT_EQ(MakeFileFilter("txt"), SJ("txt 形式(*.txt)|*.txt|全て(*.*)|*.*"));
  EXPECT_EQ(MakeFileFilter(".txt"), MakeFileFilter("txt"));
  EXPECT_EQ(MakeFileFilter(SJ("画像|*.bmp;*.png")), SJ("画像|*.bmp;*.png"));
  EXPECT_EQ(DefaultExtension(MakeFileFilter("csv")), "csv");
  EXPECT_EQ(DefaultExtension(SJ("画像|*.png;*.bmp")), "png");
  EXPECT_EQ(DefaultExtension("*.*"), "");
  // The Qt form joins filters with ";;", turns *.* into *, and separates semicolon lists with
  // spaces.
  EXPECT_EQ(QtNameFilters(MakeFileFilter("txt")), "txt 形式(*.txt) (*.txt);;全て(*.*) (*)");
  EXPECT_EQ(QtNameFilters(SJ("画像|*.bmp; *.png")), "画像 (*.bmp *.png)");
}

TEST(DialogRules, FontTexts) {
  FontChoice bold{SJ("ＭＳ ゴシック"), true, false, false, 12};
  // Font text is name|styles|size, with the style words run together. A size of 0 drops the size
  // field and its bar.
  EXPECT_EQ(FontText(bold), SJ("ＭＳ ゴシック|太字|12"));
  FontChoice plain{SJ("ＭＳ ゴシック"), false, false, false, 9};
  EXPECT_EQ(FontText(plain), SJ("ＭＳ ゴシック||9"));
  FontChoice all{"A", true, true, true, 0};
  EXPECT_EQ(FontText(all), SJ("A|太字傾斜下線"));
  // Parsing trims the name and accepts other style words and full-width digits.
  FontChoice read = ParseFontText(SJ(" IPAGothic |ボールド下線|１２"));
  EXPECT_EQ(read.name, "IPAGothic");
  EXPECT_TRUE(read.bold && read.underline && !read.italic);
  EXPECT_EQ(read.size, 12);
}

TEST(DialogRules, Colours) {
  // "#RRGGBB" is read into 0xBBGGRR order, and a decimal number is taken as is. ColorAnswer turns
  // the value back into "#RRGGBB".
  EXPECT_EQ(ParseColorAnswer("#FF8000"), 0x0080FFu);
  EXPECT_EQ(ParseColorAnswer("255"), 255u);
  EXPECT_EQ(ParseColorAnswer("#FF80"), std::nullopt);
  EXPECT_EQ(ParseColorAnswer("#GG0000"), std::nullopt);
  EXPECT_EQ(ParseColorAnswer("red"), std::nullopt);
  EXPECT_EQ(ColorAnswer(0x0080FF), "#FF8000");
}

TEST(DialogRules, ItemsWithTitlesAndChoices) {
  // A first line starting with ";" gives the column titles, and "?(a|b)v" gives choices plus a
  // value. Blank lines are skipped, values are trimmed, and a key without "=" gets an empty value.
  // ItemsText writes no titles and no trailing CRLF.
  ItemList items = ParseItems(SJ(";名前=内容\r\n色=?(赤|青)赤\r\n\r\n大きさ= 3 \r\n空"));
  EXPECT_EQ(items.keyTitle, SJ("名前"));
  EXPECT_EQ(items.valueTitle, SJ("内容"));
  ASSERT_EQ(items.rows.size(), 3u);
  EXPECT_EQ(items.rows[0].choices, Sj({"赤", "青"}));
  EXPECT_EQ(items.rows[0].value, SJ("赤"));
  EXPECT_EQ(items.rows[1].value, "3");
  EXPECT_EQ(items.rows[2].key, SJ("空"));
  EXPECT_EQ(ItemsText(items), SJ("色=赤\r\n大きさ=3\r\n空="));
}

TEST(DialogRules, MessageCutAtACharacterBoundary) {
  // 4095 bytes fall in the middle of the 2048th double-byte character.
  std::string text;
  for (int i = 0; i < 2500; ++i) text += SJ("表");
  std::vector<std::string> lines = MessageLines(text, 8);
  ASSERT_EQ(lines.size(), 1u);
  // The cut falls back from byte 4095 to 4094, the end of the last whole character, and then "..."
  // is added.
  EXPECT_EQ(lines[0].size(), 4094u + 3u);
  EXPECT_EQ(lines[0].substr(4094), "...");
  // Tabs advance to the next multiple of the tab width in bytes: "表" takes 2 bytes, so one tab
  // adds 2 spaces.
  std::vector<std::string> tabbed = MessageLines(SJ("表\tx\r\n\ty"), 4);
  EXPECT_EQ(tabbed, (std::vector<std::string>{SJ("表  x"), "    y"}));
}

}  // namespace
}  // namespace miro
