// MAG files: reading never crashes and fails only with MagError; a picture
// that reads is written, read and written again, and the two files written
// are the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "image/mag.h"

using namespace miro::image;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MagPicture picture;
  try {
    picture = ReadMag(std::span<const uint8_t>(data, size));
  } catch (const MagError&) {
    return 0;
  }
  std::vector<uint8_t> written;
  try {
    written = WriteMag(picture);
  } catch (const MagError&) {
    return 0;  // a start position the format cannot hold
  }
  std::vector<uint8_t> again = WriteMag(ReadMag(written));
  if (again != written) std::abort();
  return 0;
}
