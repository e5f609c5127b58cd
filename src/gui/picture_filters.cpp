/*
 * Applies pixel filters, rotations, resampling and colour-depth reduction to pictures of 32 bits
 * per pixel. Nearly every entry point first brings its picture to Format_RGB32 through AsRgb32 or
 * Ensure32, then walks scanlines as QRgb arrays via Row. Byte-for-byte mappings build a 256-entry
 * table and hand it to MapBytes. Mappings per colour go through MapPixels, which caches each
 * distinct input colour. ReduceToDepth, DistinctColours and PaletteOf work in step, so the palette
 * reported for a reduced picture covers the colours the reduction produced.
 */
#include "gui/picture_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace miro::filters {
namespace {

// Both rotations convert degrees to radians with this long double value before cosine and sine are
// taken.
constexpr long double kPi = std::numbers::pi_v<long double>;

// Saturates a wide intermediate into a channel byte: 270 becomes 255 and -12 becomes 0.
int Clamp255(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, 255)); }

// Halves to even, as the default rounding mode of the FPU does.
long long RoundEven(long double v) { return static_cast<long long>(std::nearbyintl(v)); }

// The scanline seen as QRgb words, which only lines up with pixels once the picture is 32 bits per
// pixel; callers convert first.
QRgb* Row(QImage& p, int y) { return reinterpret_cast<QRgb*>(p.scanLine(y)); }
const QRgb* Row(const QImage& p, int y) { return reinterpret_cast<const QRgb*>(p.constScanLine(y)); }

// Applies a byte table to every colour byte.
void MapBytes(QImage& p, const uint8_t (&table)[256]) {
  // The colour is written back with qRgb, so the fourth byte becomes 0xFF whatever it held before.
  for (int y = 0; y < p.height(); ++y) {
    QRgb* row = Row(p, y);
    for (int x = 0; x < p.width(); ++x)
      row[x] = qRgb(table[qRed(row[x])], table[qGreen(row[x])], table[qBlue(row[x])]);
  }
}

// Converts only when needed, so a picture already in RGB32 is edited in its own buffer.
void Ensure32(QImage& p) {
  if (p.format() != QImage::Format_RGB32) p = AsRgb32(p);
}

// Channel access by index: 0 blue, 1 green, 2 red (memory order).
int Channel(QRgb c, int k) { return static_cast<int>((c >> (8 * k)) & 0xFF); }
// Inverse of Channel: v[0] is blue and v[2] is red, but qRgb takes red first.
QRgb FromChannels(const int (&v)[3]) { return qRgb(v[2], v[1], v[0]); }

}  // namespace

QImage AsRgb32(const QImage& picture) {
  if (picture.isNull() || picture.format() == QImage::Format_RGB32) return picture;
  // Routing alpha pictures through non-premultiplied ARGB32 and then setting the top byte keeps
  // each pixel's colour bytes as stored and marks every pixel opaque.
  if (picture.hasAlphaChannel()) {
    // The colour bytes as stored, without blending the alpha into them.
    QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QImage out(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
      const QRgb* src = Row(argb, y);
      QRgb* dst = Row(out, y);
      for (int x = 0; x < argb.width(); ++x) dst[x] = src[x] | 0xFF000000u;
    }
    return out;
  }
  return picture.convertToFormat(QImage::Format_RGB32);
}

void FlipVertical(QImage& p) {
  Ensure32(p);
  // Swaps row y with row z while walking inward from both ends; with an odd height the middle row
  // is left alone once y meets z.
  for (int y = 0, z = p.height() - 1; y < z; ++y, --z) std::swap_ranges(Row(p, y), Row(p, y) + p.width(), Row(p, z));
}

void FlipHorizontal(QImage& p) {
  Ensure32(p);
  for (int y = 0; y < p.height(); ++y) std::reverse(Row(p, y), Row(p, y) + p.width());
}

QImage RotateRight(const QImage& source) {
  const QImage p = AsRgb32(source);
  QImage out(p.height(), p.width(), QImage::Format_RGB32);
  for (int y = 0; y < p.height(); ++y) {
    const QRgb* row = Row(p, y);
    // Source pixel (x, y) lands in output row x at column h - 1 - y. A 3-wide, 2-tall source sends
    // (0, 0) to (1, 0) of the 2-wide, 3-tall result, so the top row becomes the right column.
    for (int x = 0; x < p.width(); ++x) Row(out, x)[p.height() - 1 - y] = row[x];
  }
  return out;
}

