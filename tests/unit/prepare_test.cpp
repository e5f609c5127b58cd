/*
 * Checks PrepareText, which turns CP932 source into prepared text. It narrows full-width ASCII and
 * signs, rewrites quote brackets, drops comments and turns every line break into CRLF followed by
 * a running "n:" marker. Cases are written in UTF-8 and pass through S and U around each call, so
 * every expectation reads as UTF-8. Unclosed literals, braces and @@# blocks raise PrepareError
 * with a message and the line where the construct opened. TConvToHalf and ToHalfWidthAscii, the
 * narrowing tables, are checked on their own.
 */
#include "core/prepare.h"

#include <gtest/gtest.h>

#include <string>

#include "core/sjis.h"

namespace miro {
namespace {

using namespace std::string_literals;

// S converts a readable UTF-8 literal to the CP932 the code under test takes, and U converts CP932
// results back so comparisons and failure output stay readable.
std::string S(std::string_view utf8) { return Utf8ToSjis(utf8); }
std::string U(std::string_view sjis) { return SjisToUtf8(sjis); }

// Source and prepared text, both written in UTF-8.
struct PrepareCase {
  const char* source;
  const char* prepared;
};

// Runs the full round trip (UTF-8 to CP932, PrepareText, back to UTF-8), so the cases below
// compare UTF-8 with UTF-8.
std::string Prepared(std::string_view utf8) { return U(PrepareText(S(utf8))); }

// CRLF, LF and CR all become CRLF plus the line count. For example, "A\nB\rC" gets markers 1 and
// 2, and nothing follows C because no break ends it. Full-width letters are narrowed outside
// literals but kept inside them, as the Ｂ＝「Ａ＝１」 case shows.
TEST(PrepareText, LineMarkersAndWidth) {
  const PrepareCase cases[] = {
      {"「こんにちは」と言う。\r\n", "\"こんにちは\"と言う;\r\n1:"},
      {"A\r\nB\r\n", "A\r\n1:B\r\n2:"},
      {"A\nB\rC", "A\r\n1:B\r\n2:C"},
      {"Ａ＝１＋２\r\n", "A=1+2\r\n1:"},
      {"Ｂ＝「Ａ＝１」\r\n", "B=\"Ａ＝１\"\r\n1:"},
      {"ａｚＡＺ０９\r\n", "azAZ09\r\n1:"},
      {"！＃＄％＆（）＝－＾～｜＠；：＋？＿＜＞≠≦≧，．\r\n",
       "!#$%&()=-^~|@;:+?_<><><=>=,.\r\n1:"},
      {"＊ ／ × ÷\r\n", "* / * /\r\n1:"},
      {"”a”‘b‘\r\n", "\"a\"`b`\r\n1:"},
      {"A　B、C。\r\n", "A B,C;\r\n1:"},
      {"『あ』と「い」\r\n", "`あ`と\"い\"\r\n1:"},
      {"\xEF\xBD\xA2" "a" "\xEF\xBD\xA3\r\n", "\"a\"\r\n1:"},  // half-width corner brackets
      {"ハ［ー］・ト\r\n", "ハ［ー］・ト\r\n1:"},
      {"", ""},
  };
  // The source is streamed after the assertion so a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(Prepared(c.source), c.prepared) << c.source;
}

TEST(PrepareText, Comments) {
  const PrepareCase cases[] = {
      {"※注釈\r\nA\r\n", "\r\n1:A\r\n2:"},
      {"’注釈\r\nA\r\n", "\r\n1:A\r\n2:"},
      {"A 'x\r\nB\r\n", "A \r\n1:B\r\n2:"},
      {"A//x\r\nB\r\n", "A\r\n1:B\r\n2:"},
      {"A／／x\r\nB\r\n", "A\r\n1:B\r\n2:"},
      {"A/*x\r\ny*/B\r\nC\r\n", "A\r\n1:B\r\n2:C\r\n3:"},
      {"A／＊x＊／B\r\n", "AB\r\n1:"},
      {"A/*x\r\nB\r\nC\r\n", "A\r\n1:\r\n2:\r\n3:"},  // never closed: the rest is gone
      {"A{x\r\ny}B\r\nC\r\n", "A\r\n1:B\r\n2:C\r\n3:"},
      {"A｛x｝B\r\n", "AB\r\n1:"},
      {"A{x'y}B\r\n", "AB\r\n1:"},
      {"A{x\"y}B\r\n", "AB\r\n1:"},
      {"A'x{y\r\nB\r\n", "A\r\n1:B\r\n2:"},
      {"A{\\}B\r\n", "AB\r\n1:"},
      {"「a'b//c/*d{e}」\r\n", "\"a'b//c/*d{e}\"\r\n1:"},
      {"`a'b{c}`\r\n", "`a'b{c}`\r\n1:"},
      {"2*3 4/2\r\n*ラベル\r\n＊ラベル\r\n", "2*3 4/2\r\n1:*ラベル\r\n2:*ラベル\r\n3:"},
      {"A'「x\r\nB\r\n", "A\r\n1:B\r\n2:"},
  };
  for (const auto& c : cases) EXPECT_EQ(Prepared(c.source), c.prepared) << c.source;
}

// Literal contents are never narrowed or stripped; only their brackets are rewritten. An @@#...#
// block is copied unchanged even across lines or around a 「, while ＠＠ before it is narrowed, and
// @@# inside a string is ordinary text.
TEST(PrepareText, Literals) {
  const PrepareCase cases[] = {
      // A line break inside a literal gets no marker, but the count goes on.
      {"A=「x\r\ny」\r\nB\r\n", "A=\"x\r\ny\"\r\n2:B\r\n3:"},
      {"\"a\\\"b\"\r\n", "\"a\\\"b\"\r\n1:"},
      // "￥" is written as "\" and protects the character after it.
      {"「a￥」b」\r\n", "\"a\\」b\"\r\n1:"},
      {"A\\B\r\n", "A\\B\r\n1:"},
      {"`a``b`\r\n", "`a``b`\r\n1:"},
      {"『a‘‘b』\r\n", "`a``b`\r\n1:"},
      {"「a`b」\r\n", "\"a`b\"\r\n1:"},
      {"`a\"b`\r\n", "`a\"b`\r\n1:"},
      {"「ａ」ａ\r\n", "\"ａ\"a\r\n1:"},
      {"@@#abc#\r\n", "@@#abc#\r\n1:"},
      {"＠＠#ａ「b#ａ\r\n", "@@#ａ「b#a\r\n1:"},
      {"@@#a\r\nb#\r\n", "@@#a\r\nb#\r\n2:"},
      {"a@b\r\n", "a@b\r\n1:"},
      {"「@@#」\r\n", "\"@@#\"\r\n1:"},
  };
  for (const auto& c : cases) EXPECT_EQ(Prepared(c.source), c.prepared) << c.source;
}

// The s suffix keeps the embedded zero in the std::string. Preparation stops at that byte, so the
// second line is never seen.
TEST(PrepareText, ZeroByteEndsTheSource) {
  EXPECT_EQ(PrepareText("A\r\n\0B\r\n"s), "A\r\n1:");
}

// Every unclosed construct: message and line of the opening construct.
TEST(PrepareText, Errors) {
  // The excerpt starts just after the opening bracket (for @@# at the #) and holds at most 20
  // bytes. In the second case, that is ten two-byte kana.
  struct ErrorCase {
    const char* source;
    int line;
    const char* message;
  };
  const ErrorCase cases[] = {
      {"A\r\nB{abc\r\nC\r\n", 2, "{ }が対応していません。『abc\r\nC\r\n』の近く"},
      {"A\r\n「あいうえおかきくけこさしす\r\n", 2,
       "「」または\"\"が対応していません。『あいうえおかきくけこ』の近く"},
      {"\"abc\r\n", 1, "「」または\"\"が対応していません。『abc\r\n』の近く"},
      // A character that does not fit whole in the 20 bytes is left out.
      {"「a閉じない文字列と、表示\r\n", 1,
       "「」または\"\"が対応していません。『a閉じない文字列と、』の近く"},
      {"A\r\nB\r\n『x\r\n", 3, "『』または''''が対応していません。『x\r\n』の近く"},
      {"`x", 1, "『』または''''が対応していません。『x』の近く"},
      {"@@#ab\r\n", 1, "@@#...#が対応していません。『#ab\r\n』の近く"},
      {"A\r\n＠＠＃ab", 2, "@@#...#が対応していません。『＃ab』の近く"},
  };
  // Every case must throw; reaching ADD_FAILURE means PrepareText returned normally. The message
  // is CP932 and goes through U before comparing.
  for (const auto& c : cases) {
    try {
      PrepareText(S(c.source));
      ADD_FAILURE() << "no error for " << c.source;
    } catch (const PrepareError& e) {
      EXPECT_EQ(U(e.message), c.message) << c.source;
      EXPECT_EQ(e.line, c.line) << c.source;
    }
  }
}

// One converts a single character given as a byte range and returns empty when the table has no
// entry, as for kana. All converts a whole string and passes unmatched characters through,
// including the single bytes around x here, which become double quotes.
TEST(ConvToHalf, OneAndAll) {
  const TConvToHalf& t = TConvToHalf::Get();
  std::string full = S("≦");
  EXPECT_EQ(t.One(full.data(), full.data() + full.size()), "<=");
  std::string kana = S("あ");
  EXPECT_TRUE(t.One(kana.data(), kana.data() + kana.size()).empty());
  EXPECT_EQ(U(t.All(S("Ａ×２≠「あ」"))), "A*2<>\"あ\"");
  EXPECT_EQ(t.All("\xA2x\xA3"), "\"x\"");
  // Trail bytes are never converted on their own: "＼" is not in the table.
  EXPECT_EQ(U(t.All(S("表ソ＼"))), "表ソ＼");
}

// ToHalfWidthAscii narrows only digits, letters and ASCII signs. Corner brackets, 、, 。 and × stay
// as they are, unlike with TConvToHalf::All.
TEST(ConvToHalf, HalfWidthAsciiKeepsSeparatorsAndQuotes) {
  EXPECT_EQ(U(ToHalfWidthAscii(S("－１，０００．５"))), "-1,000.5");
  EXPECT_EQ(U(ToHalfWidthAscii(S("「１」、。×"))), "「1」、。×");
}

}  // namespace
}  // namespace miro
