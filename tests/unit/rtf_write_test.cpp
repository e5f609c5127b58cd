/*
 * Tests the RTF writer: escaping of CP932 text, and WriteDocument, which builds font and colour
 * tables from the runs and then writes each run with its format.
 */
#include <gtest/gtest.h>

#include "core/sjis.h"
#include "text/rtf_write.h"

namespace miro::rtf {
namespace {

// Backslash and braces are escaped, tab and vertical tab become \tab and \line, and both bytes of
// a double-byte character are written as hex escapes.
TEST(RtfWrite, EscapesAndKeepsCp932Bytes) {
  std::string out;
  // "表" is 95 5C: its trail byte is written as \'5c, never as an escape of "\".
  AppendEscaped(out, SJ("a\\b{c}\td\v表"));
  EXPECT_EQ(out, "a\\\\b\\{c\\}\\tab d\\line \\'95\\'5c");
}

// Fonts and colours enter their tables in order of first use, so the plain format's entries appear
// once. Colour indices start at 1, after the empty default entry. A CRLF inside a run ends the
// paragraph with \par.
TEST(RtfWrite, TablesHoldEachFontAndColourOnce) {
  CharFormat plain{"IPAGothic", 24, 0x000000};
  CharFormat red = plain;
  red.rgb = 0xFF0000;
  red.bold = red.underline = true;
  CharFormat big{SJ("ＭＳ 明朝"), 36, 0x0000FF};
  big.italic = big.strike = true;
  std::string doc = WriteDocument({{"ab", plain}, {SJ("赤\r\n"), red}, {"c", plain}, {"d", big}});
  EXPECT_EQ(doc,
            "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 IPAGothic;}"
            "{\\f1\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}}\r\n"
            "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
            "\\pard \\plain\\f0\\fs24\\cf1 ab\\plain\\f0\\fs24\\cf2\\b\\ul \\'90\\'d4\\par\r\n"
            "\\plain\\f0\\fs24\\cf1 c\\plain\\f1\\fs36\\cf3\\i\\strike d\\par\r\n}\r\n");
}

// With no runs, the tables still hold one empty font and the default colour entry, and one empty
// paragraph is written.
TEST(RtfWrite, EmptyDocumentIsStillWellFormed) {
  std::string doc = WriteDocument({});
  EXPECT_EQ(doc, "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 ;}}\r\n"
                 "{\\colortbl ;}\r\n\\pard \\par\r\n}\r\n");
}

}  // namespace
}  // namespace miro::rtf
