/*
 * Checks that numbers are read and written consistently in both directions. StrToValue is run
 * against a table of UTF-8 texts converted to Shift JIS, and FormatNumber against a table of
 * values. Each formatted text must read back to itself, the strict readers must accept only whole
 * texts, and both tables must give the same results under a locale that writes decimal commas.
 */
#include "core/number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "core/sjis.h"

namespace miro {
namespace {

// One reading case: the text as written in the source, and the exact value StrToValue must produce
// for it.
struct ReadCase {
  const char* text;  // UTF-8
  long double value;
};

// Reading keeps the number read so far and stops at the first character that does not fit, so
// "12abc" gives 12. Commas between digits are dropped, even after "$" ("$1,0" is 16). A hex text
// with a non-hex digit gives 0. Full-width digits, signs and spaces read like ASCII ones. An
// exponent too small to hold gives 0.
const ReadCase kReadCases[] = {
    {"", 0},
    {"   ", 0},
    {"12", 12},
    {"  12 \t", 12},
    {"\t 7", 7},
    {"12abc", 12},
    {"abc", 0},
    {"1,000", 1000},
    {"1,000,000.5", 1000000.5L},
    {"$FF", 255},
    {"$ff", 255},
    {"$", 0},
    {"$FG", 0},
    {"$1,0", 16},
    {"1e3", 1},
    {"1E20", 1e20L},
    {"2E-7", 2e-7L},
    {"1E", 1},
    {"1E+5", 1},
    {"1e15", 1e15L},
    {"-1E15", -1e15L},
    {"1.5e3", 1500},
    {"1.0E20", 1e20L},
    {"1.5E-7", 1.5e-7L},
    {"2.5", 2.5L},
    {"-2.5", -2.5L},
    {"+4", 4},
    {"-abc", 0},
    {"1.", 1},
    {"3.25xyz", 3.25L},
    {"１２３", 123},
    {"－１，０００．５", -1000.5L},
    {"　４２　", 42},
    {"１２あ", 12},
    {"1.0E400", 1e400L},
    {"1.0E-400", 1e-400L},
    {"-1.0E-5000", 0},
};

// Each text is converted to Shift JIS first because StrToValue reads that encoding, and the source
// text is streamed out to name a failing case.
TEST(StrToValue, Table) {
  for (const auto& c : kReadCases)
    EXPECT_EQ(StrToValue(Utf8ToSjis(c.text)), c.value) << c.text;
}

TEST(StrToValue, HugeAndLong) {
  EXPECT_TRUE(std::isinf(StrToValue("1.0E5000")));
  // Only the first 254 bytes are read.
  std::string longText = "1" + std::string(300, '0');
  EXPECT_EQ(StrToValue(longText), 1e253L);
}

struct FormatCase {
  long double value;
  const char* text;
};

const FormatCase kFormatCases[] = {
    {0, "0"},
    {-0.0L, "0"},
    {1, "1"},
    {-1, "-1"},
    {100, "100"},
    {2.5L, "2.5"},
    {-0.5L, "-0.5"},
    {10.0L / 4, "2.5"},
    {1.0L / 3, "0.333333333333333"},
    {2.0L / 3, "0.666666666666667"},
    {-1.0L / 3, "-0.333333333333333"},
    {0.1L + 0.2L, "0.3"},
    {12345.678L, "12345.678"},
    {1e14L, "100000000000000"},
    {123456789012345.0L, "123456789012345"},
    {999999999999999.0L, "999999999999999"},
    {1e15L, "1E15"},
    {1234567890123456.0L, "1.23456789012346E15"},
    {9999999999999999.0L, "1E16"},
    {1e20L, "1E20"},
    {-1e20L, "-1E20"},
    {1.5e-7L, "1.5E-7"},
    {0.00001L, "0.00001"},
    {0.000012345L, "0.000012345"},
    {0.0000099L, "9.9E-6"},
    {-1e-10L, "-1E-10"},
    {1e400L, "1E400"},
    {INFINITY, "INF"},
    {-INFINITY, "-INF"},
};

TEST(FormatNumber, Table) {
  for (const auto& c : kFormatCases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.text;
}

// Every number as written reads back unchanged, scientific notation too
// (a lower-case exponent without a fraction still does not count: "1e3" is 1).
TEST(FormatNumber, ReadsBack) {
  for (const auto& c : kFormatCases) {
    // The "INF" and "-INF" texts are skipped because they contain "I" or "N", and there is no
    // reading back for them.
    if (std::string(c.text).find_first_of("IN") != std::string::npos) continue;
    EXPECT_EQ(FormatNumber(StrToValue(FormatNumber(c.value))), c.text) << c.text;
  }
}

// The strict readers accept surrounding spaces and "$" hex. Any leftover character, an empty text
// or a lone sign gives a result that tests false.
TEST(StrictNumbers, WholeTextOnly) {
  EXPECT_EQ(StrictInteger(" -3 "), -3);
  EXPECT_EQ(StrictInteger("$FF"), 255);
  EXPECT_EQ(StrictInteger("0"), 0);
  EXPECT_FALSE(StrictInteger("1.5"));
  EXPECT_FALSE(StrictInteger("12abc"));
  EXPECT_FALSE(StrictInteger(""));
  EXPECT_FALSE(StrictInteger("-"));
  EXPECT_EQ(StrictReal("1.5"), 1.5L);
  EXPECT_EQ(StrictReal("-2"), -2.0L);
  EXPECT_FALSE(StrictReal("1.5x"));
  EXPECT_FALSE(StrictReal("x"));
}

// A locale that writes decimal commas must not change either direction.
TEST(NumbersUnderGermanLocale, SameResults) {
  // The current locale name is saved before switching so it can be restored at the end. The locale
  // is left unchanged when the switch fails, which is why skipping needs no restore.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  for (const auto& c : kReadCases)
    EXPECT_EQ(StrToValue(Utf8ToSjis(c.text)), c.value) << c.text;
  for (const auto& c : kFormatCases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.text;
  // The comma stays a thousands separator under this locale too, so "1,5" reads as 15.
  EXPECT_EQ(StrToValue("1,5"), 15);
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace miro
