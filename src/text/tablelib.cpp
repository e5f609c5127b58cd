/*
 * Line lists and edits on TCsvDb tables: splitting and joining CRLF lines, trimming blanks, number
 * statistics, and row and column operations such as sorting, transposing, inserting, moving,
 * removing duplicates and joining by key. Row slots are unique_ptr and may be null. CellOf reads a
 * null or absent row as an empty cell, and RowObject creates a row only when a write needs it.
 * Most edits increment the table's version, even when they change nothing.
 */
#include "text/tablelib.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "core/number.h"
#include "core/prepare.h"
#include "core/sjis.h"
#include "text/collate.h"
#include "text/dates.h"
#include "text/strlib.h"
#include "text/tablesort.h"

namespace miro::tables {
namespace {

const std::string kEmpty;

using Row = std::unique_ptr<TCsvCells>;

// The most cells that padding rows up to a new column may create.
constexpr uint64_t kMaxPaddedCells = uint64_t{1} << 26;

// A column index every row may be padded up to.
void CheckWritable(const TCsvDb& t, int c) {
  // The cell limit applies only when the column is at or beyond the current width. For example, c
  // = 10 with 1,000,000 rows needs 11,000,000 cells, which passes, while 10,000,000 rows would
  // need 110,000,000 and throws.
  bool tooMany = c >= t.Width() && (static_cast<uint64_t>(c) + 1) * t.rows.size() > kMaxPaddedCells;
  if (c > kMaxTableIndex || tooMany) throw std::out_of_range(SJ("表の添字が大きすぎます。"));
}

TCsvCells& RowObject(Row& row) {
  if (!row) row = std::make_unique<TCsvCells>();
  return *row;
}

// A row that keeps no cell once its blank trailing cells are gone.
bool EmptyOnceTrimmed(Row& row) {
  // The trailing blank cells are removed in place, so a row that is kept is also trimmed.
  if (!row) return true;
  auto& cells = row->cells;
  while (!cells.empty() && TrimBlanks(cells.back()).empty()) cells.pop_back();
  return cells.empty();
}

int CurrentYear() {
  time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  return local.tm_year + 1900;
}

// "2004年12月29日" is read as "2004/12/29".
std::string JapaneseDateAsSlashes(std::string_view text) {
  std::string s(text);
  s = strlib::ReplaceAll(s, SJ("年"), "/");
  s = strlib::ReplaceAll(s, SJ("月"), "/");
  return strlib::ReplaceAll(s, SJ("日"), "");
}

// Each key is computed once per row, and the rows move along with their keys. `items` is sized to
// all rows so that indices match, but only first..last are filled.
template <class Key, class MakeKey>
void SortByKey(TCsvDb& t, int column, int first, tablesort::Ties ties, MakeKey makeKey) {
  int last = t.RowCount() - 1;
  // A range with fewer than two rows needs no sorting and keeps the version unchanged.
  if (first >= last) return;
  std::vector<std::pair<Key, Row>> items(t.rows.size());
  for (int r = first; r <= last; ++r) items[r] = {makeKey(CellOf(t, r, column)), std::move(t.rows[r])};
  auto before = [](const std::pair<Key, Row>& a, const std::pair<Key, Row>& b) { return a.first < b.first; };
  tablesort::SortRange(items, first, last, before, ties);
  for (int r = first; r <= last; ++r) t.rows[r] = std::move(items[r].second);
  ++t.version;
}

}  // namespace

// ---- the line view ----

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0, n = text.size();
  while (i < n) {
    char c = text[i];  // CR and LF are never trail bytes
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    // A CRLF pair counts as one break, and a lone CR or LF is a break of its own. For example,
    // "a\r\n\r\nb" gives "a", "" and "b". A break at the very end adds no empty line.
    lines.emplace_back(text.substr(start, i - start));
    i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  if (start < n) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const auto& line : lines) size += line.size() + 2;
  std::string out;
  out.reserve(size);
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::string TrimBlanks(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  const char* first = end;
  const char* last = p;
  while (p < end) {
    int len = CharLen(p, end);
    // A character is blank when its first byte is at most 0x20. A double-byte character never is,
    // because its lead byte is higher. For example, " a b " gives "a b".
    if (static_cast<unsigned char>(*p) > 0x20) {
      if (first == end) first = p;
      last = p + len;
    }
    p += len;
  }
  return first < last ? std::string(first, last) : std::string();
}

// ---- statistics ----

Statistics ArrayStatistics(std::string_view text) {
  std::vector<long double> values;
  for (const std::string& line : SplitLines(text)) {
    std::string v = TrimBlanks(ToHalfWidthAscii(line));
    if (!v.empty()) values.push_back(StrToValue(v));
  }
  // Input with no numbers is treated as one zero, so the count is 1 and max, min and sum are 0.
  if (values.empty()) values.push_back(0);
  Statistics s;
  s.max = s.min = values.front();
  for (long double v : values) {
    s.sum += v;
    s.squares += v * v;
    if (v > s.max) s.max = v;
    if (v < s.min) s.min = v;
  }
  s.count = static_cast<long double>(values.size());
  return s;
}

// ---- rows ----

const std::string& CellOf(const TCsvDb& t, int r, int c) {
  // A row index out of range returns a reference to the shared static empty string.
  if (r < 0 || r >= t.RowCount() || !t.rows[r]) return kEmpty;
  return t.rows[r]->Get(c);
}

void ReverseRows(TCsvDb& t, int first) {
  // When `first` is at or past the end, nothing is reversed, but the version is still incremented.
  if (first < t.RowCount()) std::reverse(t.rows.begin() + first, t.rows.end());
  ++t.version;
}

void TrimEnds(TCsvDb& t) {
  auto& rows = t.rows;
  size_t lead = 0;
  while (lead < rows.size() && EmptyOnceTrimmed(rows[lead])) ++lead;
  rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(lead));
  while (!rows.empty() && EmptyOnceTrimmed(rows.back())) rows.pop_back();
  ++t.version;
}

