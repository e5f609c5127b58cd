// Dates and times as seconds on a linear scale whose zero is 1899-12-30
// 00:00:00 (so a day number is the count of days since that date), with the
// conversions to and from calendar dates, the texts the date commands read
// and write, and the Japanese eras. Pure functions: no clock, no locale.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace miro {

inline constexpr int64_t kSecondsPerDay = 86400;
inline constexpr int kMinYear = 1, kMaxYear = 9999;

struct CivilDate {
  int year, month, day;
};

bool IsValidDate(int year, int month, int day);
int DaysInMonth(int year, int month);
// Days since 1899-12-30 (negative before it), proleptic Gregorian calendar.
int64_t DayNumber(int year, int month, int day);
CivilDate DateOfDayNumber(int64_t days);

// Day number and second of the day of a point on the scale (floor division,
// so times before the zero point still have a time of day in 0..86399).
int64_t DayOf(int64_t seconds);
int64_t SecondOfDay(int64_t seconds);

// Reads "y/m/d", "y-m-d" or "m/d" (this year), optionally followed by
// spaces and "h:n" or "h:n:s", or a time alone (on day 0). A year of one or
// two digits is put within 50 years before or after `currentYear`.
// Expects half-width characters; nothing else is accepted.
std::optional<int64_t> ParseDateTime(std::string_view text, int currentYear);

std::string FormatDate(int64_t seconds);  // "yyyy/mm/dd"
std::string FormatTime(int64_t seconds);  // "hh:nn:ss"
// Sunday 1 ... Saturday 7.
int WeekdayNumber(int64_t seconds);

// An offset "a/b/c" (or "a:b:c"): a sign, then up to three parts split at the
// separator; each part a whole decimal number, 0 when it is none. A part
// outside 0..65535 makes the offset unreadable.
struct DateOffset {
  bool negative = false;
  int64_t first = 0, second = 0, third = 0;
};
std::optional<DateOffset> ParseOffset(std::string_view text, char separator);

// Years, then months (the day kept within the month), then days. No value
// when the result leaves the years 1..9999. The time of day is kept.
std::optional<int64_t> AddDateOffset(int64_t seconds, const DateOffset& offset);
// Hours, minutes and seconds; a result before the zero point gets one day
// added.
int64_t AddTimeOffset(int64_t seconds, const DateOffset& offset);

// "平成16年12月29日" (CP932): the era by the year alone, "元年" for year 1;
// empty before 1868.
std::string EraDate(int64_t seconds);

}  // namespace miro
