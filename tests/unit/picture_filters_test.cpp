// The picture filters, resampling and bitmap files: input pixels against
// the exact output bytes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gui/picture_files.h"
#include "gui/picture_filters.h"

namespace miro {
namespace {

using namespace filters;

QImage Pixels(int w, int h, std::vector<QRgb> colours) {
  QImage p(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.setPixel(x, y, colours[static_cast<size_t>(y * w + x)] | 0xFF000000u);
  return p;
}

QImage Filled(int w, int h, QRgb c) { return Pixels(w, h, std::vector<QRgb>(static_cast<size_t>(w * h), c)); }

QImage Random(int w, int h, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<QRgb> c;
  for (int i = 0; i < w * h; ++i) c.push_back(qRgb(gen() % 256, gen() % 256, gen() % 256));
  return Pixels(w, h, c);
}

QRgb At(const QImage& p, int x, int y) { return p.pixel(x, y) & 0xFFFFFFu; }
QRgb Grey(int v) { return qRgb(v, v, v) & 0xFFFFFFu; }

// One pixel through a byte filter.
template <typename F>
QRgb One(QRgb in, F f) {
  QImage p = Pixels(1, 1, {in});
  f(p);
  return At(p, 0, 0);
}

TEST(PictureFilters, ByteFiltersTable) {
  struct Case {
    const char* what;
    QRgb in, out;
    std::function<void(QImage&)> f;
  } cases[] = {
      {"grey red", qRgb(255, 0, 0), Grey(76), Greyscale},  // 76.5 to the even 76
      {"grey green", qRgb(0, 255, 0), Grey(150), Greyscale},
      {"grey blue", qRgb(0, 0, 255), Grey(28), Greyscale},
      {"grey half up to even", qRgb(5, 0, 0), Grey(2), Greyscale},  // 1.5
      {"grey white", qRgb(255, 255, 255), Grey(255), Greyscale},
      {"negative", qRgb(0, 100, 255), qRgb(255, 155, 0), Negative},
      {"solarise", qRgb(127, 128, 200), qRgb(127, 127, 55), Solarise},
      {"brightness +10", qRgb(250, 0, 100), qRgb(255, 10, 110), [](QImage& p) { Brightness(p, 10); }},
      {"brightness -10", qRgb(5, 10, 100), qRgb(0, 0, 90), [](QImage& p) { Brightness(p, -10); }},
      {"brightness 0", qRgb(5, 10, 100), qRgb(5, 10, 100), [](QImage& p) { Brightness(p, 0); }},
      {"brightness 300", qRgb(5, 10, 100), qRgb(5, 10, 100), [](QImage& p) { Brightness(p, 300); }},
      {"gamma 3", qRgb(128, 64, 200), qRgb(100, 39, 183), [](QImage& p) { Gamma(p, 3); }},
      {"gamma 3 ends", qRgb(0, 1, 255), qRgb(0, 0, 255), [](QImage& p) { Gamma(p, 3); }},
      {"gamma 0.75", qRgb(128, 64, 1), qRgb(202, 159, 39), [](QImage& p) { Gamma(p, 0.75L); }},
      {"gamma 2.2", qRgb(128, 64, 1), qRgb(128, 64, 1), [](QImage& p) { Gamma(p, 2.2L); }},
      {"gamma 4", qRgb(128, 64, 1), qRgb(128, 64, 1), [](QImage& p) { Gamma(p, 4); }},
      {"sepia dark", Grey(90), qRgb(140, 70, 35), [](QImage& p) { Sepia(p, QColor(200, 100, 50)); }},
      {"sepia white", Grey(255), Grey(253), [](QImage& p) { Sepia(p, QColor(200, 100, 50)); }},
      {"depth 16", qRgb(255, 7, 129), qRgb(248, 0, 128), [](QImage& p) { p = ReduceToDepth(p, 16); }},
      {"depth 4", qRgb(200, 10, 10), qRgb(255, 0, 0), [](QImage& p) { p = ReduceToDepth(p, 4); }},
      {"depth 1", qRgb(100, 100, 100), qRgb(0, 0, 0), [](QImage& p) { p = ReduceToDepth(p, 1); }},
  };
  for (const Case& c : cases) EXPECT_EQ(One(c.in, c.f), c.out & 0xFFFFFFu) << c.what;
}

TEST(PictureFilters, EdgeDetection) {
  QImage p = Pixels(3, 3, {Grey(10), Grey(10), Grey(10), Grey(10), Grey(20), Grey(10), Grey(10), Grey(10), Grey(10)});
  EdgeDetect(p);
  EXPECT_EQ(At(p, 1, 1), Grey(0));  // 100 - 180 clamped
  EXPECT_EQ(At(p, 0, 0), Grey(0));  // border
  QImage q = Pixels(3, 3, {Grey(10), Grey(10), Grey(10), Grey(10), Grey(0), Grey(10), Grey(10), Grey(10), Grey(10)});
  EdgeDetect(q);
  EXPECT_EQ(At(q, 1, 1), Grey(80));
}

// The blur as written: every pixel the truncated mean of its clipped
// window, in place.
void NaiveBlur(QImage& p, int r) {
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      long sum[3] = {0, 0, 0}, n = 0;
      for (int yy = std::max(0, y - r); yy <= std::min(p.height() - 1, y + r); ++yy)
        for (int xx = std::max(0, x - r); xx <= std::min(p.width() - 1, x + r); ++xx, ++n) {
          QRgb c = p.pixel(xx, yy);
          sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c);
        }
      p.setPixel(x, y, qRgb(sum[0] / n, sum[1] / n, sum[2] / n));
    }
}

TEST(PictureFilters, BlurInPlace) {
  for (int r : {1, 2, 3, 9}) {
    QImage a = Random(7, 5, 11 + r), b = a.copy();
    Blur(a, r);
    NaiveBlur(b, r);
    EXPECT_EQ(a, b) << "radius " << r;
  }
  // In place: the second pixel's window already holds the blurred first.
  QImage p = Pixels(3, 1, {Grey(90), Grey(0), Grey(0)});
  Blur(p, 1);
  EXPECT_EQ(At(p, 0, 0), Grey(45));
  EXPECT_EQ(At(p, 1, 0), Grey(15));  // (45 + 0 + 0) / 3
  EXPECT_EQ(At(p, 2, 0), Grey(7));   // (15 + 0) / 2
  QImage same = Random(4, 4, 3), copy = same.copy();
  Blur(same, 0);
  EXPECT_EQ(same, copy);
}

TEST(PictureFilters, SharpenKeepsATraceOfTheOld) {
  auto centre = [](int a) {
    QImage p = Pixels(3, 3, {Grey(100), Grey(100), Grey(100), Grey(100), Grey(200), Grey(100), Grey(100), Grey(100), Grey(100)});
    Sharpen(p, a);
    EXPECT_EQ(At(p, 0, 0), Grey(100));  // the border stays
    return qRed(p.pixel(1, 1));
  };
  EXPECT_EQ(centre(255), 254);  // v = 600 clamped to 255: 255*255/256
  EXPECT_EQ(centre(0), 199);    // 200*255/256
}

TEST(PictureFilters, Rotations) {
  // 3x2 -> 2x3 clockwise: the top row becomes the right column.
  QImage r = RotateRight(Pixels(3, 2, {1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(r.size(), QSize(2, 3));
  EXPECT_EQ(r, Pixels(2, 3, {4, 1, 5, 2, 6, 3}));
  // Plane rotation by 0 degrees leaves odd and even widths unchanged.
  for (QSize s : {QSize(5, 3), QSize(4, 2), QSize(1, 1), QSize(3, 4)}) {
    QImage p = Random(s.width(), s.height(), 7);
    EXPECT_EQ(PlaneRotate(p, 0), p) << s.width() << "x" << s.height();
    EXPECT_EQ(Rotate(p, 0), p) << s.width() << "x" << s.height();
    EXPECT_EQ(PlaneRotate(p, 360), p) << s.width() << "x" << s.height();
  }
  // 90 degrees of an odd square: exactly the clockwise turn.
  QImage square = Pixels(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  QImage turned = Pixels(3, 3, {7, 4, 1, 8, 5, 2, 9, 6, 3});
  EXPECT_EQ(PlaneRotate(square, 90), turned);
  EXPECT_EQ(Rotate(square, 90), turned);
  // An even square keeps the integer centres: one column is left white.
  QImage even = PlaneRotate(Random(4, 4, 5), 90);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(At(even, 0, y), 0xFFFFFFu);
}

TEST(PictureFilters, TranslucentCopy) {
  struct Case {
    long double percent;
    int expected;
  } cases[] = {{0, 100}, {50, 150}, {100, 199}, {200, 199}, {0.2L, 100}};
  for (const Case& c : cases) {
    QImage target = Filled(2, 2, Grey(100));
    TranslucentCopy(target, Filled(5, 5, Grey(200)), 1, 0, c.percent);
    EXPECT_EQ(At(target, 0, 0), Grey(100)) << static_cast<double>(c.percent);
    EXPECT_EQ(At(target, 1, 1), Grey(c.expected)) << static_cast<double>(c.percent);
  }
}

TEST(PictureFilters, StretchBitmap) {
  QImage p = Random(5, 4, 9);
  EXPECT_EQ(StretchBitmap(p, 5, 4), p);
  QImage flat = StretchBitmap(Filled(3, 2, qRgb(10, 200, 30)), 7, 1);
  ASSERT_EQ(flat.size(), QSize(7, 1));
  for (int x = 0; x < 7; ++x) EXPECT_EQ(At(flat, x, 0), qRgb(10, 200, 30) & 0xFFFFFFu);
  EXPECT_EQ(At(StretchBitmap(Pixels(2, 1, {Grey(0), Grey(255)}), 1, 1), 0, 0), Grey(128));
  QImage up = StretchBitmap(Pixels(2, 1, {Grey(0), Grey(255)}), 4, 1);
  EXPECT_EQ(At(up, 0, 0), Grey(0));
  EXPECT_EQ(At(up, 2, 0), Grey(255));
}

// What a picture of twelve colours holds once written at a depth: its own
// colours where they fit a palette, else the reduced ones.
QImage Kept(const QImage& p, int depth) {
  if (depth == 1 || depth == 16) return ReduceToDepth(p, depth);
  return p;
}

TEST(PictureFiles, EveryFormatKeepsTheDepth) {
  const QImage p = Random(4, 3, 21);  // twelve colours
  for (const char* ext : {".bmp", ".png", ".ico"}) {
    for (int depth : {1, 4, 8, 16, 24, 32}) {
      std::string file = EncodePicture(Picture{p, depth}, ext, 100);
      Picture back = DecodePictureFile(file, ext);
      const bool icon16 = depth == 16 && std::string(ext) == ".ico";  // written with 24 bits
      EXPECT_EQ(back.depth, icon16 ? 24 : depth) << ext << " " << depth;
      EXPECT_EQ(back.image, Kept(p, depth)) << ext << " " << depth;
    }
  }
  EXPECT_THROW(DecodePictureFile("BMnot a bitmap", ".bmp"), std::runtime_error);
  EXPECT_THROW(DecodePictureFile("", ".gif"), UnsupportedPictureFormat);
}

TEST(PictureFiles, PalettesOfSavedPictures) {
  // Black and white, and colours of the sixteen: the standard tables.
  QImage mono = Pixels(2, 1, {qRgb(255, 255, 255), qRgb(0, 0, 0)});
  EXPECT_EQ(ToPaletted(mono, 1).palette, PaletteOf(QImage(), 1));
  QImage sixteen = Pixels(2, 1, {qRgb(128, 0, 0), qRgb(0, 255, 255)});
  EXPECT_EQ(ToPaletted(sixteen, 4).palette, PaletteOf(QImage(), 4));
  // Other colours that fit are kept as they first appear.
  QImage own = Pixels(3, 1, {qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(1, 2, 3)});
  EXPECT_EQ(ToPaletted(own, 1).palette, (QVector<QRgb>{qRgb(1, 2, 3), qRgb(200, 100, 50)}));
  EXPECT_EQ(ToPaletted(own, 1).pixels, own);
  // Seventeen colours for 4 bits: reduced to the sixteen.
  std::vector<QRgb> many;
  for (int i = 0; i < 17; ++i) many.push_back(qRgb(i * 15, 7, 7));
  PalettedPicture reduced = ToPaletted(Pixels(17, 1, many), 4);
  EXPECT_EQ(reduced.palette, PaletteOf(QImage(), 4));
  EXPECT_EQ(reduced.pixels, ReduceToDepth(Pixels(17, 1, many), 4));
}

TEST(PictureFiles, HeadersOfWrittenFiles) {
  // An icon of 256 x 2 (0 in the directory) from a picture 512 wide.
  std::string ico = EncodeIco(Random(512, 4, 5), 4);
  EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\1\0", 6));
  EXPECT_EQ(static_cast<uint8_t>(ico[6]), 0);
  EXPECT_EQ(static_cast<uint8_t>(ico[7]), 2);
  EXPECT_EQ(static_cast<uint8_t>(ico[8]), 16);  // colours
  EXPECT_EQ(static_cast<uint8_t>(ico[22 + 4]) | static_cast<uint8_t>(ico[22 + 5]) << 8, 256);
  EXPECT_EQ(static_cast<uint8_t>(ico[22 + 8]), 4);  // twice the height: colours, then the mask
  // 40 + 16 x 4 + colour rows of 128 bytes + mask rows of 32 bytes.
  EXPECT_EQ(ico.size(), 22u + 40 + 64 + 2 * 128 + 2 * 32);
  Picture back = DecodePictureFile(ico, ".ico");
  EXPECT_EQ(back.image.size(), QSize(256, 2));
  EXPECT_EQ(back.depth, 4);
  // PNG: bit depth and colour type in the header, sBIT for 16 bits.
  struct Case {
    int depth, bitDepth, colourType;
  } cases[] = {{1, 1, 3}, {4, 4, 3}, {8, 8, 3}, {16, 8, 2}, {24, 8, 2}, {32, 8, 6}};
  for (const Case& c : cases) {
    std::string png = EncodePng(Random(3, 3, 1), c.depth);
    EXPECT_EQ(static_cast<uint8_t>(png[24]), c.bitDepth) << c.depth;
    EXPECT_EQ(static_cast<uint8_t>(png[25]), c.colourType) << c.depth;
    EXPECT_EQ(png.find("sBIT") != std::string::npos, c.depth == 16) << c.depth;
  }
}

}  // namespace
}  // namespace miro
