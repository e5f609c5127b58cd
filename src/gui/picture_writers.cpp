/*
 * Serialises a picture in memory as BMP, ICO or PNG bytes. Each encoder converts the picture to
 * RGB32 and maps the requested depth through SavedDepth. For the paletted depths it calls
 * ToPaletted, whose palette and pixels then feed Indices and PackRow. BMP and ICO share the
 * little-endian header, palette and bottom-up row writers. PNG fills a PngRequest for WritePng,
 * which drives libpng with callbacks that append to a PngOutput and jump back on error.
 */
#include "gui/picture_writers.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "gui/picture_filters.h"

namespace miro {
namespace {

int SavedDepth(int depth) {
  switch (depth) {
    // Only these depths are kept; any other, such as 2, is written as 24.
    case 1: case 4: case 8: case 16: case 32: return depth;
    default: return 24;
  }
}

bool Paletted(int depth) { return depth == 1 || depth == 4 || depth == 8; }

const QRgb* Row(const QImage& p, int y) { return reinterpret_cast<const QRgb*>(p.constScanLine(y)); }

bool AllFrom(const QVector<QRgb>& colours, const QVector<QRgb>& table) {
  for (QRgb c : colours)
    if (!table.contains(c)) return false;
  return true;
}

// The palette index of each pixel, row after row from the top.
std::vector<uint8_t> Indices(const PalettedPicture& p) {
  std::unordered_map<QRgb, uint8_t> index;
  // Palette colours are keyed with the fourth byte forced, so lookups ignore that byte; a repeated
  // colour keeps its first index.
  for (int i = 0; i < p.palette.size(); ++i) index.emplace(p.palette[i] | 0xFF000000u, static_cast<uint8_t>(i));
  const int w = p.pixels.width(), h = p.pixels.height();
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const QRgb* px = Row(p.pixels, y);
    for (int x = 0; x < w; ++x) {
      auto it = index.find(px[x] | 0xFF000000u);
      // A pixel whose colour is not in the palette gets index 0.
      out[static_cast<size_t>(y) * w + x] = it == index.end() ? 0 : it->second;
    }
  }
  return out;
}

// Indices of 1, 4 or 8 bits packed into bytes, the leftmost pixel in the
// high bits.
void PackRow(const uint8_t* indices, int width, int depth, uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    size_t bit = static_cast<size_t>(x) * depth;
    // The caller passes a zeroed buffer because bits are ORed in. At depth 4, x = 0 shifts by 4
    // into the high nibble and x = 1 by 0 into the low one; at depth 1, pixel 0 lands in bit 7.
    out[bit / 8] = static_cast<uint8_t>(out[bit / 8] | indices[x] << (8 - depth - bit % 8));
  }
}

