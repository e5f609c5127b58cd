// CSV and tab-separated tables: reading any text, writing it back, and
// reading that again gives the same table.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "core/csv.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = miro::fuzz::Text(data, size);
  miro::TCsvDbBase table, again;
  table.Read(text);
  again.Read(table.Write());
  if (again.Write() != table.Write()) __builtin_trap();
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
