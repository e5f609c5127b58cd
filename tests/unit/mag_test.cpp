/*
 * Tests for the MAG reader and writer. A hand-built 16-colour file checks the header fields, the
 * palette and the decoding of flag A, flag B and pixel data, and writing it back must give the
 * same bytes. Generated pictures must survive write, read and write again unchanged. Truncated or
 * damaged files must fail with a MagError whose message starts with "MAG image error:". Offsets
 * written as 36 + n count from the header, which follows the 32-byte name block and the 4-byte
 * comment.
 */
#include "image/mag.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace miro::image {
namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(uint8_t(b));
}

// A 16-colour picture of 16 x 4 pixels, built by hand the way the encoder
// lays it out: units (two bytes, four pixels) of rows 0 and 1 are 1234 1234
// 5678 1234, of rows 2 and 3 1234 9ABC 5678 1234.
Bytes HandBuiltFile() {
  // The header's offsets count from byte 36: flag A at 80 (32 header bytes plus 48 palette bytes),
  // flag B at 82, and pixels at 89, which is 82 plus flag B's 7 bytes.
  Bytes f;
  for (char c : std::string("MAKI02  TEST user              ")) f.push_back(uint8_t(c));
  f.push_back(' ');
  EXPECT_EQ(f.size(), 32u);
  Append(f, {'a', 'b', 'c', 0x1A});                  // comment of odd length: no padding
  Append(f, {0, 0, 0, 0x01});                        // machine code, flag, screen mode (200 lines)
  Append(f, {0, 0, 0, 0, 15, 0, 3, 0});              // x1 y1 x2 y2
  Append(f, {80, 0, 0, 0, 82, 0, 0, 0, 7, 0, 0, 0});  // flag A, flag B and its size
  Append(f, {89, 0, 0, 0, 6, 0, 0, 0});              // pixels and their size
  // For i = 2 this writes green 16, red 32 and blue 253, which the check below expects as 0x20 <<
  // 16 | 0x10 << 8 | 0xFD.
  for (int i = 0; i < 16; ++i) Append(f, {i * 8, i * 16, 255 - i});  // green, red, blue
  // Flags per row: 0102, 4142, 4044, 4444; XOR with the row above: 0102
  // 4040 0106 0400, so flag A is 1111 1110 and flag B the 7 non-zero bytes.
  Append(f, {0xFE, 0x00});
  Append(f, {0x01, 0x02, 0x40, 0x40, 0x01, 0x06, 0x04});
  // Three literal units of four 4-bit pixels each: 1234, 5678 and 9ABC.
  Append(f, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
  return f;
}

TEST(Mag, HandBuiltFileDecodesAndEncodesByteForByte) {
  Bytes file = HandBuiltFile();
  MagPicture p = ReadMag(file);
  ASSERT_EQ(p.width, 16);
  ASSERT_EQ(p.height, 4);
  EXPECT_FALSE(p.colours256);
  EXPECT_EQ(p.screenMode, 1);
  EXPECT_EQ(p.comment, "abc");
  EXPECT_EQ(p.UserName(), "user              ");
  EXPECT_EQ(p.palette[2], uint32_t(32) << 16 | 16 << 8 | 253);
  const uint8_t row0[16] = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
  const uint8_t row3[16] = {1, 2, 3, 4, 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4};
  EXPECT_TRUE(std::equal(row0, row0 + 16, p.pixels.begin()));
  // Row 1 is checked against row 0 and row 3 from pixel 48 (3 * 16), so the flag copies must reach
  // rows 1 and 3.
  EXPECT_TRUE(std::equal(row0, row0 + 16, p.pixels.begin() + 16));
  EXPECT_TRUE(std::equal(row3, row3 + 16, p.pixels.begin() + 48));
  // The bytes must match exactly, so the writer has to choose the same flags and literals as the
  // hand-built file.
  EXPECT_EQ(WriteMag(p), file);
}

TEST(Mag, EveryTruncationLoadsOrFailsWithTheMessage) {
  Bytes file = HandBuiltFile();
  // Each prefix of the file either loads or throws MagError. rfind with position 0 equal to 0
  // means the message starts with the prefix, and loading without error is allowed.
  for (size_t n = 0; n < file.size(); ++n) {
    Bytes cut(file.begin(), file.begin() + n);
    try {
      ReadMag(cut);
    } catch (const MagError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("MAG image error:", 0), 0u) << n << ": " << e.what();
    }
  }
}

// Palette entry i is i * 0x010203, and each pixel value is reduced modulo the colour count.
MagPicture Picture(int width, int height, bool colours256, auto pixel) {
  MagPicture p;
  p.width = width;
  p.height = height;
  p.colours256 = colours256;
  for (int i = 0; i < (colours256 ? 256 : 16); ++i) p.palette.push_back(uint32_t(i * 0x010203));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.pixels.push_back(uint8_t(pixel(x, y) % (colours256 ? 256 : 16)));
  return p;
}

