/*
 * Tests the CP932-aware string library: searching, counting, copying, replacing, cutting,
 * splitting, trimming, paragraphs, wrapping, tags and path parts. Texts are written in UTF-8 and
 * turned into CP932 by S, so cases can hold two-byte characters whose trail byte equals an ASCII
 * 'A', '\\' or '|'; many cases check that such a trail byte is never matched on its own.
 */
#include "text/strlib.h"

#include <gtest/gtest.h>

#include "core/sjis.h"

namespace miro::strlib {
namespace {

// Test texts are written in UTF-8 and handled as CP932.
std::string S(const char* utf8) { return Utf8ToSjis(utf8); }

// "ア" is 83 41 ("A"), "表" and "ソ" end in 5C ("\"), "ポ" ends in 7C ("|").
TEST(StrlibFind, StepsWholeCharacters) {
  // Start and result are 1-based byte positions and 0 means not found: "う" in "あいう" is at byte 5,
  // after two 2-byte characters. An empty needle, an empty haystack or a start past the end gives
  // 0.
  struct Case {
    const char* haystack;
    const char* needle;
    size_t start, expected;
  } cases[] = {
      {"あいう", "う", 1, 5},  {"いろは", "い", 1, 1},  {"ア", "A", 1, 0},
      {"アA", "A", 1, 3},      {"表", "\\", 1, 0},      {"ソ\\", "\\", 1, 3},
      {"ポ|", "|", 1, 3},      {"abcabc", "abc", 2, 4}, {"あいあ", "あ", 2, 5},
      {"ab", "b", 3, 0},       {"ab", "", 1, 0},        {"", "a", 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Find(S(c.haystack), S(c.needle), c.start), c.expected)
        << c.haystack << " / " << c.needle << " from " << c.start;
}

TEST(StrlibFind, StopsAtTheFirstZeroByte) {
  // Text after the first zero byte is invisible to Find and CountOf.
  EXPECT_EQ(Find(std::string("ab\0c", 4), "c"), 0u);
  EXPECT_EQ(CountOf(std::string("c\0c", 3), "c"), 1u);
}

TEST(StrlibMeasure, CountsAndLines) {
  // Matches do not overlap, so "aa" occurs twice in "aaaa".
  EXPECT_EQ(CountOf("aaaa", "aa"), 2u);
  EXPECT_EQ(CountOf(S("アAA"), "A"), 2u);
  EXPECT_EQ(CountOf("x", ""), 0u);
  EXPECT_EQ(CharCount(S("aあb")), 3u);
  // CRLF is one break, but LF then CR and CR then CR are two; a trailing break starts no new line,
  // and empty text has 0 lines.
  struct Case {
    const char* text;
    size_t lines;
  } cases[] = {{"", 0},          {"a", 1},         {"a\r\n", 1},  {"a\r\nb", 2},
               {"a\n\rb", 3},    {"a\r\rb", 3},    {"\r\n", 1},   {"a\nb\n", 2}};
  for (const Case& c : cases) EXPECT_EQ(LineCount(c.text), c.lines) << c.text;
}

TEST(StrlibCopy, CharactersAndBytes) {
  std::string text = S("aあb");
  // Positions count from 1, and a start below 1 eats into the count: (0, 2) gives "a" and (-1, 2)
  // nothing. CopyBytes counts bytes, so (2, 1) returns only the lead byte of "あ".
  EXPECT_EQ(CopyChars(text, 2, 1), S("あ"));
  EXPECT_EQ(CopyChars(text, 0, 2), "a");
  EXPECT_EQ(CopyChars(text, -1, 2), "");
  EXPECT_EQ(CopyChars(text, 2, 10), S("あb"));
  EXPECT_EQ(CopyChars(text, 1, 0), "");
  EXPECT_EQ(CopyBytes(text, 2, 1), "\x82");
  EXPECT_EQ(CopyBytes(text, 0, 1), "a");
  EXPECT_EQ(CopyBytes(text, 3, -1), "");
  EXPECT_EQ(CopyBytes(text, 4, 5), "b");
  EXPECT_EQ(CopyBytes(text, 9, 1), "");
  EXPECT_EQ(LeftChars(text, 2), S("aあ"));
  EXPECT_EQ(RightChars(text, 2), S("あb"));
  EXPECT_EQ(RightChars(text, 9), text);
  EXPECT_EQ(SkipChars(text, 1), S("あb"));
  // A negative skip returns the whole text.
  EXPECT_EQ(SkipChars(text, -3), text);
}

TEST(StrlibReplace, AllAndNth) {
  // Inserted text is not searched again, so replacing "a" by "aa" doubles; an empty pattern
  // changes nothing.
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll(S("アA"), "A", "x"), S("アx"));
  EXPECT_EQ(ReplaceAll(S("表\\"), "\\", "/"), S("表/"));
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  // Matches are counted from 1 without overlap, so the second "aa" in "aaaa" starts at byte 3; 0
  // or a count past the matches keeps the text, and an empty pattern inserts at the start.
  EXPECT_EQ(ReplaceNth("abab", 2, "ab", "x"), "abx");
  EXPECT_EQ(ReplaceNth("aaaa", 2, "aa", "x"), "aax");
  EXPECT_EQ(ReplaceNth("abab", 3, "ab", "x"), "abab");
  EXPECT_EQ(ReplaceNth("abab", 0, "ab", "x"), "abab");
  EXPECT_EQ(ReplaceNth("abc", 1, "", "x"), "xabc");
}

TEST(StrlibCut, UpToDelimiter) {
  struct Case {
    const char* text;
    const char* delimiter;
    const char* taken;
    const char* rest;
  } cases[] = {
      {"k=v", "=", "k", "v"}, {"k=v", ";", "k=v", ""}, {"ソ\\x", "\\", "ソ", "x"},
      {"=", "=", "", ""},
  };
  for (const Case& c : cases) {
    // Splits at the first delimiter; without one the whole text is taken, and "ソ" is not cut at
    // its 5C trail byte.
    Cut cut = CutBefore(S(c.text), S(c.delimiter));
    EXPECT_EQ(cut.taken, S(c.taken)) << c.text;
    EXPECT_EQ(cut.rest, S(c.rest)) << c.text;
  }
}

TEST(StrlibCut, EscapeProtectsTheNextCharacter) {
  struct Case {
    const char* text;
    const char* taken;
    const char* rest;
  } cases[] = {
      {"a\\,b,c", "a\\,b", "c"}, {"ab\\", "ab\\", ""}, {"\\あ,x", "\\あ", "x"},
      {"表,x", "表", "x"},       {"\\\\,x", "\\\\", "x"},
  };
  for (const Case& c : cases) {
    // The escape keeps the next whole character in taken, both bytes of a two-byte one; a trailing
    // escape stays, and "表", which ends in 5C, is no escape.
    Cut cut = CutBeforeEscaped(S(c.text), ",", '\\');
    EXPECT_EQ(cut.taken, S(c.taken)) << c.text;
    EXPECT_EQ(cut.rest, S(c.rest)) << c.text;
  }
}

TEST(StrlibCut, Range) {
  // Removes the range from the start marker through the end marker and returns it as taken; with
  // no end marker it takes to the end of the text.
  auto cut = CutRange("x<b>y", "<b>", ">");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->taken, "<b>");
  EXPECT_EQ(cut->rest, "xy");
  cut = CutRange("a[bc", "[", "]");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->taken, "[bc");
  EXPECT_EQ(cut->rest, "a");
  // A start marker found only as a trail byte gives nothing.
  EXPECT_FALSE(CutRange(S("ア"), "A", "]"));
}

