#include "core/csv.h"

#include <stdexcept>

#include "core/sjis.h"

namespace miro {
namespace {

const std::string kEmpty;

// True for an index a write may use; throws for one past kMaxTableIndex.
bool WritableIndex(int i) {
  if (i > kMaxTableIndex) throw std::out_of_range(SJ("表の添字が大きすぎます。"));
  return i >= 0;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Cuts bytes 0x00-0x20 from both ends, in place. Steps whole characters, so
// the trail byte of a two-byte character is never taken for a blank.
void TrimBlanks(std::string& s) {
  const char* begin = s.data();
  const char* p = begin;
  const char* end = p + s.size();
  const char* first = end;
  const char* last = p;
  while (p < end) {
    int len = CharLen(p, end);
    if (!IsBlank(*p)) {
      if (first == end) first = p;
      last = p + len;
    }
    p += len;
  }
  if (first >= last) return s.clear();
  s.erase(static_cast<size_t>(last - begin));
  s.erase(0, static_cast<size_t>(first - begin));
}

// Reads CSV text row by row. The cursor only ever stands where a character
// begins, so a trail byte is never taken for a delimiter.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text)
      : p_(text.data()), end_(text.data() + text.size()) {}

  bool AtEnd() const { return p_ >= end_; }

  // Cells up to the end of the text or a line break standing after a cell.
  std::unique_ptr<TCsvCells> ReadRow() {
    auto row = std::make_unique<TCsvCells>();
    do {
      row->cells.push_back(ReadCell());
    } while (!AtEnd() && *p_ != '\r' && *p_ != '\n');
    return row;
  }

  // After a row: one "," or CR, then one LF.
  void SkipRowEnd() {
    if (!AtEnd() && (*p_ == ',' || *p_ == '\r')) ++p_;
    if (!AtEnd() && *p_ == '\n') ++p_;
  }

 private:
  static bool EndsUnquotedCell(char c) { return c == '\r' || c == '\n' || c == ','; }

  // A quote closes the cell when only spaces stand between it and the end of
  // the text, a line break or a comma.
  bool ClosesCell(const char* quote) const {
    const char* q = quote + 1;
    while (q < end_ && *q == ' ') ++q;
    return q == end_ || EndsUnquotedCell(*q);
  }

  std::string ReadCell() {
    while (!AtEnd() && *p_ == ' ') ++p_;
    bool quoted = !AtEnd() && *p_ == '"';
    if (quoted) ++p_;
    std::string cell;
    if (!quoted) {
      // The run up to the cell's end or a quote is taken in one piece.
      const char* start = p_;
      while (!AtEnd()) {
        int len = CharLen(p_, end_);
        if (len == 1 && (EndsUnquotedCell(*p_) || *p_ == '"')) break;
        p_ += len;
      }
      cell.assign(start, p_);
    }
    while (!AtEnd()) {
      int len = CharLen(p_, end_);
      if (len == 1 && !quoted && EndsUnquotedCell(*p_)) break;
      if (len == 1 && *p_ == '"') {
        if (p_ + 1 < end_ && p_[1] == '"') {
          cell += '"';
          p_ += 2;
          continue;
        }
        if (ClosesCell(p_)) {
          ++p_;
          break;
        }
      }
      cell.append(p_, len);
      p_ += len;
    }
    if (!AtEnd() && *p_ == ',') ++p_;
    TrimBlanks(cell);
    return cell;
  }

  const char* p_;
  const char* end_;
};

// The first CR LF pair at a character start in [p, end), or end.
const char* FindCrLf(const char* p, const char* end) {
  while (p < end) {
    if (p[0] == '\r' && p + 1 < end && p[1] == '\n') return p;
    p += CharLen(p, end);
  }
  return end;
}

// One tab-separated line; an empty line is an empty slot, and a tab at the
// end adds no empty cell.
std::unique_ptr<TCsvCells> SplitTabs(const char* p, const char* end) {
  if (p == end) return nullptr;
  auto row = std::make_unique<TCsvCells>();
  const char* start = p;
  while (p < end) {
    if (*p == '\t') {
      row->cells.emplace_back(start, p);
      start = p + 1;
    }
    p += CharLen(p, end);
  }
  if (start < end) row->cells.emplace_back(start, end);
  return row;
}

// Appends `count` cells of the row (missing ones empty) joined by `sep`.
// Appends the cell as a CSV row holds it: quoted when it holds a double
// quote (then doubled), a comma, a line break, or the letters "ID".
void AppendCsvCell(std::string& out, std::string_view cell) {
  const char* end = cell.data() + cell.size();
  bool hasQuote = false, needsQuotes = false;
  for (const char* p = cell.data(); p < end;) {
    int len = CharLen(p, end);
    if (len == 1) {
      char c = *p;
      hasQuote |= c == '"';
      needsQuotes |= c == ',' || c == '\r' || c == '\n';
      needsQuotes |= c == 'I' && p + 1 < end && p[1] == 'D';
    }
    p += len;
  }
  if (!hasQuote && !needsQuotes) {
    out.append(cell);
    return;
  }
  out += '"';
  if (!hasQuote) {
    out.append(cell);
  } else {
    for (const char* p = cell.data(); p < end;) {
      int len = CharLen(p, end);
      if (len == 1 && *p == '"') out += '"';
      out.append(p, len);
      p += len;
    }
  }
  out += '"';
}

void AppendCells(std::string& out, const TCsvCells& row, int count, char sep,
                 bool quote) {
  for (int j = 0; j < count; ++j) {
    if (j > 0) out += sep;
    if (quote) AppendCsvCell(out, row.Get(j));
    else out += row.Get(j);
  }
}

std::string WriteRows(const TCsvDbBase& table, char sep, bool quote) {
  std::string out;
  int width = table.Width();
  for (const auto& row : table.rows) {
    if (row) AppendCells(out, *row, width, sep, quote);
    out += "\r\n";
  }
  return out;
}

}  // namespace

// A cell is quoted when it holds a double quote (then doubled), a comma, a
// line break, or the letters "ID".
std::string CsvQuoteCell(const std::string& cell) {
  std::string out;
  AppendCsvCell(out, cell);
  return out;
}

// ---- TCsvCells ----

const std::string& TCsvCells::Get(int j) const {
  return j >= 0 && j < Count() ? cells[j] : kEmpty;
}

void TCsvCells::Set(int j, std::string_view text) {
  if (!WritableIndex(j)) return;
  if (j >= Count()) cells.resize(j + 1);
  cells[j] = text;
}

// ---- TCsvDbBase ----

void TCsvDbBase::Read(std::string_view text) {
  Clear();
  CsvReader reader(text);
  while (!reader.AtEnd()) {
    rows.push_back(reader.ReadRow());
    reader.SkipRowEnd();
  }
  ++version;
}

void TCsvDbBase::ReadTab(std::string_view text) {
  Clear();
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* lineEnd = FindCrLf(p, end);
    rows.push_back(SplitTabs(p, lineEnd));
    p = lineEnd == end ? end : lineEnd + 2;
  }
  ++version;
}

