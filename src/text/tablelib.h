// Work on arrays and tables that needs no interpreter: the line view, table
// shape (trimming, reversing, transposing, columns), sorting, statistics and
// the HTML table text. Tables are TCsvDb; texts are CP932.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/csv.h"

namespace miro::tables {

// ---- the line view ----

// Lines at CR LF, a lone CR or a lone LF; a break at the very end starts no
// empty line; an empty text has no lines.
std::vector<std::string> SplitLines(std::string_view text);
// Every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// Bytes 0x00-0x20 cut from both ends, stepping whole characters.
std::string TrimBlanks(std::string_view text);

// ---- statistics over the lines of an array ----

struct Statistics {
  long double count = 0, sum = 0, squares = 0, max = 0, min = 0;
};
// Every line made half-width and trimmed; empty lines dropped; no line at
// all counts as the single value 0.
Statistics ArrayStatistics(std::string_view text);

// ---- rows ----

// Row r's cell c, "" for an empty slot, a negative column or a short row.
const std::string& CellOf(const TCsvDb& t, int r, int c);
// Rows from first on in reverse order.
void ReverseRows(TCsvDb& t, int first);
// Deletes leading and then trailing rows that are empty slots or hold only
// blank cells; the first and last rows that stay lose their blank trailing
// cells.
void TrimEnds(TCsvDb& t);
// Cell (r, c) becomes cell (c, r) for every c below the width; then the
// ends are trimmed.
void Transpose(TCsvDb& t);

enum class SortOrder { kBytes, kNumbers, kDates, kDictionary };
// Rows first..last sorted by their cell in the column (see tablesort.h).
void SortRows(TCsvDb& t, int column, SortOrder order, int first);

// A date value for sorting: seconds since 1899-12-30, 0 when the text is no
// date ("2004/12/29", "2004-12-29 10:00", "12/29", "10:00" ...).
long double DateValue(std::string_view text);
std::optional<long double> ReadDate(std::string_view text);

// ---- columns ----

// An empty cell at column c of every row; shorter rows padded to c cells first.
void InsertColumn(TCsvDb& t, int c);
// Row i receives lines[i] at column c, or "" past the last line.
void PasteColumn(TCsvDb& t, int c, const std::vector<std::string>& lines);
void DeleteColumn(TCsvDb& t, int c);
// Column c of every row, each cell followed by CR LF, unquoted.
std::string CopyColumn(const TCsvDb& t, int c);
// In every row, the cell at `from` moved to `to`; throws std::out_of_range
// with the list-index message when a row is too short for either.
void MoveColumn(TCsvDb& t, int from, int to);
// Every occurrence of `from` in the existing cells of column c replaced.
void ReplaceInColumn(TCsvDb& t, int c, std::string_view from, std::string_view to);
// Keeps the first row of every key: the cell of column c, or the whole row
// as one CSV row for a negative c.
void RemoveDuplicates(TCsvDb& t, int c);
// T2's cells (but its key column) appended to the rows of T1 whose key
// column equals the key of T2's first matching row; see the key join.
void JoinByKey(TCsvDb& t1, int c1, const TCsvDb& t2, int c2, bool header);

// "<TABLE " options ">" CR LF, a "<TR>" line per row with a "<TD>" per
// column up to the width, and "</TABLE>".
std::string HtmlTable(const TCsvDb& t, std::string_view options);

}  // namespace miro::tables