void Negative(QImage& p) {
  Ensure32(p);
  uint8_t t[256];
  for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(255 - v);
  MapBytes(p, t);
}

void Greyscale(QImage& p) {
  Ensure32(p);
  for (int y = 0; y < p.height(); ++y) {
    QRgb* row = Row(p, y);
    for (int x = 0; x < p.width(); ++x) {
      // The weights sum to 100, so sum / 100 is the luma. Exact halves go to the even neighbour:
      // pure red gives 7650, q 76, rest 50 and stays 76, while 7750 gives q 77, rest 50 and rises
      // to 78.
      int sum = 30 * qRed(row[x]) + 59 * qGreen(row[x]) + 11 * qBlue(row[x]);
      int q = sum / 100, rest = sum % 100;
      if (rest > 50 || (rest == 50 && q % 2 == 1)) ++q;
      q = std::min(q, 255);
      row[x] = qRgb(q, q, q);
    }
  }
}

void Solarise(QImage& p) {
  Ensure32(p);
  uint8_t t[256];
  // Values up to 127 stay and larger ones are mirrored (200 becomes 55), so no result exceeds 127.
  for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(v <= 127 ? v : 255 - v);
  MapBytes(p, t);
}

void Brightness(QImage& p, long long n) {
  // Out-of-range amounts are ignored rather than clamped, and zero returns before any format
  // conversion, leaving the picture untouched.
  if (n == 0 || n < -255 || n > 255) return;
  Ensure32(p);
  uint8_t t[256];
  // With n = 40, 230 maps to 255 and 10 to 50; with n = -40, 30 maps to 0.
  for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(Clamp255(v + n));
  MapBytes(p, t);
}

void Gamma(QImage& p, long double g) {
  // The negated range test also rejects NaN. 2.2 is skipped because the exponent g / 2.2 would be
  // 1, the identity.
  if (!(g >= 0.75L && g <= 3.0L) || g == 2.2L) return;
  Ensure32(p);
  uint8_t t[256];
  for (int v = 0; v < 256; ++v)
    t[v] = static_cast<uint8_t>(Clamp255(RoundEven(std::pow(v / 255.0L, g / 2.2L) * 255.0L)));
  MapBytes(p, t);
}

void Sepia(QImage& p, QColor tone) {
  Ensure32(p);
  // The tone is stored in Channel's index order (blue, green, red) so that table[k] belongs to
  // channel k.
  const int c[3] = {tone.blue(), tone.green(), tone.red()};
  uint8_t table[3][256];
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 128; ++i) {
      // The lower half ramps from 0 toward the tone and the upper half from the tone toward white.
      // With a red tone of 200, entry 64 is 64 x 200 / 128 = 100, entry 128 is 127 x 200 / 128 =
      // 198 and entry 255 is 127 x 255 / 128 = 253.
      table[k][i] = static_cast<uint8_t>(Clamp255(i * c[k] / 128));
      table[k][128 + i] = static_cast<uint8_t>(Clamp255(i * 255 / 128 + (127 - i) * c[k] / 128));
    }
  for (int y = 0; y < p.height(); ++y) {
    QRgb* row = Row(p, y);
    for (int x = 0; x < p.width(); ++x) {
      // An integer mean of the three channels is in 0..255, so it always indexes inside the
      // tables.
      int level = (qBlue(row[x]) + qGreen(row[x]) + qRed(row[x])) / 3;
      row[x] = qRgb(table[2][level], table[1][level], table[0][level]);
    }
  }
}

void EdgeDetect(QImage& p) {
  Ensure32(p);
  // The windows read from this untouched copy, so values already written into p never feed into a
  // neighbour's window.
  const QImage source = p.copy();
  int w = p.width(), h = p.height();
  for (int y = 0; y < h; ++y) {
    QRgb* out = Row(p, y);
    for (int x = 0; x < w; ++x) {
      // The outermost ring has no full 3x3 window and is set to black; a picture narrower or
      // shorter than 3 comes out all black.
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        out[x] = qRgb(0, 0, 0);
        continue;
      }
      int v[3];
      for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += Channel(Row(source, y + dy)[x + dx], k);
        // The window sum includes the centre, so this is the eight neighbours minus eight times
        // the centre. It is positive only where the centre is darker than its neighbours' mean;
        // flat areas and brighter centres clamp to 0.
        v[k] = Clamp255(sum - 9 * Channel(Row(source, y)[x], k));
      }
      out[x] = FromChannels(v);
    }
  }
}

