/*
 * Checks the calendar helpers. These map dates to signed day numbers counted from 1899/12/30,
 * parse date and time text into seconds from that zero point, format and offset those seconds, and
 * write Japanese era dates. Day numbers and seconds meet through kSecondsPerDay: a seconds value
 * is day × kSecondsPerDay plus the time of day, and DayOf and the formatters split it back.
 * ParseDateTime takes the current year as its second argument, so two-digit and yearless dates are
 * checked against fixed years rather than the clock.
 */
#include "text/dates.h"

#include <gtest/gtest.h>

#include "core/sjis.h"

namespace miro {
namespace {

// Each case is checked both ways, DayNumber and then DateOfDayNumber back. 1900/3/1 = 61 shows
// there is no extra leap day in 1900: 1899/12/30 is 0, 1900/1/1 is 2, and 2 + 31 + 28 gives 61.
// The cases reach year 1 and year 9999, the range the other tests use.
TEST(Dates, DayNumbersOfKnownDates) {
  struct Case {
    int y, m, d;
    int64_t day;
  } cases[] = {
      {1899, 12, 30, 0},  {1899, 12, 31, 1},     {1900, 1, 1, 2},       {1900, 3, 1, 61},
      {1970, 1, 1, 25569}, {2000, 1, 1, 36526}, {2004, 2, 29, 38046},  {1, 1, 1, -693593},
      {1600, 3, 1, -109511}, {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumber(c.y, c.m, c.d), c.day) << c.y << "/" << c.m << "/" << c.d;
    CivilDate back = DateOfDayNumber(c.day);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
  }
}

// Steps a day number in step with nested year, month and day loops, so a gap or repeat anywhere in
// years 1 to 9999 shows up. ASSERT stops at the first mismatch instead of reporting millions.
TEST(Dates, EveryDayFromYear1To9999RoundTrips) {
  int64_t day = DayNumber(1, 1, 1);
  for (int y = 1; y <= 9999; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= DaysInMonth(y, m); ++d, ++day) {
        CivilDate c = DateOfDayNumber(day);
        ASSERT_TRUE(c.year == y && c.month == m && c.day == d) << day;
        ASSERT_EQ(DayNumber(y, m, d), day);
      }
}

TEST(Dates, ParsesDatesAndTimes) {
  // Expected seconds are day × D plus the time of day. For example, 10:20 is 10 × 3600 + 20 × 60 =
  // 37200, and 38017 is the day number of 2004/01/31 in these cases.
  constexpr int64_t D = kSecondsPerDay;
  struct Case {
    const char* text;
    std::optional<int64_t> seconds;
  } cases[] = {
      {"2004/01/31", 38017 * D},
      {"2004/1/31", 38017 * D},
      {" 2004-01-31 ", 38017 * D},
      {"2004/01/31 10:20", 38017 * D + 37200},
      {"2004/01/31  10:20:30", 38017 * D + 37230},
      {"10:20:30", 37230},
      {"0:00", 0},
      {"04/01/31", 38017 * D},  // within 50 years of 2024
      {"80/01/01", DayNumber(1980, 1, 1) * D},
      {"0080/01/01", DayNumber(80, 1, 1) * D},
      {"1/31", 38017 * D},      // this year
      {"2004/02/30", std::nullopt},
      {"2003/02/29", std::nullopt},
      {"2004/13/01", std::nullopt},
      {"2004/01/31/", std::nullopt},
      {"2004/01-31", std::nullopt},
      {"2004/01", std::nullopt},
      {"10000/01/01", std::nullopt},
      {"0/01/01", DayNumber(2000, 1, 1) * D},
      {"2004/01/31 24:00", std::nullopt},
      {"2004/01/31 10:60", std::nullopt},
      {"2004/01/31x", std::nullopt},
      {"10:20:", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
  };
  // The 2004 passed here is "now": "04" becomes 2004, "80" becomes 1980, "1/31" takes 2004, a
  // four-digit "0080" stays year 80, and "0" becomes 2000. Impossible dates, 24:00, trailing text
  // and partial dates give nullopt.
  for (const Case& c : cases) EXPECT_EQ(ParseDateTime(c.text, 2004), c.seconds) << c.text;
}

// Two-digit years land in the hundred years from now − 50 to now + 49. For 2024, 73 → 2073 but 74
// → 1974; for 2060, 09 → 2109.
TEST(Dates, TwoDigitYearsStayWithin50YearsOfNow) {
  EXPECT_EQ(DateOfDayNumber(DayOf(*ParseDateTime("73/1/1", 2024))).year, 2073);
  EXPECT_EQ(DateOfDayNumber(DayOf(*ParseDateTime("74/1/1", 2024))).year, 1974);
  EXPECT_EQ(DateOfDayNumber(DayOf(*ParseDateTime("99/1/1", 2060))).year, 2099);
  EXPECT_EQ(DateOfDayNumber(DayOf(*ParseDateTime("09/1/1", 2060))).year, 2109);
}

TEST(Dates, FormatsAndWeekdays) {
  EXPECT_EQ(FormatDate(0), "1899/12/30");
  EXPECT_EQ(FormatDate(DayNumber(12, 3, 4) * kSecondsPerDay), "0012/03/04");
  EXPECT_EQ(FormatTime(3661), "01:01:01");
  // Before the zero point the time of day still counts forward.
  EXPECT_EQ(FormatTime(-1), "23:59:59");
  // One second before the zero point falls on the previous day, so date and time are split by
  // flooring rather than truncating toward zero.
  EXPECT_EQ(FormatDate(-1), "1899/12/29");
  // Weekdays run from 1 for Sunday to 7 for Saturday. Day −7 is again Saturday, so negative days
  // wrap the same way.
  EXPECT_EQ(WeekdayNumber(0), 7);                   // Saturday
  EXPECT_EQ(WeekdayNumber(kSecondsPerDay), 1);      // Sunday
  EXPECT_EQ(WeekdayNumber(-kSecondsPerDay), 6);     // Friday
  EXPECT_EQ(WeekdayNumber(-7 * kSecondsPerDay), 7);
}

TEST(Dates, ReadsOffsets) {
  auto o = ParseOffset(" -1/2/3 ", '/');
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->negative);
  EXPECT_EQ(o->first, 1);
  EXPECT_EQ(o->second, 2);
  EXPECT_EQ(o->third, 3);
  o = ParseOffset("+5", ':');
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->negative);
  EXPECT_EQ(o->first, 5);
  EXPECT_EQ(o->second, 0);
  o = ParseOffset("x:30:1:2", ':');  // not a number counts 0; the rest is the third part
  ASSERT_TRUE(o);
  EXPECT_EQ(o->first, 0);
  EXPECT_EQ(o->second, 30);
  EXPECT_EQ(o->third, 0);
  EXPECT_TRUE(ParseOffset("0/65535/0", '/'));
  EXPECT_FALSE(ParseOffset("0/65536/0", '/'));
  EXPECT_FALSE(ParseOffset("0/-1/0", '/'));
}

// AddDateOffset adds years and months first and clamps the day to the month's length, so
// 2004/01/31 + 1 month → 2004/02/29. It then adds days, so 0/1/1 gives 02/29 + 1 = 03/01. Results
// outside years 1–9999 give nullopt.
TEST(Dates, AddsDateOffsets) {
  struct Case {
    const char* date;
    const char* offset;
    const char* result;  // nullptr: out of range
  } cases[] = {
      {"2004/01/31", "0/1/0", "2004/02/29"},   {"2004/01/31", "-0/1/0", "2003/12/31"},
      {"2004/02/29", "1/0/0", "2005/02/28"},   {"2004/02/29", "4/0/0", "2008/02/29"},
      {"2004/03/31", "-0/1/0", "2004/02/29"},  {"2004/12/15", "0/1/0", "2005/01/15"},
      {"2004/01/15", "-0/1/0", "2003/12/15"},  {"2004/01/31", "0/1/1", "2004/03/01"},
      {"2004/01/01", "0/0/65535", "2183/06/06"}, {"9999/12/31", "0/0/1", nullptr},
      {"0001/01/01", "-0/0/1", nullptr},       {"2004/01/01", "8000/0/0", nullptr},
  };
  for (const Case& c : cases) {
    auto result = AddDateOffset(*ParseDateTime(c.date, 2004), *ParseOffset(c.offset, '/'));
    if (c.result) {
      ASSERT_TRUE(result) << c.date << " " << c.offset;
      EXPECT_EQ(FormatDate(*result), c.result) << c.date << " " << c.offset;
    } else {
      EXPECT_FALSE(result) << c.date << " " << c.offset;
    }
  }
  // The time of day is kept.
  auto r = AddDateOffset(*ParseDateTime("2004/01/31 10:00", 2004), *ParseOffset("0/0/1", '/'));
  EXPECT_EQ(FormatTime(*r), "10:00:00");
}

// A value on day 0 stays within day 0: 1:00 − 3 h is 22:00 (79200 s), and 65535:59:59 from 0 shows
// 15:59:59 since 65535 mod 24 = 15. A value on a later day instead moves back across midnight by
// one second.
TEST(Dates, AddsTimeOffsets) {
  EXPECT_EQ(FormatTime(AddTimeOffset(3600, *ParseOffset("-3:0:0", ':'))), "22:00:00");
  EXPECT_EQ(AddTimeOffset(3600, *ParseOffset("-3:0:0", ':')), 79200);
  EXPECT_EQ(FormatTime(AddTimeOffset(0, *ParseOffset("65535:59:59", ':'))), "15:59:59");
  int64_t day = 38017 * kSecondsPerDay;
  EXPECT_EQ(AddTimeOffset(day, *ParseOffset("-0:0:1", ':')), day - 1);
}

// EraDate returns Shift-JIS, so the UTF-8 expectations are converted before comparing. Each era's
// first year is written 元年, a date before Meiji gives empty text, and the last era runs on through
// 9999.
TEST(Dates, EraNotation) {
  struct Case {
    int y, m, d;
    const char* era;  // UTF-8
  } cases[] = {
      {1867, 12, 31, ""},
      {1868, 1, 1, "明治元年1月1日"},
      {1911, 12, 31, "明治44年12月31日"},
      {1912, 1, 1, "大正元年1月1日"},
      {1925, 12, 31, "大正14年12月31日"},
      {1926, 12, 25, "昭和元年12月25日"},
      {1988, 12, 31, "昭和63年12月31日"},
      {1989, 5, 3, "平成元年5月3日"},
      {2004, 12, 29, "平成16年12月29日"},
      {2018, 12, 31, "平成30年12月31日"},
      {2019, 1, 1, "令和元年1月1日"},
      {2024, 5, 1, "令和6年5月1日"},
      {9999, 12, 31, "令和7981年12月31日"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EraDate(DayNumber(c.y, c.m, c.d) * kSecondsPerDay), Utf8ToSjis(c.era)) << c.era;
}

}  // namespace
}  // namespace miro