void Transpose(TCsvDb& t) {
  int width = t.Width(), count = t.RowCount();
  // Null rows and short rows give empty cells. Blank rows at either end of the result are then
  // removed.
  std::vector<Row> out(static_cast<size_t>(width));
  for (int c = 0; c < width; ++c) {
    out[c] = std::make_unique<TCsvCells>();
    out[c]->cells.resize(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) out[c]->cells[r] = CellOf(t, r, c);
  }
  t.rows = std::move(out);
  TrimEnds(t);
}

void SortRows(TCsvDb& t, int column, SortOrder order, int first) {
  using tablesort::Ties;
  // Empty rows at both ends are removed before sorting, so `first` refers to row indices after
  // that trim.
  TrimEnds(t);
  switch (order) {
    case SortOrder::kBytes:
      return SortByKey<std::string>(t, column, first, Ties::kRightFirst,
                                    [](const std::string& s) { return s; });
    case SortOrder::kNumbers:
      return SortByKey<long double>(t, column, first, Ties::kRightFirst,
                                    [](const std::string& s) { return StrToValue(s); });
    case SortOrder::kDates:
      // A date that cannot be read sorts as 0, through DateValue.
      return SortByKey<long double>(t, column, first, Ties::kRightFirst, DateValue);
    case SortOrder::kDictionary:
      return SortByKey<std::u16string>(t, column, first, Ties::kLeftStrict, collate::LoweredUtf16);
  }
}

std::optional<long double> ReadDate(std::string_view text) {
  // The current year is read once, at the first call, and stays fixed after that.
  static const int year = CurrentYear();
  std::string half = TrimBlanks(ToHalfWidthAscii(text));
  auto v = ParseDateTime(half, year);
  // On failure, the text is retried with 年 and 月 turned into "/" and 日 removed.
  if (!v) v = ParseDateTime(JapaneseDateAsSlashes(half), year);
  if (!v) return std::nullopt;
  return static_cast<long double>(*v);
}

long double DateValue(std::string_view text) { return ReadDate(text).value_or(0); }

// ---- columns ----

void InsertColumn(TCsvDb& t, int c) {
  CheckWritable(t, c);
  for (Row& row : t.rows) {
    auto& cells = RowObject(row).cells;
    // A short row is padded with empty cells up to c, so the insert position exists. For example,
    // a 2-cell row with c = 4 gets blank cells 2 and 3, then the new cell at 4.
    if (static_cast<int>(cells.size()) < c) cells.resize(static_cast<size_t>(c));
    cells.insert(cells.begin() + c, std::string());
  }
  ++t.version;
}