void PutU16(std::string& out, unsigned v) {
  // Low byte first, the little-endian order of the BMP and ICO headers.
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void PutU32(std::string& out, unsigned v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// Row bytes rounded up to a multiple of 4: width 3 at 24 bits is 72 bits and gives 12 bytes, and
// width 10 at 1 bit gives 4.
size_t DibStride(int width, int depth) { return (static_cast<size_t>(width) * depth + 31) / 32 * 4; }

void PutInfoHeader(std::string& out, int width, int height, int depth, size_t imageSize, unsigned coloursUsed) {
  // The 40-byte info header: size, width, height, one plane, bits per pixel, compression, image
  // size, two zero resolutions, colours used and zero important colours. A positive height means
  // bottom-up rows.
  PutU32(out, 40);
  PutU32(out, static_cast<unsigned>(width));
  PutU32(out, static_cast<unsigned>(height));
  PutU16(out, 1);
  PutU16(out, static_cast<unsigned>(depth));
  PutU32(out, 0);  // uncompressed
  PutU32(out, static_cast<unsigned>(imageSize));
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, coloursUsed);
  PutU32(out, 0);
}

void PutPalette(std::string& out, const QVector<QRgb>& palette, int entries) {
  for (int i = 0; i < entries; ++i) {
    // Entries past the palette's end are written as black, so a fixed count such as 1 << depth can
    // always be emitted.
    QRgb c = i < palette.size() ? palette[i] : 0;
    out += static_cast<char>(qBlue(c));
    out += static_cast<char>(qGreen(c));
    out += static_cast<char>(qRed(c));
    out += '\0';
  }
}

// The pixel rows of a device-independent bitmap, bottom-up, each padded to
// 4 bytes; the fourth byte of 32-bit pixels is alpha.
void PutDibRows(std::string& out, const QImage& rgb, int depth, const PalettedPicture* paletted, uint8_t alpha) {
  const int w = rgb.width(), h = rgb.height();
  const QImage& pixels = paletted ? paletted->pixels : rgb;
  std::vector<uint8_t> indices = paletted ? Indices(*paletted) : std::vector<uint8_t>();
  std::vector<uint8_t> row(DibStride(w, depth));
  // Rows go out bottom first, to match the positive height in the info header.
  for (int y = h - 1; y >= 0; --y) {
    // Cleared for every row because PackRow ORs into it and the padding bytes must be zero.
    std::fill(row.begin(), row.end(), 0);
    if (paletted) {
      PackRow(indices.data() + static_cast<size_t>(y) * w, w, depth, row.data());
    } else {
      const QRgb* px = Row(pixels, y);
      for (int x = 0; x < w; ++x) {
        QRgb c = px[x];
        if (depth == 16) {
          // 5-5-5 with the top bit clear: red 255, green 0, blue 0 gives 0x7C00, stored as bytes
          // 00 7C.
          unsigned v = (qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3);
          row[x * 2] = static_cast<uint8_t>(v & 0xFF);
          row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
          continue;
        }
        // Three bytes per pixel at 24 bits and four at 32 bits, where the alpha argument fills the
        // fourth byte.
        const int step = depth / 8;
        row[x * step] = static_cast<uint8_t>(qBlue(c));
        row[x * step + 1] = static_cast<uint8_t>(qGreen(c));
        row[x * step + 2] = static_cast<uint8_t>(qRed(c));
        if (step == 4) row[x * step + 3] = alpha;
      }
    }
    out.append(reinterpret_cast<const char*>(row.data()), row.size());
  }
}

// ---- libpng ----

struct PngRequest {
  int width = 0, height = 0, bitDepth = 8, colourType = PNG_COLOR_TYPE_RGB;
  const png_color* palette = nullptr;
  int paletteSize = 0;
  const png_color_8* significantBits = nullptr;
  // The palette, sBIT and row pointers are borrowed from the caller and must outlive the call to
  // WritePng.
  png_bytepp rows = nullptr;
};

struct PngOutput {
  std::string bytes;
  // Zero-filled, so an empty first byte tells the caller that no message was recorded.
  char error[256] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* out = static_cast<PngOutput*>(png_get_error_ptr(png));
  // libpng's error callback must not return; the message is copied out, then control jumps back to
  // the setjmp in WritePng.
  std::snprintf(out->error, sizeof out->error, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  bool stored = true;
  // The append is caught because a C++ exception must not unwind through libpng's C frames.
  // png_error runs only after the catch block has ended, so the jump never leaves a handler
  // active.
  try {
    out->bytes.append(reinterpret_cast<const char*>(data), size);
  } catch (...) {
    stored = false;
  }
  if (!stored) png_error(png, "out of memory");
}

void OnPngFlush(png_structp) {}

// Only plain data lives in this frame: libpng leaves it by longjmp on
// an error.
bool WritePng(const PngRequest& r, PngOutput* out) {
  // out serves as the error pointer for OnPngError and, below, as the io pointer for OnPngWrite.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, out, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns non-zero when an error callback jumps back here; both structs are freed before
  // reporting failure.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(r.width), static_cast<png_uint_32>(r.height), r.bitDepth,
               r.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (r.palette) png_set_PLTE(png, info, r.palette, r.paletteSize);
  if (r.significantBits) png_set_sBIT(png, info, r.significantBits);
  png_write_info(png, info);
  png_write_image(png, r.rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PalettedPicture ToPaletted(const QImage& source, int depth) {
  const QImage rgb = filters::AsRgb32(source);
  const int room = 1 << depth;
  QVector<QRgb> own = filters::DistinctColours(rgb, room);
  // With more colours than room, the picture is reduced and gets the palette of the reduced
  // pixels.
  if (own.size() > room) {
    QImage reduced = filters::ReduceToDepth(rgb, depth);
    return {filters::PaletteOf(reduced, depth), reduced};
  }
  // At 1 and 4 bits, a picture whose colours all lie in the fixed table uses that table. A
  // black-and-white picture at depth 1 therefore gets black at index 0 and white at index 1,
  // whatever order they appear in.
  if (depth != 8) {
    QVector<QRgb> standard = filters::PaletteOf(QImage(), depth);
    if (AllFrom(own, standard)) return {standard, rgb};
  }
  return {own, rgb};
}

std::string EncodeBmp(const QImage& source, int depth) {
  const QImage rgb = filters::AsRgb32(source);
  depth = SavedDepth(depth);
  PalettedPicture paletted;
  if (Paletted(depth)) paletted = ToPaletted(rgb, depth);
  // At 16 bits the pixels are first reduced to five bits a channel, the values the 5-5-5 rows can
  // hold.
  const QImage pixels = depth == 16 ? filters::ReduceToDepth(rgb, 16) : rgb;
  const int w = rgb.width(), h = rgb.height();
  // A 14-byte file header, the 40-byte info header and 4 bytes per palette entry: a two-colour
  // 1-bit picture starts its pixels at 62.
  const size_t offset = 14 + 40 + paletted.palette.size() * 4;
  const size_t imageSize = DibStride(w, depth) * h;
  std::string out;
  out.reserve(offset + imageSize);
  out += "BM";
  PutU32(out, static_cast<unsigned>(offset + imageSize));
  PutU32(out, 0);
  PutU32(out, static_cast<unsigned>(offset));
  PutInfoHeader(out, w, h, depth, imageSize, static_cast<unsigned>(paletted.palette.size()));
  PutPalette(out, paletted.palette, static_cast<int>(paletted.palette.size()));
  // In 32-bit BMP rows the fourth byte is written as 0.
  PutDibRows(out, pixels, depth, Paletted(depth) ? &paletted : nullptr, 0);
  return out;
}

namespace {

// Icons are at most 256 x 256: a larger picture shrinks to fit, keeping
// its proportions.
QImage IconSized(const QImage& rgb) {
  if (rgb.width() <= 256 && rgb.height() <= 256) return rgb;
  // A 512 x 300 picture fits to 256 x 150; expandedTo keeps a very thin picture, such as 1000 x 1,
  // from scaling to zero height.
  QSize fitted = rgb.size().scaled(256, 256, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  return filters::StretchBitmap(rgb, fitted.width(), fitted.height());
}

}  // namespace

std::string EncodeIco(const QImage& source, int depth) {
  const QImage rgb = IconSized(filters::AsRgb32(source));
  depth = SavedDepth(depth);
  const QImage pixels = depth == 16 ? filters::ReduceToDepth(rgb, 16) : rgb;
  // After the five-bit reduction above, 16 bits are stored as 24.
  if (depth == 16) depth = 24;
  PalettedPicture paletted;
  if (Paletted(depth)) paletted = ToPaletted(rgb, depth);
  const int w = rgb.width(), h = rgb.height();
  // An icon palette always carries the full 1 << depth entries, padded with black by PutPalette.
  const int entries = Paletted(depth) ? 1 << depth : 0;
  const size_t maskSize = DibStride(w, 1) * h;
  const size_t imageSize = DibStride(w, depth) * h + maskSize;
  const size_t total = 40 + static_cast<size_t>(entries) * 4 + imageSize;
  std::string out;
  out.reserve(22 + total);
  // The icon directory (reserved, type, count) is followed by one 16-byte entry, so the image data
  // starts at 22.
  PutU16(out, 0);
  PutU16(out, 1);  // icon
  PutU16(out, 1);  // one image
  // The one-byte size and colour-count fields write 256 as 0; IconSized keeps both sizes at or
  // below 256.
  out += static_cast<char>(w >= 256 ? 0 : w);
  out += static_cast<char>(h >= 256 ? 0 : h);
  out += static_cast<char>(entries < 256 ? entries : 0);
  out += '\0';
  PutU16(out, 1);
  PutU16(out, static_cast<unsigned>(depth));
  PutU32(out, static_cast<unsigned>(total));
  PutU32(out, 22);
  // The height is doubled because the bitmap holds the colour rows followed by the AND mask.
  PutInfoHeader(out, w, h * 2, depth, imageSize, 0);
  PutPalette(out, paletted.palette, entries);
  PutDibRows(out, pixels, depth, Paletted(depth) ? &paletted : nullptr, 0xFF);
  // An all-zero AND mask leaves every pixel opaque.
  out.append(maskSize, '\0');
  return out;
}

std::string EncodePng(const QImage& source, int depth) {
  const QImage rgb = filters::AsRgb32(source);
  depth = SavedDepth(depth);
  const int w = rgb.width(), h = rgb.height();
  PngRequest request;
  request.width = w;
  request.height = h;
  std::vector<png_color> palette;
  // Five significant bits for red, green and blue; it is attached only at depth 16.
  png_color_8 fiveBits{5, 5, 5, 0, 0};
  size_t stride = static_cast<size_t>(w) * 3;
  if (Paletted(depth)) {
    request.colourType = PNG_COLOR_TYPE_PALETTE;
    request.bitDepth = depth;
    // Paletted PNG rows are packed to whole bytes, without the 4-byte padding of bitmap rows.
    stride = (static_cast<size_t>(w) * depth + 7) / 8;
  } else if (depth == 32) {
    request.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    stride = static_cast<size_t>(w) * 4;
  } else if (depth == 16) {
    request.significantBits = &fiveBits;
  }
  std::vector<uint8_t> bytes(stride * h);
  if (Paletted(depth)) {
    PalettedPicture paletted = ToPaletted(rgb, depth);
    for (QRgb c : paletted.palette)
      palette.push_back({static_cast<png_byte>(qRed(c)), static_cast<png_byte>(qGreen(c)), static_cast<png_byte>(qBlue(c))});
    request.palette = palette.data();
    request.paletteSize = static_cast<int>(palette.size());
    std::vector<uint8_t> indices = Indices(paletted);
    for (int y = 0; y < h; ++y) PackRow(indices.data() + static_cast<size_t>(y) * w, w, depth, &bytes[y * stride]);
  } else {
    const QImage pixels = depth == 16 ? filters::ReduceToDepth(rgb, 16) : rgb;
    const int step = depth == 32 ? 4 : 3;
    for (int y = 0; y < h; ++y) {
      const QRgb* px = Row(pixels, y);
      uint8_t* out = &bytes[y * stride];
      for (int x = 0; x < w; ++x, out += step) {
        out[0] = static_cast<uint8_t>(qRed(px[x]));
        out[1] = static_cast<uint8_t>(qGreen(px[x]));
        out[2] = static_cast<uint8_t>(qBlue(px[x]));
        // Alpha is fully opaque in 32-bit output.
        if (step == 4) out[3] = 0xFF;
      }
    }
  }
  std::vector<png_bytep> rows(h);
  // libpng takes an array of row pointers, all pointing into the one buffer.
  for (int y = 0; y < h; ++y) rows[y] = &bytes[y * stride];
  request.rows = rows.data();
  PngOutput out;
  // Throws with the text OnPngError recorded, or a generic message when none was recorded.
  if (!WritePng(request, &out)) throw std::runtime_error(out.error[0] ? out.error : "PNG error");
  return std::move(out.bytes);
}

}  // namespace miro
