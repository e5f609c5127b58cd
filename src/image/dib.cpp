/*
 * Decodes uncompressed Windows DIBs into top-down 0xAARRGGBB pixels. ReadDibHeader pulls the
 * BITMAPINFOHEADER fields. DecodeDib then checks depth, compression, size and every byte range
 * before it reads anything. It sets up the channel masks or the colour table and walks the rows,
 * reversing bottom-up storage. Failures return nothing with a reason string rather than throwing.
 */
#include "image/dib.h"

#include <bit>

namespace miro::image {
namespace {

// Compression values of BITMAPINFOHEADER: BI_RGB and BI_BITFIELDS.
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;

// Reads bytes little-endian starting at at; callers must have checked the range.
uint32_t Le(std::span<const uint8_t> b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

// A channel of a 16- or 32-bit pixel picked out by its mask, scaled to 0-255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  uint32_t Of(uint32_t pixel) const {
    if (!mask) return 0;
    // Scales a field to 0-255 by its largest value: a 5-bit value of 31 gives 31*255/31 = 255, and
    // 16 gives 16*255/31 = 131.
    return ((pixel & mask) >> shift) * 255 / max;
  }
  static Channel From(uint32_t mask) {
    Channel c{mask, 0, 0};
    if (mask) {
      // shift is the position of the mask's lowest set bit and max the field's largest value; for
      // example, mask 0x03E0 gives shift 5 and max 0x1F.
      c.shift = std::countr_zero(mask);
      c.max = mask >> c.shift;
    }
    return c;
  }
};

std::optional<Pixels> Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<DibHeader> ReadDibHeader(std::span<const uint8_t> info) {
  if (info.size() < 40) return std::nullopt;
  DibHeader h;
  h.headerSize = Le(info, 0, 4);
  h.width = int32_t(Le(info, 4, 4));
  h.height = int32_t(Le(info, 8, 4));
  h.bitCount = uint16_t(Le(info, 14, 2));
  h.compression = Le(info, 16, 4);
  h.coloursUsed = Le(info, 32, 4);
  // A headerSize larger than info would put the masks or colour table outside it.
  if (h.headerSize < 40 || h.headerSize > info.size()) return std::nullopt;
  return h;
}

// Rounds the bits up to a multiple of 32, then converts them to bytes: width 3 at 24 bits is 72
// bits, padded to 96, which is 12 bytes.
uint64_t DibStride(int64_t width, int bitCount) { return (uint64_t(width) * bitCount + 31) / 32 * 4; }

std::optional<Pixels> DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, int rows,
                                bool alpha, std::string* error) {
  std::optional<DibHeader> h = ReadDibHeader(info);
  if (!h) return Fail(error, "bad bitmap header");
  int bpp = h->bitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Fail(error, "unsupported bits per pixel");
  // BI_BITFIELDS is honoured only at 16 and 32 bits; at other depths the compression check below
  // refuses it.
  bool fields = h->compression == kBitFields && (bpp == 16 || bpp == 32);
  if (h->compression != kRgb && !fields) return Fail(error, "compressed bitmaps are not supported");
  // The pixel cap keeps width*rows and the output allocation bounded.
  if (h->width <= 0 || rows <= 0 || int64_t{h->width} * rows > kDibMaxPixels)
    return Fail(error, "bad bitmap size");

  size_t tableAt = h->headerSize;
  // Without masks, 32-bit pixels use 8-8-8 and 16-bit pixels use 5-5-5.
  Channel red = Channel::From(0xFF0000), green = Channel::From(0xFF00), blue = Channel::From(0xFF);
  if (bpp == 16 && !fields) {
    red = Channel::From(0x7C00);
    green = Channel::From(0x03E0);
    blue = Channel::From(0x001F);
  }
  if (fields) {
    constexpr size_t masksAt = 40;  // after the header, or inside the later, longer headers
    if (info.size() < masksAt + 12) return Fail(error, "colour masks missing");
    red = Channel::From(Le(info, masksAt, 4));
    green = Channel::From(Le(info, masksAt + 4, 4));
    blue = Channel::From(Le(info, masksAt + 8, 4));
    // With the 40-byte header the three masks sit between the header and the colour table, which
    // pushes the table 12 bytes further on.
    if (h->headerSize == 40) tableAt += 12;
  }
  std::vector<uint32_t> table;
  if (bpp <= 8) {
    // A coloursUsed of 0 means the full 2^bpp entries. Each entry is stored B, G, R, reserved;
    // only its low three bytes are read, and alpha is forced opaque.
    uint64_t entries = h->coloursUsed ? h->coloursUsed : (1u << bpp);
    if (entries > 256 || tableAt + entries * 4 > info.size()) return Fail(error, "colour table out of bounds");
    for (uint64_t i = 0; i < entries; ++i) table.push_back(0xFF000000u | Le(info, tableAt + i * 4, 3));
  }

  uint64_t stride = DibStride(h->width, bpp);
  // All rows must fit in bits before any row is taken out as a subspan.
  if (stride * uint64_t(rows) > bits.size()) return Fail(error, "pixel data shorter than the header says");
  Pixels out;
  out.width = h->width;
  out.height = rows;
  out.depth = bpp;
  out.argb.resize(size_t(out.width) * rows);
  bool bottomUp = h->height > 0;
  for (int y = 0; y < rows; ++y) {
    // Output row 0 is the last stored row when the height is positive.
    std::span<const uint8_t> row = bits.subspan((bottomUp ? rows - 1 - y : y) * stride, stride);
    uint32_t* dst = out.argb.data() + size_t(y) * out.width;
    for (int x = 0; x < out.width; ++x) {
      uint32_t c;
      if (bpp <= 8) {
        unsigned perByte = 8 / bpp;
        unsigned byte = row[x / perByte];
        // Pixels are packed from the high bits: at 4 bits, x=3 lies in byte 1 with shift (2-1-1)*4
        // = 0, the low nibble.
        unsigned shift = (perByte - 1 - x % perByte) * bpp;
        unsigned index = (byte >> shift) & ((1u << bpp) - 1);
        // An index beyond a short table becomes opaque black.
        c = index < table.size() ? table[index] : 0xFF000000u;
      } else if (bpp == 24) {
        c = 0xFF000000u | Le(row, x * 3, 3);
      } else {
        uint32_t v = Le(row, x * (bpp / 8), bpp / 8);
        c = 0xFF000000u | red.Of(v) << 16 | green.Of(v) << 8 | blue.Of(v);
        // With alpha, the top byte of the raw 32-bit value replaces the forced opaque alpha.
        if (bpp == 32 && alpha) c = (c & 0xFFFFFF) | (v & 0xFF000000u);
      }
      dst[x] = c;
    }
  }
  return out;
}

}  // namespace miro::image
