// The .xlsx reader: any bytes are refused with the reader's own error or
// read within bounds, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "automation/object.h"
#include "automation/workbook.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    miro::office::ReadXlsx(miro::fuzz::Text(data, size));
  } catch (const miro::ole::AutomationError&) {
  }
  return 0;
}
