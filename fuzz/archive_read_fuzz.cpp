// Reading archives: any file is unpacked into the private folder or refused
// with a message, and nothing is ever written outside that folder.
#include <cstddef>
#include <cstdint>

#include "archive/extract.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace miro::fuzz;
  ClearPrivateFolder();
  std::string archive = WritePrivateFile("input.arc", Text(data, size));
  std::string folder = PrivateFolder() + "/out";
  miro::arc::ProbeFormat(archive, 0);
  miro::arc::Extract(archive, 0, folder, true);
  miro::arc::Extract(archive, 0, folder + "/flat", false);
  miro::arc::SfxArchiveOffset(archive);
  return 0;
}
