/*
 * Builds small icon images, icon group directories, a PE executable with one resource section, and
 * an .ico file, all in memory. It then checks that IconGroup lists the images of a group chosen by
 * index, that PickIcon chooses among them, and that DecodeIconDib turns a DIB into top-down ARGB
 * pixels. Every builder writes through Put, which stores little-endian integers and grows the
 * buffer as needed, so each offset in the builders is a byte offset into the structure being
 * built. The last test feeds the readers every truncated prefix and a few corrupted fields.
 */
#include "image/icons.h"

#include <gtest/gtest.h>

namespace miro::image {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, e.g. Put(b, 0, 40, 4) gives 28 00 00 00. A write past the end first
// resizes the buffer and fills the gap with zeros.
void Put(Bytes& b, size_t at, uint32_t v, int bytes) {
  if (b.size() < at + bytes) b.resize(at + bytes);
  for (int i = 0; i < bytes; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A 4 x 4 icon of 16 colours, all red but the top-left pixel, which the AND
// mask makes transparent.
Bytes RedIcon() {
  Bytes b;
  // The header is 40 bytes: width 4, height 8, one plane at offset 12, and 4 bits per pixel at
  // offset 14.
  Put(b, 0, 40, 4);
  Put(b, 4, 4, 4);
  Put(b, 8, 8, 4);  // twice the height: colours and mask
  Put(b, 12, 1, 2);
  Put(b, 14, 4, 2);
  // Palette entries are 4 bytes each and start at 40, so entry 1 is at 44. 0xFF0000 stored
  // little-endian is 00 00 FF 00, which is red.
  Put(b, 40 + 4, 0xFF0000, 4);  // colour 1 of 16 (blue, green, red, 0)
  // 16 entries times 4 bytes end the palette at 40 + 64; entries other than 1 stay zero.
  b.resize(40 + 64);
  // A row of four 4-bit pixels is two bytes, here 0x11 0x11 (colour 1 in every nibble), padded to
  // four.
  for (int row = 0; row < 4; ++row) b.insert(b.end(), {0x11, 0x11, 0, 0});
  // Mask rows hold 1 bit per pixel, padded to 4 bytes, and are stored bottom-up. Row 3 is
  // therefore the top row, and 0x80 sets its leftmost bit.
  for (int row = 0; row < 4; ++row) b.insert(b.end(), {uint8_t(row == 3 ? 0x80 : 0), 0, 0, 0});
  return b;
}

// An 8 x 8 icon of 32 bits with its own alpha channel.
Bytes HalfClearIcon() {
  Bytes b;
  Put(b, 0, 40, 4);
  Put(b, 4, 8, 4);
  Put(b, 8, 16, 4);
  Put(b, 12, 1, 2);
  Put(b, 14, 32, 2);
  b.resize(40);
  // Each pixel is stored as blue, green, red, alpha, which reads back as ARGB 0x80112233.
  for (int i = 0; i < 64; ++i) b.insert(b.end(), {0x33, 0x22, 0x11, 0x80});
  // 8 mask rows of one byte each, padded to 4, make 32 zero bytes.
  b.insert(b.end(), 32, 0);
  return b;
}

// The group is a 6-byte header (0, type 1, count) and then 14-byte entries. Each entry holds width
// and height bytes, 1 plane at +4, the bit count at +6 and the image id at +12.
Bytes GroupOf(std::initializer_list<std::tuple<int, int, int>> icons) {  // size, bits, id
  Bytes g;
  Put(g, 0, 0, 2);
  Put(g, 2, 1, 2);
  Put(g, 4, uint32_t(icons.size()), 2);
  size_t at = 6;
  for (auto [size, bits, id] : icons) {
    Put(g, at, size, 1);
    Put(g, at + 1, size, 1);
    Put(g, at + 4, 1, 2);
    Put(g, at + 6, bits, 2);
    Put(g, at + 12, id, 2);
    at += 14;
  }
  return g;
}

// A PE file whose one section holds a resource tree of two icons (ids 1 and
// 2) and two icon groups: number 0 has both, number 1 the red one.
Bytes Executable() {
  constexpr uint32_t kRva = 0x1000;
  // Data 0 and 1 are the icons with ids 1 and 2; data 2 and 3 are the groups with ids 100 and 101.
  std::vector<Bytes> data = {RedIcon(), HalfClearIcon(), GroupOf({{4, 4, 1}, {8, 32, 2}}), GroupOf({{4, 4, 1}})};
  Bytes r;
  // Writes a 16-byte directory header with the id-entry count at +14, followed by 8-byte entries
  // of id and offset.
  auto directory = [&](size_t at, std::vector<std::pair<uint32_t, uint32_t>> entries) {
    Put(r, at + 14, uint32_t(entries.size()), 2);
    for (size_t i = 0; i < entries.size(); ++i) {
      Put(r, at + 16 + 8 * i, entries[i].first, 4);
      Put(r, at + 20 + 8 * i, entries[i].second, 4);
    }
  };
  // This high bit marks an entry that leads to another directory rather than to a data entry.
  constexpr uint32_t kSub = 0x80000000u;
  // The root has type 3, leading to the directory at 32 with ids 1 and 2, and type 14, leading to
  // the one at 64 with ids 100 and 101.
  directory(0, {{3, kSub | 32}, {14, kSub | 64}});
  directory(32, {{1, kSub | 96}, {2, kSub | 120}});
  directory(64, {{100, kSub | 144}, {101, kSub | 168}});
  uint32_t dataAt = 256;
  for (int i = 0; i < 4; ++i) {
    // A directory with one entry takes 16 + 8 = 24 bytes, hence leaves at 96, 120, 144 and 168.
    // Their data entries are 16 bytes each, at 192 to 255.
    directory(96 + 24 * i, {{0x409, uint32_t(192 + 16 * i)}});
    // A data entry holds an address relative to the image (section start 0x1000 plus the offset in
    // r) and a size. The data itself starts at 256, just past the last data entry.
    Put(r, 192 + 16 * i, kRva + dataAt, 4);
    Put(r, 196 + 16 * i, uint32_t(data[i].size()), 4);
    r.resize(dataAt);
    r.insert(r.end(), data[i].begin(), data[i].end());
    dataAt = uint32_t(r.size());
  }
  Bytes f;
  f.push_back('M');
  f.push_back('Z');
  // Offset 0x3C holds the position of the "PE" signature, placed at 0x40.
  Put(f, 0x3C, 0x40, 4);
  f.resize(0x40);
  f.insert(f.end(), {'P', 'E', 0, 0});
  // The file header follows the signature: one section at 0x46, and a 224-byte optional header
  // size at 0x54.
  Put(f, 0x44, 0x14C, 2);
  Put(f, 0x46, 1, 2);
  Put(f, 0x54, 224, 2);
  size_t optional = 0x58;
  Put(f, optional, 0x10B, 2);
  // There are 16 data-directory slots. The slot at optional + 112 gets the tree's address and
  // size.
  Put(f, optional + 92, 16, 4);
  Put(f, optional + 112, kRva, 4);
  Put(f, optional + 116, uint32_t(r.size()), 4);
  // The section header follows the 224-byte optional header.
  size_t section = optional + 224;
  // The comma expression resizes to the 40-byte header on every pass and then copies one of the
  // five name bytes.
  for (int i = 0; i < 5; ++i) f.resize(section + 40), f[section + i] = uint8_t(".rsrc"[i]);
  Put(f, section + 8, uint32_t(r.size()), 4);
  Put(f, section + 12, kRva, 4);
  Put(f, section + 16, uint32_t(r.size()), 4);
  // The raw data sits at file offset 0x200, which is where r is appended below.
  Put(f, section + 20, 0x200, 4);
  f.resize(0x200);
  f.insert(f.end(), r.begin(), r.end());
  return f;
}

// A 6-byte header (type 1, one image) and one 16-byte entry: width and height 4, 1 plane, 4 bits,
// the image size, and the data offset 22 (6 + 16).
Bytes IcoFile(const Bytes& image) {
  Bytes f;
  Put(f, 2, 1, 2);
  Put(f, 4, 1, 2);
  Put(f, 6, 4, 1);
  Put(f, 7, 4, 1);
  Put(f, 10, 1, 2);
  Put(f, 12, 4, 2);
  Put(f, 14, uint32_t(image.size()), 4);
  Put(f, 18, 22, 4);
  f.insert(f.end(), image.begin(), image.end());
  return f;
}

TEST(Icons, GroupsOfAnExecutableInResourceOrder) {
  Bytes exe = Executable();
  EXPECT_TRUE(IsPortableExecutable(exe));
  std::vector<IconImage> first = IconGroup(exe, 0);
  ASSERT_EQ(first.size(), 2u);
  const IconImage* big = PickIcon(first);
  // Of the 4x4 4-bit image and the 8x8 32-bit image, PickIcon returns the second.
  ASSERT_EQ(big, &first[1]);
  std::string error;
  auto px = DecodeIconDib(big->data, &error);
  ASSERT_TRUE(px) << error;
  EXPECT_EQ(px->width, 8);
  EXPECT_EQ(px->height, 8);
  EXPECT_EQ(px->argb[0], 0x80112233u);

  std::vector<IconImage> second = IconGroup(exe, 1);
  ASSERT_EQ(second.size(), 1u);
  px = DecodeIconDib(second[0].data, &error);
  ASSERT_TRUE(px) << error;
  EXPECT_EQ(px->depth, 4);
  // argb[0] is the top-left pixel even though DIB rows are stored bottom-up, so the decoder flips
  // the rows.
  EXPECT_EQ(px->argb[0] >> 24, 0u);  // top left: transparent
  EXPECT_EQ(px->argb[1], 0xFFFF0000u);
  EXPECT_EQ(px->argb[15], 0xFFFF0000u);

  // Indexes past the group count, and negative ones, give an empty list.
  EXPECT_TRUE(IconGroup(exe, 2).empty());
  EXPECT_TRUE(IconGroup(exe, -1).empty());
}

TEST(Icons, IconFilesHaveOnlyNumberZero) {
  Bytes ico = IcoFile(RedIcon());
  EXPECT_FALSE(IsPortableExecutable(ico));
  ASSERT_EQ(IconGroup(ico, 0).size(), 1u);
  EXPECT_TRUE(IconGroup(ico, 1).empty());
}

TEST(Icons, DamagedFilesNeverReadOutOfBounds) {
  for (const Bytes& whole : {Executable(), IcoFile(RedIcon())}) {
    // Every prefix length is tried, from the empty buffer to the whole file.
    for (size_t n = 0; n <= whole.size(); ++n) {
      Bytes cut(whole.begin(), whole.begin() + n);
      for (int index : {0, 1}) {
        std::vector<IconImage> group = IconGroup(cut, index);
        // The decode result is ignored and a null error pointer is passed; only surviving the call
        // matters.
        if (const IconImage* icon = PickIcon(group)) DecodeIconDib(icon->data, nullptr);
      }
    }
  }
  Bytes exe = Executable();
  // The fields corrupted are the signature offset, the root entry count, the root's first entry
  // offset, and the first data entry's address.
  for (size_t at : {size_t(0x3C), size_t(0x200 + 14), size_t(0x200 + 20), size_t(0x200 + 192)}) {
    Bytes bad = exe;
    Put(bad, at, 0xFFFFFFF0u, 4);
    // Even with absurd values, no more images come back than the file holds.
    EXPECT_TRUE(IconGroup(bad, 0).size() <= 2);
  }
}

}  // namespace
}  // namespace miro::image
