// Entry names of archives: a name is refused or cleaned into parts that
// stay inside the target folder (no empty, ".", ".." or separator parts).
#include <cstddef>
#include <cstdint>

#include "archive/extract.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = miro::arc::SafeEntryParts(miro::fuzz::Text(data, size));
  if (!parts) return 0;
  if (parts->empty()) __builtin_trap();
  for (const auto& part : *parts) {
    if (part.empty() || part == "." || part == "..") __builtin_trap();
    if (part.find('/') != std::string::npos || part.find('\0') != std::string::npos) __builtin_trap();
  }
  return 0;
}
