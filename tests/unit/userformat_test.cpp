/*
 * Checks FormatValue, which formats one value through a printf-like pattern and returns nullopt
 * when the pattern does not fit. Pattern, value and expected text all pass through Utf8ToSjis, so
 * the cases can be written in UTF-8.
 */
#include "text/userformat.h"

#include <gtest/gtest.h>

#include "core/sjis.h"

namespace miro {
namespace {

// %u and %x of -1 show that negative values wrap to 64 bits. %n and %m group thousands, and %m
// also puts a backslash in front, after any minus sign.
TEST(UserFormat, TableOfPatterns) {
  struct Case {
    const char* pattern;
    const char* value;
    const char* expected;
  } cases[] = {
      {"%.2f", "3.14159", "3.14"},
      {"%.2f", "2.675", "2.68"},  // decimal rounding, not the binary value's
      {"%.2f", "-0.001", "0.00"},
      {"%f", "abc", "0.00"},
      {"%5.1f|", "3.14159", "  3.1|"},
      {"%.0f", "2.5", "3"},
      {"%.3d", "7", "007"},
      {"%3d", "5", "  5"},
      {"%-3d|", "5", "5  |"},
      {"%d", "-12.9", "-12"},
      {"%.3d", "-7", "-007"},
      {"%D", "1,234", "1234"},
      {"%u", "-1", "18446744073709551615"},
      {"%x", "255", "FF"},
      {"%.4x", "255", "00FF"},
      {"%x", "-1", "FFFFFFFFFFFFFFFF"},
      {"%e", "1234.5", "1.23450000000000E+003"},
      {"%.3e", "-0.00012345", "-1.23E-004"},
      {"%e", "0", "0.00000000000000E+000"},
      {"%g", "1234.5", "1234.5"},
      {"%g", "0.00001", "0.00001"},
      {"%g", "0.000001", "1E-006"},
      {"%.3g", "1234.5", "1.23E003"},
      {"%n", "1234567.891", "1,234,567.89"},
      {"%.0n", "-1234.5", "-1,235"},
      {"%m", "1234.5", "\\1,235"},
      {"%.2m", "-1234.5", "-\\1,234.50"},
      {"[%s]", "abc", "[abc]"},
      {"%5s|%0:-5s|", "ab", "   ab|ab   |"},
      {"%.2s", "あいう", "あい"},
      {"%s", "3.50", "3.50"},
      {"%0:s-%0:s", "x", "x-x"},
      {"100%%", "", "100%"},
      {"%s found", "x", "x found"},  // the letters of the text do not matter
      {"%d files", "3", "3 files"},
      {"表%d円", "5", "表5円"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatValue(Utf8ToSjis(c.pattern), Utf8ToSjis(c.value)), Utf8ToSjis(c.expected)) << c.pattern;
}

TEST(UserFormat, PatternsThatDoNotFitFail) {
  // Refused patterns include a second conversion, an argument index other than 0, a star width, a
  // lone or trailing percent sign, unknown letters, a precision with no letter, and a width too
  // large to hold.
  const char* patterns[] = {"%d %d", "%1:d", "%*d", "%", "abc%", "%k", "%p", "%.5", "%99999999999d"};
  for (const char* p : patterns) EXPECT_EQ(FormatValue(p, "1"), std::nullopt) << p;
  EXPECT_EQ(FormatValue("%d", "1.0e30"), std::nullopt);  // beyond 64 bits
}

}  // namespace
}  // namespace miro
