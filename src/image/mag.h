// MAG pictures ("MAKI02"): the paletted 16- and 256-colour format of Japanese
// personal computers, read and written byte for byte. A picture read from a
// file keeps everything the file says besides its pixels (header bytes,
// comment, machine code, screen mode, start position), so that writing it
// again gives the same bytes; the encoder's choices are fixed, so writing,
// reading and writing again is stable too.
//
// Layout: the 32-byte file header ("MAKI02  ", then bytes of the machine and
// the user name at 13-30), the comment up to the byte 0x1A, and from there
// (H) a 32-byte image header, the palette (green, red, blue), flag A (one bit
// per flag byte, most significant first), flag B (the changed flag bytes)
// and the pixel units (two bytes each), at offsets counted from H.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace miro::image {

// Every failure: "MAG image error:..." when reading, "MAG invaild
// operation:..." or a range error when writing.
class MagError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MagPicture {
  int width = 0;   // a multiple of 8 (16 colours) or 4 (256 colours) once read
  int height = 0;
  bool colours256 = false;
  std::vector<uint32_t> palette;  // 0xRRGGBB, 16 or 256 entries once read
  std::vector<uint8_t> pixels;    // one palette index per pixel, rows from the top
  std::array<uint8_t, 24> fileHeader = MagPicture::BlankFileHeader();  // file bytes 8-31
  std::string comment;            // the bytes between the file header and 0x1A
  uint8_t machineCode = 0;
  uint8_t machineFlag = 0;
  uint8_t screenMode = 0;  // bit 0: the 200-line flag; bit 7 follows colours256
  uint16_t x1 = 0;         // start position
  uint16_t y1 = 0;

  std::string UserName() const;  // the 18 bytes at file offset 13
  void SetUserName(std::string_view name);
  static std::array<uint8_t, 24> BlankFileHeader();
};

// Pictures of more pixels than this are refused as absurd.
inline constexpr int64_t kMagMaxPixels = int64_t{1} << 26;

MagPicture ReadMag(std::span<const uint8_t> file);

// Writes 16 colours, or 256 when colours256; the width is padded with index 0
// up to a multiple of 8 (16 colours) or 4 (256 colours).
std::vector<uint8_t> WriteMag(const MagPicture& picture);

}  // namespace miro::image