void PasteColumn(TCsvDb& t, int c, const std::vector<std::string>& lines) {
  CheckWritable(t, c);
  for (size_t i = 0; i < t.rows.size(); ++i) {
    auto& cells = RowObject(t.rows[i]).cells;
    if (static_cast<int>(cells.size()) < c) cells.resize(static_cast<size_t>(c));
    // Lines beyond the last row are ignored, and rows beyond the last line get an empty cell.
    cells.insert(cells.begin() + c, i < lines.size() ? lines[i] : std::string());
  }
  ++t.version;
}

void DeleteColumn(TCsvDb& t, int c) {
  for (Row& row : t.rows)
    if (row && c >= 0 && c < row->Count()) row->cells.erase(row->cells.begin() + c);
  ++t.version;
}

std::string CopyColumn(const TCsvDb& t, int c) {
  std::string out;
  for (int r = 0; r < t.RowCount(); ++r) {
    out += CellOf(t, r, c);
    out += "\r\n";
  }
  return out;
}

void MoveColumn(TCsvDb& t, int from, int to) {
  // Moving a column onto itself returns early, without incrementing the version.
  if (from == to) return;
  for (Row& row : t.rows) {
    if (!row) continue;
    int count = row->Count();
    bool badTo = to < 0 || to >= count, badFrom = from < 0 || from >= count;
    // The check is made row by row, so rows before the failing one have already been changed when
    // it throws. Null rows are skipped.
    if (badTo || badFrom)
      throw std::out_of_range(SJ("リストのインデックスが範囲を超えています (") +
                              std::to_string(badTo ? to : from) + ")");
    std::string cell = std::move(row->cells[from]);
    row->cells.erase(row->cells.begin() + from);
    row->cells.insert(row->cells.begin() + to, std::move(cell));
  }
  ++t.version;
}

void ReplaceInColumn(TCsvDb& t, int c, std::string_view from, std::string_view to) {
  for (Row& row : t.rows)
    if (row && c >= 0 && c < row->Count()) row->cells[c] = strlib::ReplaceAll(row->cells[c], from, to);
  ++t.version;
}

void RemoveDuplicates(TCsvDb& t, int c) {
  std::unordered_set<std::string> seen;
  std::vector<Row> kept;
  for (int r = 0; r < t.RowCount(); ++r) {
    // A negative column uses the whole row text as the key. The first row with each key is kept,
    // in order.
    std::string key = c >= 0 ? CellOf(t, r, c) : t.Row(r);
    if (seen.insert(std::move(key)).second) kept.push_back(std::move(t.rows[r]));
  }
  t.rows = std::move(kept);
  ++t.version;
}

void JoinByKey(TCsvDb& t1, int c1, const TCsvDb& t2, int c2, bool header) {
  // The width is fixed before any appending, so the appended cells of every row start at the same
  // column. The key column of t2 is left out.
  const int width = t1.Width();
  auto append = [&](Row& target, const TCsvCells& source) {
    TCsvCells& cells = RowObject(target);
    int at = width;
    for (int j = 0; j < source.Count(); ++j)
      if (j != c2) cells.Set(at++, source.Get(j));
  };
  if (header && t1.RowCount() > 0 && t2.RowCount() > 0 && t2.rows[0]) append(t1.rows[0], *t2.rows[0]);
  std::unordered_map<std::string, int> firstRowOfKey;
  // emplace keeps the first row for each key, because later duplicates are not inserted.
  for (int r = 0; r < t2.RowCount(); ++r) firstRowOfKey.emplace(CellOf(t2, r, c2), r);
  for (int r = header ? 1 : 0; r < t1.RowCount(); ++r) {
    if (!t1.rows[r]) continue;
    auto hit = firstRowOfKey.find(CellOf(t1, r, c1));
    // A key whose first row in t2 is row 0 never joins, with or without a header, and neither does
    // a null t2 row.
    if (hit == firstRowOfKey.end() || hit->second == 0 || !t2.rows[hit->second]) continue;
    append(t1.rows[r], *t2.rows[hit->second]);
  }
  ++t1.version;
}

std::string HtmlTable(const TCsvDb& t, std::string_view options) {
  std::string out = "<TABLE " + std::string(options) + ">\r\n";
  int width = t.Width();
  for (int r = 0; r < t.RowCount(); ++r) {
    out += "<TR>";
    // Every row gets `width` cells; cells a row lacks come out as empty TD elements.
    for (int c = 0; c < width; ++c) out += "<TD>" + CellOf(t, r, c) + "</TD>";
    out += "</TR>\r\n";
  }
  return out + "</TABLE>";
}

}  // namespace miro::tables
