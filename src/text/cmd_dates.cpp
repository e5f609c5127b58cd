// Date and time commands: the clock, weekdays, date and time arithmetic and
// the Japanese era notation. Dates are read as year/month/day (see dates.h)
// and written with "/" and ":" whatever the locale.
#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "core/interp.h"
#include "core/prepare.h"
#include "core/sjis.h"
#include "text/dates.h"
#include "text/families.h"
#include "text/numeric.h"

namespace miro {
namespace {

// Holds the current moment together with the current year, which ReadDateTime passes to
// ParseDateTime.
struct LocalNow {
  int64_t seconds;  // on the scale of dates.h
  int year;
};

LocalNow Now() {
  time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  int year = local.tm_year + 1900;
  int64_t day = DayNumber(year, local.tm_mon + 1, local.tm_mday);
  // tm_sec can be 60 during a leap second. Capping it at 59 keeps the value inside the day, so
  // 23:59:60 counts as 86399.
  int64_t second = local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59);
  // The day number times kSecondsPerDay plus the second within the day puts the moment on the
  // scale used by FormatTime and FormatDate.
  return {day * kSecondsPerDay + second, year};
}

std::optional<int64_t> ReadDateTime(const std::string& text) {
  // Full-width digits and separators are turned into ASCII before parsing, and the current year is
  // supplied as the parse's year argument.
  return ParseDateTime(ToHalfWidthAscii(text), Now().year);
}

// A date argument of the "?に" commands: unreadable text is a conversion error.
int64_t DateTimeOrThrow(const std::string& text) {
  auto v = ReadDateTime(text);
  // This throws a std::runtime_error carrying the text, instead of raising through the interpreter
  // as WeekdayArgument does.
  if (!v) throw std::runtime_error("'" + text + SJ("' は正しい日付時刻ではありません"));
  return *v;
}

void CurrentTime(TMiroBase& m) { m.SetResult(FormatTime(Now().seconds), "s"); }
void Today(TMiroBase& m) { m.SetResult(FormatDate(Now().seconds), "s"); }

// Milliseconds of the monotonic clock (since the system started).
void SystemTime(TMiroBase& m) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds are scaled to milliseconds and the nanoseconds are divided down, both in 64-bit
  // unsigned arithmetic.
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  m.SetResult(std::to_string(ms), "e");
}

int64_t WeekdayArgument(TMiroBase& m) {
  std::string text = m.GetArgString();
  auto v = ReadDateTime(text);
  // The raised message quotes the argument text that could not be read as a date.
  if (!v) m.Raise("\"" + text + SJ("\"命令の引数に誤りがあります。：年月日の取得に失敗"));
  return WeekdayNumber(*v);
}

void Weekday(TMiroBase& m) {
  static const std::string* const kNames[] = {&SJ("日"), &SJ("月"), &SJ("火"), &SJ("水"),
                                              &SJ("木"), &SJ("金"), &SJ("土")};
  // WeekdayNumber gives 1 for Sunday through 7 for Saturday, so w - 1 indexes kNames from 日 to 土.
  int w = static_cast<int>(WeekdayArgument(m));
  m.SetResult(*kNames[w - 1], "s");
}

void WeekdayNumberCommand(TMiroBase& m) { m.SetResult(std::to_string(WeekdayArgument(m)), "e"); }

// "時間加算", "日付加算": the offset is the last parameter, popped first.
template <bool kDate>
void AddOffset(TMiroBase& m) {
  std::string offsetText = m.GetArgString();
  int64_t when = DateTimeOrThrow(m.GetArgString());
  // The separator decides the offset form, '/' for dates such as "1/2/3" and ':' for times such as
  // "01:30:00". An offset that cannot be read is a range error.
  auto offset = ParseOffset(ToHalfWidthAscii(offsetText), kDate ? '/' : ':');
  if (!offset) ThrowRangeError();
  if constexpr (kDate) {
    auto result = AddDateOffset(when, *offset);
    // Only the date arithmetic can fail and give a range error; AddTimeOffset returns a value
    // directly.
    if (!result) ThrowRangeError();
    m.SetResult(FormatDate(*result), "s");
  } else {
    m.SetResult(FormatTime(AddTimeOffset(when, *offset)), "s");
  }
}

// Seconds from the "の" date to the "と" date.
int64_t Difference(TMiroBase& m) {
  // The last parameter は popped first, so from is the の date and to is the と date. Either one
  // failing to parse throws a single error.
  auto from = ReadDateTime(m.GetArgString());
  auto to = ReadDateTime(m.GetArgString());
  if (!from || !to) throw std::runtime_error(SJ("日時の指定が不正です。"));
  return *to - *from;
}

// Integer division truncates toward zero, so a difference of -1.5 days gives -1.
void DayDifference(TMiroBase& m) { m.SetResult(std::to_string(Difference(m) / kSecondsPerDay), "e"); }

void SecondDifference(TMiroBase& m) {
  int64_t s = Difference(m);
  // The seconds must fit a 32-bit signed integer, which is roughly 68 years either way; anything
  // beyond is a range error.
  if (s < INT32_MIN || s > INT32_MAX) ThrowRangeError();
  m.SetResult(std::to_string(s), "e");
}

void ToEra(TMiroBase& m) {
  auto v = ReadDateTime(m.GetArgString());
  // An unreadable date raises an argument error with this message.
  if (!v) RaiseArgumentError(m, SJ("日付に変換出来ません。"));
  m.SetResult(EraDate(*v), "s");
}

// 今, 今日 and システム時間 take no parameters; the other commands read their dates through ReadDateTime.
constexpr CommandDef kCommands[] = {
    {"今", "", 34, CurrentTime, "Returns the current time as hh:nn:ss."},
    {"今日", "", 35, Today, "Returns today's date as yyyy/mm/dd."},
    {"曜日", "?の", 142, Weekday, "Returns the weekday of the date as one kanji (日 to 土)."},
    {"曜日を数値で得る", "?の", 376, WeekdayNumberCommand,
     "Returns the weekday of the date as a number, Sunday 1 to Saturday 7."},
    {"時間加算", "?に,?を", 302, AddOffset<false>,
     "Returns the time に plus the offset を (such as 01:30:00 or -00:00:10)."},
    {"日付加算", "?に,?を", 303, AddOffset<true>,
     "Returns the date に plus the offset を (such as 1/2/3 for years, months and days)."},
    {"日数差", "?と,?の", 304, DayDifference,
     "Returns the number of whole days from the date の to the date と."},
    {"秒差", "?と,?の", 305, SecondDifference,
     "Returns the number of seconds from the time の to the time と."},
    {"和暦に変換", "?を", 389, ToEra, "Returns the date in Japanese era notation (such as 平成15年12月29日)."},
    {"システム時間", "", 377, SystemTime,
     "Returns a millisecond counter (32 bits, since the system started)."},
};

}  // namespace

// The family name and table are how these commands are grouped for registration.
const CommandFamily kDatesFamily{"dates", kCommands, {}};

}  // namespace miro