// Column sums over the rows of the window, kept equal to the current
// (partly blurred) values, so that each pixel costs a constant amount.
void Blur(QImage& p, int radius) {
  // A non-positive radius returns before any format conversion.
  if (radius <= 0) return;
  Ensure32(p);
  const int w = p.width(), h = p.height(), r = radius;
  if (w == 0 || h == 0) return;
  // Per column and channel, the sum over the rows of the current vertical window, max(0, y - r) ..
  // min(h - 1, y + r).
  std::vector<long long> colSum(static_cast<size_t>(w) * 3, 0);
  auto addRow = [&](int y, int sign) {
    const QRgb* row = Row(p, y);
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) colSum[x * 3 + k] += sign * Channel(row[x], k);
  };
  // Primes the sums with rows 0..r, the vertical window of row 0.
  for (int y = 0; y <= std::min(h - 1, r); ++y) addRow(y, 1);
  for (int y = 0; y < h; ++y) {
    // Counts the rows actually inside the window after clipping at the top and bottom edges.
    const long long rows = std::min(h - 1, y + r) - std::max(0, y - r) + 1;
    QRgb* row = Row(p, y);
    long long win[3] = {0, 0, 0};
    // The window starts with columns 0..r-1; the loop adds column x + r before each pixel, giving
    // columns 0..r at x = 0.
    for (int x = 0; x < std::min(w, r); ++x)
      for (int k = 0; k < 3; ++k) win[k] += colSum[x * 3 + k];
    for (int x = 0; x < w; ++x) {
      if (x + r < w)
        for (int k = 0; k < 3; ++k) win[k] += colSum[(x + r) * 3 + k];
      if (x - r - 1 >= 0)
        for (int k = 0; k < 3; ++k) win[k] -= colSum[(x - r - 1) * 3 + k];
      // Number of pixels in the clipped box: w = 5, r = 2, x = 0 with 3 rows gives (2 - 0 + 1) x 3
      // = 9.
      const long long count = (std::min(w - 1, x + r) - std::max(0, x - r) + 1) * rows;
      int v[3];
      for (int k = 0; k < 3; ++k) {
        // The mean is truncated. The new value replaces the old one in both the column sum and the
        // running window, so every later window covering this pixel sees the blurred value.
        v[k] = static_cast<int>(win[k] / count);
        long long delta = v[k] - Channel(row[x], k);
        colSum[x * 3 + k] += delta;
        win[k] += delta;
      }
      row[x] = FromChannels(v);
    }
    // Drops the row leaving the window. That row holds blurred values by now, which is exactly
    // what its column sums recorded.
    if (y - r >= 0) addRow(y - r, -1);
    // Brings in the next row below, still unblurred.
    if (y + r + 1 < h) addRow(y + r + 1, 1);
  }
}

void Sharpen(QImage& p, int a) {
  Ensure32(p);
  a = std::clamp(a, 0, 255);
  // The loops skip the one-pixel border, so a picture under 3x3 changes only by format conversion.
  for (int y = 1; y + 1 < p.height(); ++y) {
    QRgb* row = Row(p, y);
    for (int x = 1; x + 1 < p.width(); ++x) {
      int v[3];
      for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += Channel(Row(p, y + dy)[x + dx], k);
        int centre = Channel(row[x], k);
        // For a flat area the window sum is 9c and (11c - 9c) / 2 = c, so only pixels that differ
        // from their neighbours are pushed away from them.
        int sharp = Clamp255((11 * centre - sum) / 2);
        // a weighs the sharpened value against the original, each term scaled by 1/256 and
        // truncated.
        v[k] = sharp * a / 256 + centre * (255 - a) / 256;
      }
      row[x] = FromChannels(v);
    }
  }
}

