// Device-independent bitmaps as Windows keeps them in memory: a
// BITMAPINFOHEADER, its colour masks or colour table, and the rows of pixels
// (bottom-up unless the height is negative), each row padded to 4 bytes.
// Image plug-ins hand pictures over in this form, and icons store theirs so.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace miro::image {

// A decoded picture: 0xAARRGGBB per pixel, rows from the top.
struct Pixels {
  int width = 0;
  int height = 0;
  int depth = 0;  // bits per pixel of the source
  std::vector<uint32_t> argb;
};

struct DibHeader {
  uint32_t headerSize = 0;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows from the top
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
};

// Pictures of more pixels than this are refused as absurd.
inline constexpr int64_t kDibMaxPixels = int64_t{1} << 28;

std::optional<DibHeader> ReadDibHeader(std::span<const uint8_t> info);

// Bytes of one row of the given width and depth.
uint64_t DibStride(int64_t width, int bitCount);

// Decodes rows pixel rows of the bitmap whose header and colour table are in
// info and whose pixels are in bits. Every size is checked against the two
// blocks; on failure returns nothing and says why in *error. With alpha, the
// fourth byte of 32-bit pixels is kept; otherwise every pixel is opaque.
std::optional<Pixels> DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits,
                                int rows, bool alpha, std::string* error);

}  // namespace miro::image
