// The built-in workbook: books of sheets of sparse text cells, and the
// files they are kept in. Rows and columns count from 1. Every text is
// CP932; failures throw ole::AutomationError with a CP932 text.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace miro::office {

// The largest sheet the file formats hold.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

struct Sheet {
  std::string name;
  // Row-major: the key is row << 16 | column, so cells come in file order.
  std::map<uint64_t, std::string> cells;

  const std::string& Get(int row, int column) const;
  void Set(int row, int column, std::string value);  // "" removes the cell
  int LastRow() const;     // 0 when empty
  int LastColumn() const;  // 0 when empty
};

inline uint64_t CellKey(int row, int column) {
  return static_cast<uint64_t>(row) << 16 | static_cast<uint64_t>(column);
}
inline int RowOf(uint64_t key) { return static_cast<int>(key >> 16); }
inline int ColumnOf(uint64_t key) { return static_cast<int>(key & 0xFFFF); }

struct Book {
  std::vector<Sheet> sheets;
  int active = 0;  // index of the active sheet
};

// "A1" style reference of a cell / the cell of a reference (nothing when it
// is not one: {0, 0}).
std::string CellName(int row, int column);
std::pair<int, int> ParseCellName(std::string_view ref);

// CSV as the spreadsheet program writes it: CP932, cells quoted only when
// they hold a comma, a quote or a line break, CR LF after every row, from
// A1 to the last used row and column.
std::string WriteCsv(const Sheet& sheet);
Sheet ReadCsv(std::string_view text, std::string name);

// The sheet as it prints: its used range, from the first used row and
// column to the last, one line a row (CR LF between rows), cells joined by
// tabs, each row ending at its last used cell; a line break (CR LF, CR or
// LF) inside a cell prints as a space. "" for an empty sheet.
std::string PrintedText(const Sheet& sheet);

// Office Open XML workbooks (.xlsx). Writing goes through libxlsxwriter,
// opened on first use; reading is our own, over libarchive's zip reader
// and Qt's XML stream reader, and checks every size it is given.
std::string WriteXlsx(const Book& book);
Book ReadXlsx(std::string_view bytes);

// Old binary workbooks (.xls) through libfreexl, opened on first use.
Book ReadXls(const std::string& nativePath);

}  // namespace miro::office