TEST(Mag, WritingReadingAndWritingAgainIsStable) {
  // The fixed seed keeps the noise cases the same on each run. Both noise lambdas share this
  // generator by reference, so the second one goes on from where the first stopped.
  std::mt19937 random(7);
  struct Case {
    const char* what;
    int width, height;
    bool colours256;
    std::function<int(int, int)> pixel;
  } cases[] = {
      {"one colour", 32, 8, false, [](int, int) { return 5; }},
      {"stripes", 24, 20, true, [](int x, int) { return x / 3; }},
      {"checks", 16, 33, false, [](int x, int y) { return (x / 4 + y / 2) % 2 ? 3 : 12; }},
      {"noise", 20, 18, true, [&](int, int) { return int(random() % 6); }},
      {"noise at 16 colours", 40, 9, false, [&](int, int) { return int(random() % 3); }},
      {"width padded to 8", 13, 5, false, [](int x, int y) { return x ^ y; }},
      {"width padded to 4", 6, 3, true, [](int x, int y) { return x * 7 + y; }},
  };
  for (const Case& c : cases) {
    MagPicture p = Picture(c.width, c.height, c.colours256, c.pixel);
    p.comment = "even";
    Bytes first = WriteMag(p);
    MagPicture back = ReadMag(first);
    // The even-length comment "even" is expected back as "even ", while the odd-length "abc" above
    // came back without padding.
    EXPECT_EQ(back.comment, "even ") << c.what;
    EXPECT_EQ(WriteMag(back), first) << c.what;
    // Rows are indexed with back.width, which may exceed the requested width (13 is padded to 16),
    // so only the original columns are compared.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(back.pixels[size_t(y) * back.width + x], p.pixels[size_t(y) * c.width + x]) << c.what;
  }
}

TEST(Mag, OneColourIsStoredAsOneLiteralUnit) {
  Bytes file = WriteMag(Picture(64, 16, true, [](int, int) { return 9; }));
  MagPicture back = ReadMag(file);
  // A picture of one colour must come down to a single two-byte literal unit, which sits at the
  // end of the file.
  size_t h = file.size() - 2;  // the pixel data is the file's last bytes
  EXPECT_EQ(file[h], 9);
  EXPECT_EQ(file[h + 1], 9);
  EXPECT_EQ(std::count(back.pixels.begin(), back.pixels.end(), 9), 64 * 16);
}

TEST(Mag, FlagABitsOfTinyPicturesAreKept) {
  // Width 4 at 256 colours: one flag byte per row, 3 bits in all.
  MagPicture p = Picture(4, 3, true, [](int x, int y) { return y == 2 ? 0 : x + 1; });
  MagPicture back = ReadMag(WriteMag(p));
  EXPECT_EQ(back.pixels, p.pixels);
}

TEST(Mag, AnUnalignedStartPositionKeepsTheWidth) {
  Bytes file = HandBuiltFile();
  // These are the low bytes of x1 and x2. The width still counts from column 0 to column 15, and
  // x1 must survive a rewrite.
  file[36 + 4] = 3;   // x1 = 3
  file[36 + 8] = 12;  // x2 = 12: still 16 pixels from 0 to 15
  MagPicture p = ReadMag(file);
  EXPECT_EQ(p.width, 16);
  EXPECT_EQ(p.x1, 3);
  MagPicture again = ReadMag(WriteMag(p));
  EXPECT_EQ(again.width, 16);
  EXPECT_EQ(again.x1, 3);
}

TEST(Mag, DamagedFilesFailWithTheMessage) {
  struct Damage {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  } damages[] = {
      {"signature", 0, {'X'}},
      {"flag pointing above the first row", 36 + 32 + 48 + 2, {0x04}},
      {"flag pointing left of the first unit", 36 + 32 + 48 + 2, {0x10}},
      {"flag B size beyond the file", 36 + 20, {0xFF, 0xFF}},
      {"pixel offset beyond the file", 36 + 24, {0x00, 0x01}},
      {"pixel data too short for the literals", 36 + 28, {4}},
      {"flag B too short for flag A", 36 + 20, {3}},
      {"absurd size", 36 + 8, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"right before left", 36 + 4, {16}},
  };
  for (const Damage& d : damages) {
    Bytes file = HandBuiltFile();
    // Each damage overwrites the hand-built file in place at header offset "at"; for example 36 +
    // 32 + 48 + 2 is the first byte of flag B.
    std::copy(d.bytes.begin(), d.bytes.end(), file.begin() + d.at);
    try {
      ReadMag(file);
      ADD_FAILURE() << d.what << " was read";
    } catch (const MagError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("MAG image error:", 0), 0u) << d.what;
    }
  }
  try {
    ReadMag(Bytes{'M', 'A', 'K', 'I'});
    ADD_FAILURE();
  } catch (const MagError& e) {
    EXPECT_STREQ(e.what(), "MAG image error:is not MAG.");
  }
}

TEST(Mag, WritingFailsWithoutPictureOrBeyondTheLastPosition) {
  // The inner try checks the exact message and then throws again, so EXPECT_THROW still sees the
  // MagError.
  EXPECT_THROW(
      {
        try {
          WriteMag(MagPicture{});
        } catch (const MagError& e) {
          EXPECT_STREQ(e.what(), "MAG invaild operation:not have DIB");
          throw;
        }
      },
      MagError);
  MagPicture p = Picture(8, 2, false, [](int, int) { return 1; });
  // With y1 at 65535, writing must throw.
  p.y1 = 65535;
  EXPECT_THROW(WriteMag(p), MagError);
}

}  // namespace
}  // namespace miro::image