TEST(StrlibSplit, OneColumnTable) {
  // Each field becomes a line ending in CRLF: a trailing delimiter adds no empty field but a
  // leading one does, a field ID is quoted, and an empty delimiter leaves one field.
  EXPECT_EQ(SplitToColumn("a,b,", ","), "a\r\nb\r\n");
  EXPECT_EQ(SplitToColumn(",a", ","), "\r\na\r\n");
  EXPECT_EQ(SplitToColumn("ID,x", ","), "\"ID\"\r\nx\r\n");
  EXPECT_EQ(SplitToColumn("", ","), "");
  EXPECT_EQ(SplitToColumn("a b", ""), "a b\r\n");
  EXPECT_EQ(SplitToColumn(S("表\\x"), "\\"), S("表") + "\r\nx\r\n");
}

TEST(StrlibShape, Trim) {
  // Removes ASCII spaces, control characters and the full-width space at both ends but keeps inner
  // spaces.
  EXPECT_EQ(Trim(S("　 a b 　")), "a b");
  EXPECT_EQ(Trim("\x01\t a\r\n"), "a");
  // 81 81 40 is "＝" then "@", not a full-width space (81 40).
  EXPECT_EQ(Trim(S("＝@")), S("＝@"));
  EXPECT_EQ(Trim(S("　")), "");
}

