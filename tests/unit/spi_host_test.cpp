/*
 * Tests SpiHost, which loads picture import plug-ins from a folder and decodes pictures through
 * them into ARGB pixels. Each test gets a fresh folder, fills it with copies of built plug-ins or
 * with files that are not plug-ins, and calls LoadFolder before asking for patterns, info or a
 * picture. LoadPicture answers kDecoded on success, kFailed when a plug-in takes the data but
 * cannot decode it, and kNotAccepted when no plug-in takes it.
 */
#include "image/spi_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace miro::image {
namespace {

namespace fs = std::filesystem;

// Views the string's bytes without copying, so the string must outlive the span.
std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

class PluginFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps separate test processes apart, and leftovers from an
    // earlier run are removed first.
    folder_ = fs::temp_directory_path() / ("spi_test_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // Put writes raw bytes to a file; Copy brings in a built plug-in by path.
  void Put(const std::string& name, const std::string& bytes) { std::ofstream(folder_ / name) << bytes; }
  void Copy(const char* from, const std::string& name) { fs::copy_file(from, folder_ / name); }
  std::string folder() const { return folder_.string(); }
  fs::path folder_;
};

TEST_F(PluginFolder, AnEmptyFolderReadsNothing) {
  SpiHost host;
  host.LoadFolder(folder());
  EXPECT_EQ(host.size(), 0u);
  EXPECT_EQ(host.Patterns(), "");
  EXPECT_FALSE(host.CanLoad("a.mtf"));
  Pixels px;
  EXPECT_EQ(host.LoadPicture(AsBytes("MTF1"), &px, nullptr), SpiHost::Result::kNotAccepted);
}

// Of the four files only the built plug-in is kept. Extensions match without regard to case and
// only at the end of the name, including after a Windows-style path.
TEST_F(PluginFolder, OnlyNativePictureImportPluginsAreKept) {
  Copy(MIRO_TEST_SPI, "TestFmt.SPI");
  Put("windows.spi", std::string("MZ\x90\0\3\0\0\0", 8) + std::string(200, '\0'));
  Put("junk.spi", "not a library");
  Put("notes.txt", "not a plug-in");
  SpiHost host;
  host.LoadFolder(folder());
  ASSERT_EQ(host.size(), 1u);
  EXPECT_EQ(host.Info(0, 1), "Mirosoka test format");
  EXPECT_EQ(host.Patterns(), "*.MTF;");
  for (const char* name : {"a.mtf", "A.MTF", "c:\\x\\b.Mtf"}) EXPECT_TRUE(host.CanLoad(name)) << name;
  for (const char* name : {"a.gif", "mtf", "a.mtf\\b"}) EXPECT_FALSE(host.CanLoad(name)) << name;
  // The plug-in writes its long description without a terminator.
  EXPECT_EQ(host.Info(0, 3), std::string(255, 'D'));
}

// The eight-byte header describes a 2 by 2 picture, and the twelve pixel bytes come back in order
// as opaque ARGB at depth 24.
TEST_F(PluginFolder, PicturesAreDecodedAndCheckedAgainstTheirPixels) {
  Copy(MIRO_TEST_SPI, "testfmt.spi");
  SpiHost host;
  host.LoadFolder(folder());
  std::string file = std::string("MTF1\2\0\2\0", 8) + std::string("\xFF\0\0" "\0\xFF\0" "\0\0\xFF" "\x10\x20\x30", 12);
  Pixels px;
  std::string error;
  ASSERT_EQ(host.LoadPicture(AsBytes(file), &px, &error), SpiHost::Result::kDecoded) << error;
  EXPECT_EQ(px.width, 2);
  EXPECT_EQ(px.height, 2);
  EXPECT_EQ(px.depth, 24);
  EXPECT_EQ(px.argb, (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF102030}));

  file[3] = 'L';  // the header promises more rows than the pixels hold
  EXPECT_EQ(host.LoadPicture(AsBytes(file), &px, &error), SpiHost::Result::kFailed);
  EXPECT_NE(error.find("shorter"), std::string::npos) << error;
  // A header with no pixels is taken but fails to decode, while data lacking the format's header
  // is not accepted at all.
  EXPECT_EQ(host.LoadPicture(AsBytes("MTF1"), &px, &error), SpiHost::Result::kFailed);
  EXPECT_EQ(host.LoadPicture(AsBytes("GIF89a"), &px, &error), SpiHost::Result::kNotAccepted);
}

// The Qt-backed plug-in lists several formats in its patterns. It decodes binary PPM, and ASCII
// PBM at depth 1, where 1 comes out black and 0 white.
TEST_F(PluginFolder, TheQtPluginReadsPortablePixmaps) {
  Copy(MIRO_QTIMAGE_SPI, "miro_qtimage.spi");
  SpiHost host;
  host.LoadFolder(folder());
  ASSERT_EQ(host.size(), 1u);
  EXPECT_TRUE(host.CanLoad("x.ppm"));
  EXPECT_TRUE(host.CanLoad("x.GIF"));
  EXPECT_NE(host.Patterns().find("*.GIF;*.PBM;*.PGM;*.PPM;*.XPM"), std::string::npos) << host.Patterns();
  Pixels px;
  std::string error;
  std::string ppm = std::string("P6\n2 1\n255\n") + "\x01\x02\x03\xFA\xFB\xFC";
  ASSERT_EQ(host.LoadPicture(AsBytes(ppm), &px, &error), SpiHost::Result::kDecoded) << error;
  EXPECT_EQ(px.argb, (std::vector<uint32_t>{0xFF010203, 0xFFFAFBFC}));
  std::string pbm = "P1\n3 1\n1 0 1\n";
  ASSERT_EQ(host.LoadPicture(AsBytes(pbm), &px, &error), SpiHost::Result::kDecoded) << error;
  EXPECT_EQ(px.depth, 1);
  EXPECT_EQ(px.argb, (std::vector<uint32_t>{0xFF000000, 0xFFFFFFFF, 0xFF000000}));
}

}  // namespace
}  // namespace miro::image