QImage PlaneRotate(const QImage& source, long long degrees) {
  const QImage p = AsRgb32(source);
  const int w = p.width(), h = p.height();
  QImage out(w, h, QImage::Format_RGB32);
  // Target pixels that no source pixel maps to keep this white.
  out.fill(Qt::white);
  if (w == 0 || h == 0) return out;
  const long double theta = static_cast<long double>(degrees) * kPi / 180.0L;
  const long double c = std::cos(theta), s = std::sin(theta);
  // Size of the rotated bounding box plus one: at 0 degrees, w = 4 and h = 3 give rw = 5 and rh =
  // 4.
  const long long rw = 1 + RoundEven(std::fabs(c * w) + std::fabs(s * h));
  const long long rh = 1 + RoundEven(std::fabs(s * w) + std::fabs(c * h));
  // The rotated picture has one pixel to spare each way; its centre is
  // that of the covered extent, so that 0 degrees maps every pixel onto
  // itself whether the width is even or odd.
  const long long cx = (rw - 1) / 2, cy = (rh - 1) / 2;
  // Continuing that example, cx = 2 and sx = 4 / 2 = 2, so target tx maps back to x = 2 + (tx - 2)
  // = tx. With w = 5, rw = 6, cx = 2 and sx = 2, which is again the identity.
  const long long sx = w / 2, sy = h / 2;
  // Only the part that lands on the source's own size is kept.
  for (int ty = 0; ty < std::min<long long>(h, rh); ++ty) {
    QRgb* row = Row(out, ty);
    for (int tx = 0; tx < std::min<long long>(w, rw); ++tx) {
      const long double dx = tx - cx, dy = ty - cy;
      // Inverse map: each target pixel is turned back by theta around the source centre and takes
      // the nearest source pixel, so the covered area has no holes.
      long long x = RoundEven(sx + c * dx + s * dy);
      long long y = RoundEven(sy - s * dx + c * dy);
      if (x >= 0 && y >= 0 && x < w && y < h) row[tx] = Row(p, static_cast<int>(y))[x];
    }
  }
  return out;
}

QImage Rotate(const QImage& source, long long degrees) {
  const QImage p = AsRgb32(source);
  const int w = p.width(), h = p.height();
  QImage out(w, h, QImage::Format_RGB32);
  out.fill(Qt::white);
  const long double theta = static_cast<long double>(degrees) * kPi / 180.0L;
  // Cosine and sine are scaled by 1024 and rounded; 90 degrees gives c = 0 and s = 1024, which
  // swaps the offsets from the centre and negates one.
  const long long c = RoundEven(std::cos(theta) * 1024.0L), s = RoundEven(std::sin(theta) * 1024.0L);
  const long long cx = w / 2, cy = h / 2;
  for (int y = 0; y < h; ++y) {
    const QRgb* row = Row(p, y);
    for (int x = 0; x < w; ++x) {
      // Forward map: each source pixel is pushed to a single target, and integer division
      // truncates toward zero. At angles off the multiples of 90, some targets receive no pixel
      // and stay white, while others are written twice and keep the pixel later in scan order.
      long long tx = cx + (c * (x - cx) - s * (y - cy)) / 1024;
      long long ty = cy + (s * (x - cx) + c * (y - cy)) / 1024;
      if (tx >= 0 && ty >= 0 && tx < w && ty < h) Row(out, static_cast<int>(ty))[tx] = row[x];
    }
  }
  return out;
}

void TranslucentCopy(QImage& target, const QImage& sourceImage, int left, int top, long double percent) {
  // Percent 50 gives 128. 100 or more reaches 256 and is held at 255, so the target keeps at least
  // 1/256 of its weight. Below about 0.39 percent the value is under 1 and nothing is drawn.
  long double scaled = percent / 100.0L * 256.0L;
  if (!(scaled >= 1.0L)) return;  // alpha 0 (or no number) changes nothing
  const int a = scaled >= 256.0L ? 255 : static_cast<int>(scaled);
  Ensure32(target);
  QImage source = AsRgb32(sourceImage);
  // The source is clipped to the target's right and bottom edges. If it starts beyond them, w or h
  // is not positive and the loops do nothing.
  const int w = std::min(source.width(), target.width() - left);
  const int h = std::min(source.height(), target.height() - top);
  for (int y = 0; y < h; ++y) {
    const QRgb* src = Row(source, y);
    QRgb* dst = Row(target, top + y) + left;
    for (int x = 0; x < w; ++x) {
      int v[3];
      // With a = 128, source 200 and target 100: (25600 + 12800) / 256 = 150.
      for (int k = 0; k < 3; ++k) v[k] = (a * Channel(src[x], k) + (256 - a) * Channel(dst[x], k)) / 256;
      dst[x] = FromChannels(v);
    }
  }
}

