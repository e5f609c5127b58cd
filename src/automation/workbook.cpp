/*
 * Implements the sparse sheet over its row-major key map: cell access and bounds, A1 names, CSV in
 * and out, and printable text. The writers walk the map in key order, so rows come one after
 * another and columns run left to right.
 */
#include "automation/workbook.h"

#include <algorithm>

#include "core/csv.h"

namespace miro::office {

// A missing cell reads as one static empty string, so the returned reference stays valid.
const std::string& Sheet::Get(int row, int column) const {
  static const std::string empty;
  auto it = cells.find(CellKey(row, column));
  return it == cells.end() ? empty : it->second;
}

void Sheet::Set(int row, int column, std::string value) {
  if (value.empty())
    cells.erase(CellKey(row, column));
  else
    cells[CellKey(row, column)] = std::move(value);
}

// The largest key lies in the last row, because the row sits above the column bits.
int Sheet::LastRow() const { return cells.empty() ? 0 : RowOf(cells.rbegin()->first); }

int Sheet::LastColumn() const {
  int last = 0;
  for (const auto& [key, value] : cells) last = std::max(last, ColumnOf(key));
  return last;
}

std::string CellName(int row, int column) {
  std::string letters;
  // Letters are bijective base 26. For column 28: (28-1)%26 = 1 gives B, then c = 27/26 = 1 gives
  // A, so the name is AB.
  for (int c = column; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

std::pair<int, int> ParseCellName(std::string_view ref) {
  size_t i = 0;
  int64_t column = 0, row = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    column = column * 26 + ((ref[i] | 0x20) - 'a' + 1);
    if (column > kMaxColumns) return {0, 0};
    ++i;
  }
  size_t digits = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
    row = row * 10 + (ref[i] - '0');
    if (row > kMaxRows) return {0, 0};
    ++i;
  }
  // Rejects a reference with no letters, no digits, characters after the digits, or row 0. For
  // example, A0, 12 and B3x all give {0, 0}.
  if (column == 0 || i == digits || i != ref.size() || row == 0) return {0, 0};
  return {static_cast<int>(row), static_cast<int>(column)};
}

namespace {

std::string CsvCell(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// A single iterator fills each row's slots, relying on key order. A row with no cells still writes
// columns-1 commas.
std::string WriteCsv(const Sheet& sheet) {
  std::string out;
  int rows = sheet.LastRow(), columns = sheet.LastColumn();
  auto it = sheet.cells.begin();
  for (int r = 1; r <= rows; ++r) {
    std::vector<const std::string*> line(static_cast<size_t>(columns), nullptr);
    for (; it != sheet.cells.end() && RowOf(it->first) == r; ++it)
      line[static_cast<size_t>(ColumnOf(it->first) - 1)] = &it->second;
    for (int c = 0; c < columns; ++c) {
      if (c) out += ',';
      if (line[static_cast<size_t>(c)]) out += CsvCell(*line[static_cast<size_t>(c)]);
    }
    out += "\r\n";
  }
  return out;
}

std::string PrintedText(const Sheet& sheet) {
  if (sheet.cells.empty()) return {};
  int firstColumn = kMaxColumns;
  for (const auto& [key, value] : sheet.cells) firstColumn = std::min(firstColumn, ColumnOf(key));
  std::string out;
  // Output starts at the first used row, and tabs count from the first used column. For example, a
  // sheet whose cells start at C5 prints C5 first, with no leading lines or tabs.
  int row = RowOf(sheet.cells.begin()->first), column = firstColumn;
  for (const auto& [key, value] : sheet.cells) {
    if (row != RowOf(key)) {
      for (; row < RowOf(key); ++row) out += "\r\n";
      column = firstColumn;
    }
    for (; column < ColumnOf(key); ++column) out += '\t';
    for (size_t i = 0; i < value.size(); ++i) {
      // A CR followed by LF is skipped, so the pair prints as one space.
      if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
      out += value[i] == '\r' || value[i] == '\n' ? ' ' : value[i];
    }
  }
  return out;
}

Sheet ReadCsv(std::string_view text, std::string name) {
  TCsvDb table;
  table.Read(text);
  Sheet sheet{std::move(name), {}};
  // Rows beyond kMaxRows and columns beyond kMaxColumns are dropped, and Set leaves empty cells
  // unstored.
  int rows = std::min(table.RowCount(), kMaxRows);
  for (int i = 0; i < rows; ++i) {
    int width = table.rows[static_cast<size_t>(i)] ? table.rows[static_cast<size_t>(i)]->Count() : 0;
    for (int j = 0; j < std::min(width, kMaxColumns); ++j) sheet.Set(i + 1, j + 1, table.Cell(i, j));
  }
  return sheet;
}

}  // namespace miro::office
