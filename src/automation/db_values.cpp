/*
 * Converts database values to the text forms that the header describes. Reals go through the
 * shared number parser and formatter. ISO dates and times are checked at fixed character positions
 * and then reshaped, and records become CSV or tab-separated lines. Digits and ClockOf are the
 * position checks shared by DateText and TimeText. RecordLine reads the fields of the recordset's
 * current record. AllRecords rewinds the set and calls RecordLine once per record while it moves
 * the cursor forward.
 */
#include "automation/db_values.h"

#include <cmath>

#include "core/number.h"

namespace miro::db {
namespace {

// True only when all n characters starting at index at are ASCII digits; a span that reaches past
// the end returns false before any character is read.
bool Digits(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// "hh:mm:ss" at the start of s (seconds optional); nothing when s is not a time.
std::string ClockOf(std::string_view s) {
  if (!Digits(s, 0, 2) || s.size() < 5 || s[2] != ':' || !Digits(s, 3, 2)) return {};
  std::string clock(s.substr(0, 5));
  // Seconds are copied only when a colon and two digits follow the minutes, so "03:04:05.25+09"
  // gives "03:04:05" and the fraction and zone are dropped; "03:04" or "03:04x" gets ":00"
  // appended instead.
  if (s.size() >= 8 && s[5] == ':' && Digits(s, 6, 2)) return clock.append(s.substr(5, 3));
  return clock + ":00";
}

}  // namespace

std::string RealText(std::string_view decimal) {
  long double v = StrToValue(decimal);
  // A string with no digit in it (a spelled-out NaN or Infinity) or a non-finite result is
  // returned in the provider's own spelling rather than being reformatted.
  if (!std::isfinite(v) || decimal.find_first_of("0123456789") == std::string_view::npos)
    return std::string(decimal);  // NaN, Infinity
  return FormatNumber(v);
}

std::string BoolText(bool b) { return b ? "True" : "False"; }

std::string DateText(std::string_view iso) {
  if (!Digits(iso, 0, 4) || iso.size() < 10 || iso[4] != '-' || !Digits(iso, 5, 2) || iso[7] != '-' ||
      !Digits(iso, 8, 2))
    return std::string(iso);
  std::string out = std::string(iso.substr(0, 4)) + "/" + std::string(iso.substr(5, 2)) + "/" +
                    std::string(iso.substr(8, 2));
  // The clock must start at index 11, after a space or 'T'. A midnight clock is left off, so
  // "2024-01-02 00:00:00" gives just "2024/01/02".
  if (iso.size() > 11 && (iso[10] == ' ' || iso[10] == 'T')) {
    std::string clock = ClockOf(iso.substr(11));
    if (!clock.empty() && clock != "00:00:00") out += " " + clock;
  }
  return out;
}

std::string TimeText(std::string_view iso) {
  std::string clock = ClockOf(iso);
  return clock.empty() ? std::string(iso) : clock;
}

std::string RecordLine(const Recordset& rs, bool csv) {
  std::string line;
  for (int i = 0; i < rs.FieldCount(); ++i) {
    if (i) line += csv ? ',' : '\t';
    const std::string* v = rs.Field(i);
    if (!csv) {
      if (v) line += *v;
      continue;
    }
    line += '"';
    if (v)
      for (char c : *v) {
        if (c == '"') line += '"';
        line += c;
      }
    line += '"';
  }
  return line;
}

std::string AllRecords(Recordset& rs, bool csv) {
  // An empty set returns before MoveFirst. Otherwise the cursor is rewound so that records before
  // the current one are included, and CR LF goes before every line but the first.
  if (rs.Eof()) return {};
  std::string out;
  rs.MoveFirst();
  for (bool first = true; !rs.Eof(); rs.MoveNext(), first = false) {
    if (!first) out += "\r\n";
    out += RecordLine(rs, csv);
  }
  return out;
}

}  // namespace miro::db