// ---- resampling ----

namespace {

// One line of `count` samples at a stride, per channel, into `outCount`
// samples.
void ResampleLine(const QRgb* in, int count, int inStride, QRgb* out, int outCount, int outStride) {
  // Reads are clamped to the line's ends, so near an edge the four-sample window repeats the first
  // or last sample.
  auto at = [&](long long i) { return in[std::clamp<long long>(i, 0, count - 1) * inStride]; };
  if (outCount > count) {
    // Cubic Lagrange over the samples p-1 .. p+2, t = 1 + fraction, with
    // weights in fixed point (12 bits).
    for (int i = 0; i < outCount; ++i) {
      // Output i maps to input position i x count / outCount in 16.16 fixed point. With count 2,
      // outCount 4 and i = 1, pos is 32768, so base is 0 and t is 1.5.
      const long long pos = (static_cast<long long>(i) * count << 16) / outCount;
      const long long base = pos >> 16;
      const long double t = 1.0L + static_cast<long double>(pos & 0xFFFF) / 65536.0L;
      // These are the Lagrange basis weights at nodes 0..3 for samples base - 1 .. base + 2; t =
      // 1.5 gives -0.0625, 0.5625, 0.5625 and -0.0625.
      const long double wf[4] = {-(t - 1) * (t - 2) * (t - 3) / 6, t * (t - 2) * (t - 3) / 2,
                                 -t * (t - 1) * (t - 3) / 2, t * (t - 1) * (t - 2) / 6};
      long long wi[4], total = 0;
      // The weights are rounded to 12 bits (-256, 2304, 2304, -256 in that example). Any rounding
      // surplus goes to the second weight, so the four sum to exactly 4096 and a flat line stays
      // flat.
      for (int k = 0; k < 4; ++k) total += wi[k] = RoundEven(wf[k] * 4096.0L);
      wi[1] += 4096 - total;
      int v[3];
      for (int ch = 0; ch < 3; ++ch) {
        long long acc = 0;
        for (int k = 0; k < 4; ++k) acc += wi[k] * Channel(at(base - 1 + k), ch);
        // Adding 2048 rounds the 12-bit shift. The negative lobes can overshoot 0..255, hence the
        // clamp.
        v[ch] = Clamp255((acc + 2048) >> 12);
      }
      out[static_cast<size_t>(i) * outStride] = FromChannels(v);
    }
    return;
  }
  // Averaging with 18 fraction bits: each output sample covers
  // [j count / outCount, (j + 1) count / outCount) of the input.
  for (int j = 0; j < outCount; ++j) {
    // With count 5, outCount 2 and j = 0, start is 0 and end is 2.5 x 2^18, so samples 0 and 1
    // count in full and sample 2 counts by half.
    const long long start = (static_cast<long long>(j) * count << 18) / outCount;
    const long long end = (static_cast<long long>(j + 1) * count << 18) / outCount;
    const long long span = std::max<long long>(1, end - start);
    long long acc[3] = {0, 0, 0};
    for (long long k = start >> 18; k <= (end - 1) >> 18 && k < count; ++k) {
      const long long covered = std::min(end, (k + 1) << 18) - std::max(start, k << 18);
      for (int ch = 0; ch < 3; ++ch) acc[ch] += covered * Channel(in[k * inStride], ch);
    }
    int v[3];
    // Weighted mean, rounded half up by adding span / 2.
    for (int ch = 0; ch < 3; ++ch) v[ch] = Clamp255((acc[ch] + span / 2) / span);
    out[static_cast<size_t>(j) * outStride] = FromChannels(v);
  }
}

}  // namespace

