// How database values are written as text, the same for every provider:
// integers in decimal, reals as the language writes numbers, NULL as "",
// booleans "True"/"False", dates "yyyy/mm/dd" with " hh:nn:ss" when the
// time is not midnight, times "hh:nn:ss"; and how records become CSV or
// tab-separated lines.
#pragma once
#include <string>
#include <string_view>

#include "automation/db.h"

namespace miro::db {

std::string RealText(std::string_view decimal);  // "12.50" -> "12.5"
std::string BoolText(bool b);
// An ISO date or timestamp ("2024-01-02", "2024-01-02 03:04:05.25+09",
// "2024-01-02T03:04:05") in the form above; other text unchanged.
std::string DateText(std::string_view iso);
// "03:04:05.123" -> "03:04:05"; other text unchanged.
std::string TimeText(std::string_view iso);

// The current record as one line: CSV (every value in double quotes, inner
// ones doubled, joined by ",") or tab-separated (values as they are).
std::string RecordLine(const Recordset& rs, bool csv);
// Every record from the first to EOF, lines joined by CR LF with none after
// the last; the cursor ends at EOF. "" and no move on a set at EOF.
std::string AllRecords(Recordset& rs, bool csv);

}  // namespace miro::db
