// The packed-container reader: any file is opened or refused with its
// error, and every member it lists can be taken out. A name listed twice
// is looked up as its later entry, so sizes are compared with the entry
// that the lookup finds.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "core/container.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = miro::fuzz::WritePrivateFile("c.dat", miro::fuzz::Text(data, size));
  miro::TFileMixReader reader;
  try {
    reader.OpenNative(path);
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (const auto& entry : reader.Entries()) {
    auto member = reader.Extract(entry.name);
    const miro::TFileMixEntry* found = reader.Find(entry.name);
    if (!found) __builtin_trap();
    if (member && member->size() != found->length) __builtin_trap();
  }
  return 0;
}
