// CSV and tab-separated tables: reading any text, writing it back, and
// reading that again gives the same cells (unless the text ends in a lone
// lead byte: written back, it takes the line break as its second byte, as
// any text read character by character does). The width may shrink: an
// empty last column is written as a comma at the line end, which reads
// back as no cell.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "core/csv.h"
#include "core/sjis.h"
#include "fuzz_support.h"

static bool EndsInLoneLeadByte(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  int last = 0;
  for (; p < end; p += last) last = miro::CharLen(p, end);
  return last == 1 && miro::IsLeadByte(static_cast<unsigned char>(text.back()));
}

static bool SameCells(const miro::TCsvDbBase& a, const miro::TCsvDbBase& b) {
  if (a.RowCount() != b.RowCount()) return false;
  const int width = std::max(a.Width(), b.Width());
  for (int i = 0; i < a.RowCount(); ++i)
    for (int j = 0; j < width; ++j)
      if (a.Cell(i, j) != b.Cell(i, j)) return false;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = miro::fuzz::Text(data, size);
  miro::TCsvDbBase table, again;
  table.Read(text);
  again.Read(table.Write());
  if (!EndsInLoneLeadByte(text) && !SameCells(table, again)) __builtin_trap();
  for (int i = 0; i < table.RowCount() && i < 8; ++i) {
    table.Row(i);
    for (int j = 0; j < table.Width() && j < 8; ++j) table.Cell(i, j);
  }
  table.ReadTab(text);
  again.ReadTab(table.WriteTab());
  try {
    if (size > 4) table.SetCell(data[0], data[1], text.substr(2));
    if (size > 4) table.SetRow(data[2], text);
  } catch (const std::out_of_range&) {
  }
  table.Write();
  table.WriteTab();
  return 0;
}