TEST(StrlibShape, Paragraphs) {
  std::string text = "a\r\nb\r\n\r\nc";
  // Paragraphs count from 1 and the blank line ending one stays with it; 0 or a number past the
  // last paragraph gives "", and LF-only breaks make no paragraph break.
  EXPECT_EQ(Paragraph(text, 1), "a\r\nb\r\n\r\n");
  EXPECT_EQ(Paragraph(text, 2), "c");
  EXPECT_EQ(Paragraph(text, 3), "");
  EXPECT_EQ(Paragraph(text, 0), "");
  EXPECT_EQ(Paragraph("a\n\nb", 1), "a\n\nb");
  EXPECT_EQ(Paragraph("a\r\r\n\rb\r\r", 2), "b\r\r");
}

TEST(StrlibShape, PadAndDump) {
  // Width is in bytes: "あ" already fills two of three, so one '0' is added, and longer text is
  // left as is.
  EXPECT_EQ(PadLeft("abcdef", 3, ' '), "abcdef");
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadLeft(S("あ"), 3, '0'), S("0あ"));
  // Each byte becomes two hex digits and a comma, 16 bytes to a line, lines joined by CRLF.
  EXPECT_EQ(HexDump("ABC"), "41,42,43,");
  EXPECT_EQ(HexDump(std::string(17, 'A')),
            "41,41,41,41,41,41,41,41,41,41,41,41,41,41,41,41\r\n41,");
  EXPECT_EQ(HexDump(""), "");
}

