/*
 * Parses and formats the texts of the date commands, and does calendar arithmetic on second counts
 * whose day 0 is 1899-12-30. Small readers (ReadNumber, ParseTime, ParseDate) take a string_view
 * by reference and remove what they accept, so ParseDateTime sees what is left after the date.
 * Each conversion between a point and a calendar date goes through DayNumber and DateOfDayNumber,
 * and FloorDiv keeps points before the zero point on the correct day. Offsets read by ParseOffset
 * are applied in calendar fields by AddDateOffset and as plain seconds by AddTimeOffset.
 */
#include "text/dates.h"

#include <algorithm>
#include <array>

#include "core/number.h"
#include "core/sjis.h"

namespace miro {
namespace {

// Days from 1970-01-01 to 1899-12-30 (the zero of the scale) is -25569.
constexpr int64_t kEpochShift = 25569;

// Rounds toward negative infinity where / truncates toward zero: FloorDiv(-7, 2) is -3 minus 1, so
// -4.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to `maxDigits` digits; `digits` receives how many there were.
std::optional<int> ReadNumber(std::string_view& s, int maxDigits, int* digits = nullptr) {
  size_t n = 0;
  int v = 0;
  while (n < s.size() && IsDigit(s[n])) {
    // A digit beyond maxDigits rejects the whole number instead of stopping before it, so "12345"
    // fails with four digits; v stays at most 9999, so it cannot overflow.
    if (static_cast<int>(n) == maxDigits) return std::nullopt;
    v = v * 10 + (s[n++] - '0');
  }
  if (n == 0) return std::nullopt;
  if (digits) *digits = static_cast<int>(n);
  // The text is consumed only on success; on failure the caller's view is left as it was.
  s.remove_prefix(n);
  return v;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "h:n" or "h:n:s", the whole text; seconds of the day.
std::optional<int64_t> ParseTime(std::string_view s) {
  auto h = ReadNumber(s, 2);
  if (!h || s.empty() || s[0] != ':') return std::nullopt;
  s.remove_prefix(1);
  auto n = ReadNumber(s, 2);
  if (!n) return std::nullopt;
  int sec = 0;
  if (!s.empty() && s[0] == ':') {
    s.remove_prefix(1);
    auto v = ReadNumber(s, 2);
    if (!v) return std::nullopt;
    sec = *v;
  }
  // Trailing text rejects the time, as does an hour of 24 or a minute or second of 60; "9:05"
  // gives 9 * 3600 + 5 * 60 = 32700.
  if (!s.empty() || *h > 23 || *n > 59 || sec > 59) return std::nullopt;
  return *h * 3600 + *n * 60 + sec;
}

// Puts a short year into the window currentYear - 50 to currentYear + 49: with 2024 the base is
// 1974, so 80 becomes 1980, and 30 becomes 1930, which is below the base, so it is moved to 2030.
int WithCentury(int year, int currentYear) {
  int base = currentYear - 50;
  year += base / 100 * 100;
  if (year < base) year += 100;
  return year;
}

// "y/m/d", "y-m-d" or "m/d"; consumes the date and returns its day number.
std::optional<int64_t> ParseDate(std::string_view& s, int currentYear) {
  int parts[3], digits[3], count = 0;
  char separator = 0;
  while (count < 3) {
    auto v = ReadNumber(s, 4, &digits[count]);
    if (!v) return std::nullopt;
    parts[count++] = *v;
    // Stops after three parts or at the first character that is not a separator; that character
    // stays in s for the caller.
    if (count == 3 || s.empty() || (s[0] != '/' && s[0] != '-')) break;
    // Both separators must be the same, so "2024/5-1" fails.
    if (separator && s[0] != separator) return std::nullopt;
    separator = s[0];
    s.remove_prefix(1);
  }
  if (count < 2) return std::nullopt;
  int y = currentYear, m = parts[0], d = parts[1];
  if (count == 3) {
    y = parts[0], m = parts[1], d = parts[2];
    // Only a year of one or two digits gets a century; "0024/1/1" keeps the year 24.
    if (digits[0] <= 2) y = WithCentury(y, currentYear);
  } else if (digits[0] > 2 || digits[1] > 2) {
    return std::nullopt;
  }
  // Month and day have at most two digits in either form.
  if (digits[count - 2] > 2 || digits[count - 1] > 2 || !IsValidDate(y, m, d)) return std::nullopt;
  return DayNumber(y, m, d);
}

std::string TwoDigits(int64_t v) {
  return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Civil date <-> day count after the well-known era-of-400-years method.
int64_t DayNumber(int year, int month, int day) {
  // Counts years from March, so January and February belong to the year before and the leap day
  // comes last; 1970-01-01 traces to era 4, year of era 369, day of year 306, and a result of
  // 25569.
  int64_t y = year - (month <= 2);
  int64_t era = FloorDiv(y, 400);
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kEpochShift;
}

CivilDate DateOfDayNumber(int64_t days) {
  // Undoes DayNumber: day 25569 gives z = 719468, era 4, and 1970-01-01 back.
  int64_t z = days - kEpochShift + 719468;
  int64_t era = FloorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int year = static_cast<int>(yoe + era * 400 + (month <= 2));
  return {year, month, day};
}

int64_t DayOf(int64_t seconds) { return FloorDiv(seconds, kSecondsPerDay); }
int64_t SecondOfDay(int64_t seconds) { return seconds - DayOf(seconds) * kSecondsPerDay; }

std::optional<int64_t> ParseDateTime(std::string_view text, int currentYear) {
  std::string_view s = Trim(text);
  if (s.empty()) return std::nullopt;
  if (auto t = ParseTime(s)) return *t;
  auto day = ParseDate(s, currentYear);
  if (!day) return std::nullopt;
  int64_t time = 0;
  if (!s.empty()) {
    if (s[0] != ' ') return std::nullopt;
    auto t = ParseTime(Trim(s));
    if (!t) return std::nullopt;
    time = *t;
  }
  return *day * kSecondsPerDay + time;
}

std::string FormatDate(int64_t seconds) {
  CivilDate d = DateOfDayNumber(DayOf(seconds));
  return TwoDigits(d.year / 100) + TwoDigits(d.year) + "/" + TwoDigits(d.month) + "/" +
         TwoDigits(d.day);
}

std::string FormatTime(int64_t seconds) {
  int64_t s = SecondOfDay(seconds);
  return TwoDigits(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60);
}

int WeekdayNumber(int64_t seconds) {
  // Day 0, 1899-12-30, was a Saturday.
  int64_t w = (DayOf(seconds) % 7 + 7) % 7;
  // Shifts the Saturday-based 0..6 to Sunday 1 through Saturday 7: day 0 gives 7 and day 1 gives
  // 1.
  return static_cast<int>((w + 6) % 7 + 1);
}

std::optional<DateOffset> ParseOffset(std::string_view text, char separator) {
  std::string_view s = Trim(text);
  DateOffset offset;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    offset.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int64_t* parts[3] = {&offset.first, &offset.second, &offset.third};
  for (int i = 0; i < 3; ++i) {
    // The third part takes the rest of the text, separators included.
    size_t cut = i < 2 ? s.find(separator) : std::string_view::npos;
    std::string_view part = s.substr(0, cut);
    // A part holding "$" counts as none and becomes 0, as does any part that StrictInteger does
    // not read.
    std::optional<int64_t> v = part.find('$') == std::string_view::npos ? StrictInteger(part) : std::nullopt;
    if (v && (*v < 0 || *v > 65535)) return std::nullopt;
    *parts[i] = v.value_or(0);
    // Fewer than three parts leave the remaining fields at 0.
    if (cut == std::string_view::npos) break;
    s.remove_prefix(cut + 1);
  }
  return offset;
}

std::optional<int64_t> AddDateOffset(int64_t seconds, const DateOffset& offset) {
  int sign = offset.negative ? -1 : 1;
  CivilDate d = DateOfDayNumber(DayOf(seconds));
  // Works in one month count so that months past December or before January carry into the year:
  // 2024-01-31 plus one month gives 2024-02, and the day is then cut to 29.
  int64_t months = (d.year + sign * offset.first) * 12 + (d.month - 1) + sign * offset.second;
  int64_t year = FloorDiv(months, 12);
  // The year range is checked twice: here after years and months, and again after the days are
  // added.
  if (year < kMinYear || year > kMaxYear) return std::nullopt;
  int month = static_cast<int>(months - year * 12 + 1);
  int day = std::min(d.day, DaysInMonth(static_cast<int>(year), month));
  int64_t days = DayNumber(static_cast<int>(year), month, day) + sign * offset.third;
  CivilDate end = DateOfDayNumber(days);
  if (end.year < kMinYear || end.year > kMaxYear) return std::nullopt;
  return days * kSecondsPerDay + SecondOfDay(seconds);
}

int64_t AddTimeOffset(int64_t seconds, const DateOffset& offset) {
  int64_t delta = offset.first * 3600 + offset.second * 60 + offset.third;
  int64_t result = seconds + (offset.negative ? -delta : delta);
  // Only one day is added, so a result more than a day before the zero point stays negative.
  if (result < 0) result += kSecondsPerDay;
  return result;
}

std::string EraDate(int64_t seconds) {
  struct Era {
    int firstYear;
    const std::string& name;
  };
  const Era eras[] = {
      {2019, SJ("令和")}, {1989, SJ("平成")}, {1926, SJ("昭和")},
      {1912, SJ("大正")}, {1868, SJ("明治")},
  };
  CivilDate d = DateOfDayNumber(DayOf(seconds));
  // Eras are listed newest first, and the first that began in or before the year is taken; only
  // the year is compared, so each date of 2019 is named in the first era listed.
  for (const Era& era : eras) {
    if (d.year < era.firstYear) continue;
    // Year 1 of an era is written with its own word instead of the number.
    int n = d.year - era.firstYear + 1;
    std::string out = era.name + (n == 1 ? SJ("元") : std::to_string(n)) + SJ("年");
    return out + std::to_string(d.month) + SJ("月") + std::to_string(d.day) + SJ("日");
  }
  return {};
}

}  // namespace miro
