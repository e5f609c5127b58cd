// libFuzzer target for the .xlsx reader: any bytes are refused with the
// reader's own error or read within bounds, never a crash or a hang.
// Built with -DMIROSOKA_FUZZ=ON and clang; seed it with .xlsx files
// (tests/programs/office_excel/*.files).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "automation/object.h"
#include "automation/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    miro::office::ReadXlsx(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const miro::ole::AutomationError&) {
  }
  return 0;
}
