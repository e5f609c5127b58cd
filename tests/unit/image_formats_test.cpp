/*
 * Tests the GUI-side image glue: decoding the program's own formats, chosen by file extension,
 * into a Loaded (a QImage plus a colour depth), writing MAG files from a QImage, and extracting
 * icons from an executable and an icon file. MagFile builds a picture through the image library,
 * so a load-and-save round trip can be compared byte for byte. FileOf reads sample files from the
 * folder named by MIRO_ICON_FILES and returns an empty buffer if the file cannot be opened.
 */
#include "gui/image_formats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "image/mag.h"

namespace miro::imagefmt {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes MagFile(bool colours256, int width, int height) {
  image::MagPicture p;
  p.width = width;
  p.height = height;
  p.colours256 = colours256;
  // Entry i is i * 0x0F0E0D, so entry 2 is 0x1E1C1A.
  for (int i = 0; i < (colours256 ? 256 : 16); ++i) p.palette.push_back(uint32_t(i * 0x0F0E0D));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.pixels.push_back(uint8_t((x / 2 + y) % (colours256 ? 200 : 13)));
  p.SetUserName("someone");
  p.comment = "made by a test";
  p.screenMode = 1;
  p.x1 = 8;
  p.y1 = 2;
  return image::WriteMag(p);
}

Bytes FileOf(const std::string& name) {
  std::ifstream in(std::string(MIRO_ICON_FILES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ImageFormats, AMagPictureLoadedAndSavedGivesTheSameFile) {
  for (bool colours256 : {false, true}) {
    Bytes file = MagFile(colours256, 32, 12);
    std::optional<Loaded> loaded = DecodeOwnFormat(file, ".mag");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->depth, colours256 ? 8 : 4);
    EXPECT_EQ(loaded->image.format(), QImage::Format_RGB32);
    // The alpha byte is masked off; only the palette colour is compared.
    EXPECT_EQ(loaded->image.pixel(2, 1) & 0xFFFFFF, 2u * 0x0F0E0D);
    // Byte equality means the user name, comment, screen mode and x1/y1 set in MagFile all survive
    // the load. The check at 407 shows they also survive QImage::copy.
    EXPECT_EQ(WriteMag(loaded->image, loaded->depth), file);
    QImage copy = loaded->image.copy();
    EXPECT_EQ(WriteMag(copy, loaded->depth), file) << "a copy keeps the file's fields";
  }
}

TEST(ImageFormats, PicturesOfOtherDepthsAreSavedDeterministically) {
  QImage many(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) many.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
  // Writing twice must give identical bytes. The many colours come back as a 256-colour picture.
  Bytes first = WriteMag(many, 24);
  EXPECT_EQ(WriteMag(many, 24), first);
  image::MagPicture back = image::ReadMag(first);
  EXPECT_TRUE(back.colours256);
  EXPECT_EQ(back.width, 40);

  QImage few(10, 3, QImage::Format_RGB32);
  few.fill(qRgb(1, 2, 3));
  few.setPixel(4, 1, qRgb(200, 100, 0));
  // The 10-pixel-wide image comes back 16 wide, so row y of the pixels starts at y * 16.
  back = image::ReadMag(WriteMag(few, 4));
  EXPECT_FALSE(back.colours256);
  EXPECT_EQ(back.width, 16);
  // Pixel (4, 1) is at index 1 * 16 + 4, and its palette entry holds red 200, green 100, blue 0.
  EXPECT_EQ(back.palette[back.pixels[1 * 16 + 4]], 0xC86400u);
  EXPECT_EQ(back.palette[back.pixels[0]], 0x010203u);

  // A null image cannot be written and throws MagError.
  EXPECT_THROW(WriteMag(QImage(), 8), image::MagError);
}

TEST(ImageFormats, IconsOfExecutablesAndIconFiles) {
  Bytes exe = FileOf("app.exe");
  ASSERT_FALSE(exe.empty());
  Loaded first = ExtractIcon(exe, 0);
  ASSERT_EQ(first.image.size(), QSize(32, 32));
  EXPECT_EQ(first.depth, 4);
  // Transparent icon pixels come out white in the loaded image.
  EXPECT_EQ(first.image.pixel(0, 0), qRgb(255, 255, 255));  // clear: white
  EXPECT_EQ(first.image.pixel(1, 0), qRgb(255, 0, 0));
  EXPECT_EQ(first.image.pixel(31, 31), qRgb(0, 0, 255));
  Loaded second = ExtractIcon(exe, 1);
  EXPECT_EQ(second.depth, 32);
  EXPECT_EQ(second.image.pixel(0, 0), qRgb(0, 128, 0));
  EXPECT_EQ(second.image.pixel(31, 31), qRgb(255, 255, 255));
  // A missing icon index gives a null image rather than an exception.
  EXPECT_TRUE(ExtractIcon(exe, 2).image.isNull());
  std::optional<Loaded> byExtension = DecodeOwnFormat(exe, ".exe");
  ASSERT_TRUE(byExtension);
  // Decoding a file with the ".exe" extension gives the same image as extracting icon 0.
  EXPECT_EQ(byExtension->image, first.image);
  EXPECT_EQ(ExtractIcon(FileOf("app.ico"), 0).image, first.image);
}

}  // namespace
}  // namespace miro::imagefmt
