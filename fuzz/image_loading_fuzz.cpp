// Pictures loaded by extension, through the readers of our own formats: the
// first byte picks the extension (.mag, .ico, .exe, .bmp), the rest is the
// file. MAG fails only with MagError; icons of .ico files and executables
// (icon numbers 0 and 1, the image picked and decoded when it is a DIB) and
// bitmaps decode or fail with a reason. PNG and JPEG go to Qt's own readers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "image/dib.h"
#include "image/icons.h"
#include "image/mag.h"

using namespace miro::image;

namespace {

uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

void LoadMag(std::span<const uint8_t> file) {
  try {
    MagPicture picture = ReadMag(file);
    if (picture.pixels.size() != size_t(picture.width) * size_t(picture.height)) std::abort();
  } catch (const MagError&) {
  }
}

void LoadIcon(std::span<const uint8_t> file) {
  for (int index = 0; index < 2; ++index) {
    auto images = IconGroup(file, index);
    const IconImage* icon = PickIcon(images);
    if (images.empty() != (icon == nullptr)) std::abort();
    if (icon == nullptr || IsPng(icon->data)) continue;
    std::string error;
    auto pixels = DecodeIconDib(icon->data, &error);
    if (pixels && pixels->argb.size() != size_t(pixels->width) * size_t(pixels->height)) std::abort();
    if (!pixels && error.empty()) std::abort();
  }
}

// A .bmp file: the 14-byte file header, then the DIB; its pixels start at
// the offset the file header gives.
void LoadBitmap(std::span<const uint8_t> file) {
  if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') return;
  std::span<const uint8_t> info = file.subspan(14);
  auto header = ReadDibHeader(info);
  if (!header) return;
  uint32_t offset = Le32(file, 10);
  if (offset < 14 || offset > file.size()) return;
  int64_t rows = header->height < 0 ? -int64_t(header->height) : header->height;
  if (rows > 1 << 20) return;
  std::string error;
  auto pixels = DecodeDib(info, file.subspan(offset), int(rows), false, &error);
  if (pixels && pixels->argb.size() != size_t(pixels->width) * size_t(pixels->height)) std::abort();
  if (!pixels && error.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> file(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: LoadMag(file); break;
    case 1:
    case 2: LoadIcon(file); break;  // .ico and .exe go through the same reader
    case 3: LoadBitmap(file); break;
  }
  IsPortableExecutable(file);
  return 0;
}
