/*
 * Reads and writes MAG pictures: a signature, a 24-byte file header, a comment ended by 0x1A, a
 * 32-byte image header, a GRB palette, and then three streams: flag A, flag B and pixel units.
 * Each row is cut into two-byte units. Each unit's 4-bit flag either takes the next two pixel
 * bytes or copies an earlier unit up and to the left. Flag A marks which flag bytes change from
 * the row above through an XOR with the next flag B byte. ReadMag undoes this; WriteMag packs the
 * pixels, has Encode choose the flags and lays out the streams.
 */
#include "image/mag.h"

#include <algorithm>
#include <cstring>

#include "core/sjis.h"

namespace miro::image {
namespace {

constexpr char kSignature[] = "MAKI02  ";
constexpr size_t kFileHeaderSize = 32;
constexpr size_t kImageHeaderSize = 32;
// The user name lies 13 bytes into the file, which is 5 bytes into fileHeader because fileHeader
// starts after the 8-byte signature.
constexpr size_t kUserNameOffset = 13;
constexpr size_t kUserNameSize = 18;
constexpr uint8_t kCommentEnd = 0x1A;

// Flag value -> rows up and units left of the unit it repeats.
constexpr int kRowsUp[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};
constexpr int kUnitsLeft[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};

[[noreturn]] void Broken(const char* why) { throw MagError(std::string("MAG image error:") + why); }

uint32_t Le(std::span<const uint8_t> b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

void PutLe(std::vector<uint8_t>& out, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A region of the file named by the image header, checked against its end.
std::span<const uint8_t> Region(std::span<const uint8_t> file, uint64_t start, uint64_t size) {
  // The test is written as size > file.size() - start so that start + size cannot overflow.
  if (start > file.size() || size > file.size() - start) Broken("data out of the file.");
  return file.subspan(start, size);
}

// Pixel units: two bytes each, unitsPerRow of them in each row.
struct Geometry {
  int unitsPerRow;
  int flagBytesPerRow;
  int pixelsPerUnit;
};

// A unit holds four 4-bit pixels or two 8-bit pixels, and each flag byte covers two units. For
// example, width 640 at 16 colours gives 160 units and 80 flag bytes per row.
Geometry GeometryOf(int width, bool colours256) {
  int pixelsPerUnit = colours256 ? 2 : 4;
  int units = width / pixelsPerUnit;
  return {units, units / 2, pixelsPerUnit};
}

// The alignment is one flag byte's two units: 2*4 = 8 pixels at 16 colours and 2*2 = 4 at 256.
int Alignment(bool colours256) { return colours256 ? 4 : 8; }

void UnpackUnits(const std::vector<uint8_t>& units, MagPicture& p) {
  p.pixels.resize(size_t(p.width) * p.height);
  // At 256 colours the unit bytes are the pixels themselves; at 16 colours each byte holds two
  // pixels, the high nibble on the left.
  if (p.colours256) {
    p.pixels = units;
    return;
  }
  for (size_t i = 0; i < units.size(); ++i) {
    p.pixels[2 * i] = units[i] >> 4;
    p.pixels[2 * i + 1] = units[i] & 0x0F;
  }
}

std::vector<uint8_t> PackUnits(const MagPicture& p, int width) {
  // row is sized to the aligned width and zeroed for every row, so padding pixels past p.width
  // encode as 0.
  std::vector<uint8_t> row(width, 0);
  size_t rowBytes = p.colours256 ? width : width / 2;
  std::vector<uint8_t> units(rowBytes * p.height);
  for (int y = 0; y < p.height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    std::copy_n(p.pixels.begin() + size_t(y) * p.width, p.width, row.begin());
    uint8_t* out = units.data() + y * rowBytes;
    if (p.colours256) {
      std::copy(row.begin(), row.end(), out);
      continue;
    }
    for (int x = 0; x < width; x += 2) out[x / 2] = uint8_t((row[x] & 0x0F) << 4 | (row[x + 1] & 0x0F));
  }
  return units;
}

void ReadPalette(std::span<const uint8_t> bytes, MagPicture& p) {
  size_t entries = bytes.size() / 3;
  p.palette.resize(entries);
  for (size_t i = 0; i < entries; ++i) {
    // Entries are stored green, red, blue and become 0x00RRGGBB.
    uint8_t g = bytes[3 * i], r = bytes[3 * i + 1], b = bytes[3 * i + 2];
    p.palette[i] = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
  }
}

}  // namespace

std::array<uint8_t, 24> MagPicture::BlankFileHeader() {
  std::array<uint8_t, 24> h;
  // Spaces fill the whole header, including the user name field.
  h.fill(' ');
  return h;
}

std::string MagPicture::UserName() const {
  const uint8_t* at = fileHeader.data() + (kUserNameOffset - 8);
  return std::string(reinterpret_cast<const char*>(at), kUserNameSize);
}

void MagPicture::SetUserName(std::string_view name) {
  uint8_t* at = fileHeader.data() + (kUserNameOffset - 8);
  // Pads with spaces or cuts at 18 bytes; the cut is by byte, not by character.
  for (size_t i = 0; i < kUserNameSize; ++i) at[i] = i < name.size() ? uint8_t(name[i]) : uint8_t(' ');
}

MagPicture ReadMag(std::span<const uint8_t> file) {
  if (file.size() < kFileHeaderSize || std::memcmp(file.data(), kSignature, 8) != 0) Broken("is not MAG.");
  MagPicture p;
  std::copy_n(file.begin() + 8, p.fileHeader.size(), p.fileHeader.begin());
  // The comment runs from byte 32 up to the first 0x1A. The image header starts right after it at
  // h, and the offsets in that header count from h.
  auto commentEnd = std::find(file.begin() + kFileHeaderSize, file.end(), kCommentEnd);
  if (commentEnd == file.end()) Broken("no image header.");
  p.comment.assign(file.begin() + kFileHeaderSize, commentEnd);
  size_t h = commentEnd - file.begin() + 1;
  std::span<const uint8_t> header = Region(file, h, kImageHeaderSize);

  p.machineCode = header[1];
  p.machineFlag = header[2];
  p.screenMode = header[3];
  // Bit 7 of the screen mode selects 256 colours.
  p.colours256 = (p.screenMode & 0x80) != 0;
  uint32_t x1 = Le(header, 4, 2), y1 = Le(header, 6, 2), x2 = Le(header, 8, 2), y2 = Le(header, 10, 2);
  if (x2 < x1 || y2 < y1) Broken("bad picture size.");
  p.x1 = uint16_t(x1);
  p.y1 = uint16_t(y1);
  uint32_t a = Alignment(p.colours256);
  // x1 is rounded down and x2 up to the alignment: at 16 colours, x1=3 and x2=12 become 0 and 15,
  // giving width 16, while p.x1 keeps 3.
  p.width = int((x2 - x2 % a + a - 1) - (x1 - x1 % a) + 1);
  p.height = int(y2 - y1 + 1);
  if (int64_t{p.width} * p.height > kMagMaxPixels) Broken("picture too large.");

  Geometry g = GeometryOf(p.width, p.colours256);
  ReadPalette(Region(file, h + kImageHeaderSize, p.colours256 ? 768 : 48), p);
  // Flag A holds one bit per flag byte over the whole picture, rounded up to whole bytes.
  uint64_t flagABits = uint64_t(g.flagBytesPerRow) * p.height;
  std::span<const uint8_t> flagA = Region(file, h + Le(header, 12, 4), (flagABits + 7) / 8);
  // The sizes of flag B and of the pixels come from the header; only the size of flag A is
  // computed.
  std::span<const uint8_t> flagB = Region(file, h + Le(header, 16, 4), Le(header, 20, 4));
  std::span<const uint8_t> pixels = Region(file, h + Le(header, 24, 4), Le(header, 28, 4));

  size_t rowBytes = size_t(g.unitsPerRow) * 2;
  std::vector<uint8_t> units(rowBytes * p.height);
  // flagRow holds each column's flag byte from the previous row; it starts at zero.
  std::vector<uint8_t> flagRow(g.flagBytesPerRow, 0);
  size_t bitA = 0, nextB = 0, nextPixel = 0;
  for (int y = 0; y < p.height; ++y) {
    uint8_t* row = units.data() + y * rowBytes;
    for (int i = 0; i < g.flagBytesPerRow; ++i, ++bitA) {
      if (flagA[bitA / 8] & (0x80 >> (bitA % 8))) {
        if (nextB >= flagB.size()) Broken("flag B data too short.");
        // A set flag A bit XORs the next flag B byte into this column's flags; otherwise the
        // previous row's flags carry over.
        flagRow[i] ^= flagB[nextB++];
      }
      for (int half = 0; half < 2; ++half) {
        int flag = half == 0 ? flagRow[i] >> 4 : flagRow[i] & 0x0F;
        int unit = 2 * i + half;
        uint8_t* out = row + 2 * unit;
        // Flag 0 takes the next two pixel bytes. Other flags copy the unit kRowsUp rows up and
        // kUnitsLeft units left, which has already been decoded; flag 5, for example, copies from
        // one row up and one unit left.
        if (flag == 0) {
          if (nextPixel + 2 > pixels.size()) Broken("pixel data too short.");
          out[0] = pixels[nextPixel++];
          out[1] = pixels[nextPixel++];
          continue;
        }
        int up = kRowsUp[flag], left = kUnitsLeft[flag];
        // References must stay inside the picture; for example, flag 4 on the first row is
        // refused.
        if (up > y || left > unit) Broken("reference out of the picture.");
        const uint8_t* from = units.data() + (y - up) * rowBytes + 2 * (unit - left);
        out[0] = from[0];
        out[1] = from[1];
      }
    }
  }
  UnpackUnits(units, p);
  return p;
}

namespace {

// Chooses each unit's flag and collects flag A, flag B and the pixel units.
struct Encoded {
  std::vector<uint8_t> flagA, flagB, pixels;
};

// For each unit, keeps the flag the same column had in the row above if it still matches.
// Otherwise it takes the first of flags 1 to 15 that matches, falling back to flag 0 and a literal
// unit.
Encoded Encode(const std::vector<uint8_t>& units, int height, Geometry g) {
  Encoded e;
  size_t rowBytes = size_t(g.unitsPerRow) * 2;
  uint64_t bits = uint64_t(g.flagBytesPerRow) * height;
  size_t flagASize = (bits + 7) / 8;
  // Flag A is padded to an even number of bytes.
  e.flagA.assign(flagASize + flagASize % 2, 0);
  std::vector<uint8_t> unitFlags(g.unitsPerRow, 0), flagRow(g.flagBytesPerRow, 0);
  // References that point outside the picture never match.
  auto same = [&](int y, int unit, int flag) {
    int up = kRowsUp[flag], left = kUnitsLeft[flag];
    if (up > y || left > unit) return false;
    const uint8_t* here = units.data() + y * rowBytes + 2 * unit;
    const uint8_t* there = units.data() + (y - up) * rowBytes + 2 * (unit - left);
    return here[0] == there[0] && here[1] == there[1];
  };
  size_t bitA = 0;
  for (int y = 0; y < height; ++y) {
    for (int unit = 0; unit < g.unitsPerRow; ++unit) {
      int flag = unitFlags[unit];
      if (flag == 0 || !same(y, unit, flag)) {
        flag = 0;
        for (int f = 1; f < 16 && flag == 0; ++f)
          if (same(y, unit, f)) flag = f;
      }
      if (flag == 0) {
        const uint8_t* here = units.data() + y * rowBytes + 2 * unit;
        e.pixels.insert(e.pixels.end(), here, here + 2);
      }
      unitFlags[unit] = uint8_t(flag);
    }
    for (int i = 0; i < g.flagBytesPerRow; ++i, ++bitA) {
      uint8_t byte = uint8_t(unitFlags[2 * i] << 4 | unitFlags[2 * i + 1]);
      // Only columns whose flag byte differs from the row above get a flag B byte and a set flag A
      // bit, matching the XOR that ReadMag applies.
      if (uint8_t change = byte ^ flagRow[i]) {
        e.flagB.push_back(change);
        e.flagA[bitA / 8] |= uint8_t(0x80 >> (bitA % 8));
      }
      flagRow[i] = byte;
    }
  }
  return e;
}

}  // namespace

std::vector<uint8_t> WriteMag(const MagPicture& p) {
  if (p.width <= 0 || p.height <= 0 || p.pixels.size() != size_t(p.width) * p.height)
    throw MagError("MAG invaild operation:not have DIB");
  int a = Alignment(p.colours256);
  // Rounds the width up and the left edge down to the alignment, so the stored x2 describes the
  // padded width; coordinates past 0xFFFF are refused.
  int width = (p.width + a - 1) / a * a;
  uint32_t left = p.x1 - p.x1 % a;
  uint64_t x2 = uint64_t(left) + width - 1, y2 = uint64_t(p.y1) + p.height - 1;
  if (x2 > 0xFFFF || y2 > 0xFFFF) throw MagError(SJ("範囲チェックエラー"));

  Geometry g = GeometryOf(width, p.colours256);
  Encoded e = Encode(PackUnits(p, width), p.height, g);

  std::vector<uint8_t> out(kSignature, kSignature + 8);
  out.insert(out.end(), p.fileHeader.begin(), p.fileHeader.end());
  // The comment is cut at its first 0x1A so that the terminator written after it is the first one
  // in the file.
  std::string comment = p.comment.substr(0, p.comment.find(char(kCommentEnd)));
  // The 8-byte signature and the 24-byte header are even, so an odd-length comment plus the 0x1A
  // starts the image header at an even offset.
  if (comment.size() % 2 == 0) comment += ' ';
  out.insert(out.end(), comment.begin(), comment.end());
  out.push_back(kCommentEnd);

  size_t h = out.size();
  size_t paletteSize = p.colours256 ? 768 : 48;
  // Offsets count from the image header: flag A follows the header and palette, then flag B, then
  // the pixels.
  uint32_t flagAOffset = uint32_t(kImageHeaderSize + paletteSize);
  uint32_t flagBOffset = flagAOffset + uint32_t(e.flagA.size());
  uint32_t pixelOffset = flagBOffset + uint32_t(e.flagB.size());
  out.resize(h + kImageHeaderSize, 0);
  out[h + 1] = p.machineCode;
  out[h + 2] = p.machineFlag;
  // Bit 7 is set from colours256; the other screen-mode bits are kept.
  out[h + 3] = uint8_t((p.screenMode & 0x7F) | (p.colours256 ? 0x80 : 0));
  PutLe(out, h + 4, p.x1, 2);
  PutLe(out, h + 6, p.y1, 2);
  PutLe(out, h + 8, uint32_t(x2), 2);
  PutLe(out, h + 10, uint32_t(y2), 2);
  PutLe(out, h + 12, flagAOffset, 4);
  PutLe(out, h + 16, flagBOffset, 4);
  PutLe(out, h + 20, uint32_t(e.flagB.size()), 4);
  PutLe(out, h + 24, pixelOffset, 4);
  PutLe(out, h + 28, uint32_t(e.pixels.size()), 4);

  // Entries are written green, red, blue; entries the palette lacks are written as zeros, up to 16
  // or 256 entries.
  for (size_t i = 0; i < paletteSize / 3; ++i) {
    uint32_t c = i < p.palette.size() ? p.palette[i] : 0;
    out.push_back(uint8_t(c >> 8));
    out.push_back(uint8_t(c >> 16));
    out.push_back(uint8_t(c));
  }
  out.insert(out.end(), e.flagA.begin(), e.flagA.end());
  out.insert(out.end(), e.flagB.begin(), e.flagB.end());
  out.insert(out.end(), e.pixels.begin(), e.pixels.end());
  return out;
}

}  // namespace miro::image