std::string TCsvDbBase::Write() const { return WriteRows(*this, ',', true); }

// An empty row slot is written as an empty line, as in CSV, so that it reads
// back as an empty slot.
std::string TCsvDbBase::WriteTab() const { return WriteRows(*this, '\t', false); }

int TCsvDbBase::Width() const {
  int width = 0;
  for (const auto& row : rows) {
    if (row && row->Count() > width) width = row->Count();
  }
  return width;
}

std::string TCsvDbBase::Row(int i) const {
  if (i < 0 || i >= RowCount() || !rows[i]) return "";
  std::string out;
  AppendCells(out, *rows[i], rows[i]->Count(), ',', true);
  return out;
}

std::string TCsvDbBase::Cell(int i, int j) const {
  if (i < 0 || i >= RowCount() || !rows[i]) return "";
  return rows[i]->Get(j);
}

// The text is read as one CSV row; anything behind its first line break is
// not part of the row.
void TCsvDbBase::SetRow(int i, std::string_view csvRow) {
  if (!WritableIndex(i)) return;
  auto row = CsvReader(csvRow).ReadRow();
  RowForWrite(i) = std::move(*row);
  ++version;
}

void TCsvDbBase::SetCell(int i, int j, std::string_view text) {
  if (i < 0 || j < 0) return;
  WritableIndex(i);
  WritableIndex(j);
  RowForWrite(i).Set(j, text);
  ++version;
}

void TCsvDbBase::Clear() {
  rows.clear();
  ++version;
}

TCsvCells& TCsvDbBase::RowForWrite(int i) {
  if (i >= RowCount()) rows.resize(i + 1);
  if (!rows[i]) rows[i] = std::make_unique<TCsvCells>();
  return *rows[i];
}

}  // namespace miro
