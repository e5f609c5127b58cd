// Scrambled files: any bytes are read as one or refused, and a text
// scrambled and read back is the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "system/packed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = miro::fuzz::Text(data, size);
  miro::packed::UnscrambledText(bytes);
  auto back = miro::packed::UnscrambledText(miro::packed::ScrambledBytes(bytes));
  if (!bytes.empty() && back != std::string(bytes)) __builtin_trap();
  miro::packed::MemberLines(bytes);
  return 0;
}