QImage StretchBitmap(const QImage& source, int width, int height) {
  QImage p = AsRgb32(source);
  // A null source or a non-positive size yields a white picture of the non-negative size, possibly
  // 0 by 0.
  if (p.isNull() || width <= 0 || height <= 0) {
    QImage empty(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    empty.fill(Qt::white);
    return empty;
  }
  if (width != p.width()) {
    QImage wide(width, p.height(), QImage::Format_RGB32);
    for (int y = 0; y < p.height(); ++y) ResampleLine(Row(p, y), p.width(), 1, Row(wide, y), width, 1);
    p = std::move(wide);
  }
  if (height != p.height()) {
    QImage tall(p.width(), height, QImage::Format_RGB32);
    // Strides are in pixels, so stepping down a column moves one scanline, bytesPerLine / 4 QRgb
    // words.
    const int inStride = p.bytesPerLine() / 4, outStride = tall.bytesPerLine() / 4;
    for (int x = 0; x < p.width(); ++x)
      ResampleLine(Row(p, 0) + x, p.height(), inStride, Row(tall, 0) + x, height, outStride);
    p = std::move(tall);
  }
  return p;
}

// ---- colour depth ----

namespace {

const QVector<QRgb>& StandardSixteen() {
  static const QVector<QRgb> table = {
      qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
      qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
      qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
      qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  return table;
}

QRgb Nearest(QRgb c, const QVector<QRgb>& table) {
  QRgb best = table.front();
  long long bestDistance = -1;
  for (QRgb t : table) {
    long long dr = qRed(c) - qRed(t), dg = qGreen(c) - qGreen(t), db = qBlue(c) - qBlue(t);
    long long d = dr * dr + dg * dg + db * db;
    // Strict < keeps the earliest entry on a tie. Grey 64 is 12288 away from black and from grey
    // 128, and black wins because it comes first.
    if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = t;
  }
  return best;
}

template <typename F>
void MapPixels(QImage& p, F f) {
  // f runs once per distinct input word, and the key includes the fourth byte as read.
  std::unordered_map<QRgb, QRgb> cache;
  for (int y = 0; y < p.height(); ++y) {
    QRgb* row = Row(p, y);
    for (int x = 0; x < p.width(); ++x) {
      auto [it, fresh] = cache.try_emplace(row[x], 0);
      if (fresh) it->second = f(row[x]) | 0xFF000000u;
      row[x] = it->second;
    }
  }
}

}  // namespace

QVector<QRgb> DistinctColours(const QImage& p, int limit) {
  QVector<QRgb> colours;
  std::unordered_map<QRgb, int> seen;
  for (int y = 0; y < p.height(); ++y) {
    const QRgb* row = Row(p, y);
    for (int x = 0; x < p.width(); ++x) {
      // The fourth byte is forced to 0xFF, so pixels that differ only there count as one colour.
      QRgb c = row[x] | 0xFF000000u;
      if (seen.emplace(c, 0).second) {
        colours.push_back(c);
        // Stops as soon as limit + 1 colours are found; callers test size() > limit to learn that
        // there are too many.
        if (colours.size() > limit) return colours;
      }
    }
  }
  return colours;
}

QImage ReduceToDepth(const QImage& source, int bits) {
  QImage p = AsRgb32(source);
  switch (bits) {
    case 1: {
      static const QVector<QRgb> mono = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
      MapPixels(p, [](QRgb c) { return Nearest(c, mono); });
      break;
    }
    case 4: MapPixels(p, [](QRgb c) { return Nearest(c, StandardSixteen()); }); break;
    case 8:
      // A picture with at most 256 colours is left as it is.
      if (DistinctColours(p, 256).size() > 256)
        MapPixels(p, [](QRgb c) {
          // Takes the nearest of 0, 51, ..., 255 per channel: 25 goes to 0, 26 to 51 and 255 stays
          // 255.
          auto level = [](int v) { return (v + 25) / 51 * 51; };
          return qRgb(level(qRed(c)), level(qGreen(c)), level(qBlue(c)));
        });
      break;
    // Clearing the low three bits leaves five bits per channel, so 255 becomes 248.
    case 16: MapPixels(p, [](QRgb c) { return qRgb(qRed(c) & 0xF8, qGreen(c) & 0xF8, qBlue(c) & 0xF8); }); break;
    // Any other depth, such as 24 or 32, returns the RGB32 copy unchanged.
    default: break;
  }
  return p;
}

QVector<QRgb> PaletteOf(const QImage& reduced, int bits) {
  if (bits == 1) return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
  if (bits == 4) return StandardSixteen();
  // At 8 bits the palette is the reduced picture's own colours, in order of first appearance.
  QVector<QRgb> colours = DistinctColours(AsRgb32(reduced), 256);
  if (colours.size() > 256) {
    colours.clear();
    // A 216-entry cube with the same levels as the 8-bit reduction, red varying slowest.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) colours.push_back(qRgb(r * 51, g * 51, b * 51));
  }
  return colours;
}

}  // namespace miro::filters