TEST(StrlibWrap, WidthAndForbiddenLineStarts) {
  const std::string forbidden = S("、。）");
  struct Case {
    const char* text;
    int64_t width;
    const char* expected;
  } cases[] = {
      {"abcdef", 3, "abc\r\ndef"},
      {"ab、c", 2, "ab、\r\nc"},
      {"abc\r\nd", 3, "abc\r\n\r\nd"},
      {"a\nb", 5, "a\r\nb"},
      {"a\n\rb\r\rc", 5, "a\r\nb\r\nc"},
      {"あいう", 4, "あい\r\nう"},
      {"aあ", 2, "a\r\nあ"},
      {"a\tb", 4, "a\t\r\nb"},
      {"ab\r\n、c", 5, "ab、\r\nc"},
      {"abc", 0, "abc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WrapLines(S(c.text), c.width, 8, forbidden), S(c.expected)) << c.text;
}

TEST(StrlibWrap, ForbiddenSetIsSearchedByWholeCharacters) {
  // "A" is not in the set "ア" (83 41), and "ア" is not in the set "A".
  EXPECT_EQ(WrapLines("abA", 2, 8, S("ア")), "ab\r\nA");
  EXPECT_EQ(WrapLines(S("abア"), 2, 8, "A"), S("ab\r\nア"));
  EXPECT_EQ(WrapLines("abA", 2, 8, ""), "ab\r\nA");
}

TEST(StrlibTags, StripAndExtract) {
  // Drops each tag, a stray '>' and an unclosed '<' up to the end, and trims the result.
  EXPECT_EQ(StripTags("a<b>c</b>d>e"), "acde");
  EXPECT_EQ(StripTags(" x<y"), "x");
  EXPECT_EQ(StripTags(S("表<b>ソ</b>")), S("表ソ"));
  const std::string list = "<ul><li>1</li><li>2</li></ul>";
  // The tag name may be bare or bracketed in any case; each element ends with CRLF, nested tags of
  // one name match their own close, an unclosed element runs to the end, a '>' in quotes does not
  // end the tag, and an empty name gives "".
  EXPECT_EQ(ExtractTags(list, "li"), "<li>1</li>\r\n<li>2</li>\r\n");
  EXPECT_EQ(ExtractTags(list, "<LI>"), "<li>1</li>\r\n<li>2</li>\r\n");
  EXPECT_EQ(ExtractTags("<ul><li>1</li>", "ul"), "<ul><li>1</li>\r\n");
  EXPECT_EQ(ExtractTags("<b><b>x</b></b>y<b>z</b>", "b"), "<b><b>x</b></b>\r\n<b>z</b>\r\n");
  EXPECT_EQ(ExtractTags("<a t='x>y'>t</a>", "a"), "<a t='x>y'>t</a>\r\n");
  EXPECT_EQ(ExtractTags(S("<表>x</表>"), S("表")), S("<表>x</表>\r\n"));
  EXPECT_EQ(ExtractTags(list, ""), "");
}

TEST(StrlibPaths, PartsSplitAtBothSeparators) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a\\", "b.txt", ".txt"},
      {"/home/u/a.tar.gz", "/home/u/", "a.tar.gz", ".gz"},
      {"表.txt", "", "表.txt", ".txt"},
      {"d\\表", "d\\", "表", ""},
      {"C:x.y", "C:", "x.y", ".y"},
      {"a.b\\c", "a.b\\", "c", ""},
  };
  // Both '\\' and '/' end the folder part and so does a drive colon; the extension comes from the
  // last dot of the file name only, so a dot in a folder name gives none.
  for (const Case& c : cases) {
    EXPECT_EQ(PathPart(S(c.path)), S(c.folder)) << c.path;
    EXPECT_EQ(FileNamePart(S(c.path)), S(c.name)) << c.path;
    EXPECT_EQ(ExtensionPart(S(c.path)), S(c.extension)) << c.path;
  }
}

TEST(StrlibPaths, ResolveUrl) {
  struct Case {
    const char* relative;
    const char* base;
    const char* expected;
  } cases[] = {
      {"../x.html", "x://h/a/b", "x://h/a/x.html"},
      {".", "a/b", "a/b"},
      {"x", "x://h/d/", "x://h/d/x"},
      {"x", "x://h/d", "x://h/d/x"},
      {"http://y/z", "x://h/d", "http://y/z"},
      {"/r", "x://h/d/f", "x://h/r"},
      {"./a/../b", "x://h/d", "x://h/d/a/../b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveUrl(c.relative, c.base), c.expected) << c.relative << " " << c.base;
}

TEST(StrlibPaths, ResolvePath) {
  struct Case {
    const char* relative;
    const char* base;
    const char* expected;
  } cases[] = {
      {"C:\\z", "D:\\a", "C:\\z"},
      {"..\\x", "C:\\a\\b", "C:\\a\\x"},
      {"../x", "/home/u/d", "/home/u/x"},
      {"..\\x", "/home/u/d", "/home/u/x"},
      {"x", "d\\表", "d\\表\\x"},
      {"/etc/x", "C:\\a", "/etc/x"},
      {".\\y", "ソ", "ソ\\y"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolvePath(S(c.relative), S(c.base)), S(c.expected)) << c.relative << " " << c.base;
}

}  // namespace
}  // namespace miro::strlib
