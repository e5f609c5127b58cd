// Table text: CSV and tab-separated text read into rows and cells and written
// back. A variable keeps one of these as its table view while a program works
// on its elements.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace miro {

// One row: an ordered list of cells. Reading past the end gives "".
class TCsvCells {
 public:
  std::vector<std::string> cells;
  const std::string& Get(int j) const;
  void Set(int j, std::string_view text);  // pads with empty cells up to j
  int Count() const { return static_cast<int>(cells.size()); }
};

// The largest row or column index a write may reach; a larger one would only
// pad the table with empty slots until memory runs out.
inline constexpr int kMaxTableIndex = 10'000'000;

class TCsvDbBase {
 public:
  virtual ~TCsvDbBase() = default;

  void Read(std::string_view text);     // CSV rules; clears first
  void ReadTab(std::string_view text);  // tab-separated rules; clears first
  std::string Write() const;            // CSV, CR LF after every row
  std::string WriteTab() const;

  int RowCount() const { return static_cast<int>(rows.size()); }
  int Width() const;  // the largest cell count of the rows
  std::string Row(int i) const;  // row i's own cells as one CSV row; "" past the end
  std::string Cell(int i, int j) const;
  // Writes throw std::out_of_range for an index above kMaxTableIndex and do
  // nothing for a negative index.
  void SetRow(int i, std::string_view csvRow);
  void SetCell(int i, int j, std::string_view text);
  void Clear();

  bool header = false;  // row 0 holds field names
  // Row slots; nullptr is an empty slot (reads as a row without cells).
  std::vector<std::unique_ptr<TCsvCells>> rows;
  // Bumped by every change, so holders of the text can tell it is stale.
  uint64_t version = 0;

 protected:
  TCsvCells& RowForWrite(int i);
};

class TCsvDb : public TCsvDbBase {};

// One CSV row as text (no line break) and one CSV cell as written.
std::string CsvQuoteCell(const std::string& cell);

}  // namespace miro
