// The picture filters of the image commands, on pictures of 32 bits per
// pixel (QImage::Format_RGB32: blue, green, red and one unused byte in
// memory order, the layout of a device-independent bitmap). Every formula
// is integer arithmetic on the colour bytes; where a value is rounded, it
// is rounded to the nearest integer with halves to even. None of these
// needs a display or an interpreter.
#pragma once
#include <QColor>
#include <QImage>
#include <QRect>

namespace miro::filters {

// Any picture as Format_RGB32 (a null picture stays null).
QImage AsRgb32(const QImage& picture);

void FlipVertical(QImage& p);    // rows reversed
void FlipHorizontal(QImage& p);  // pixels of each row reversed
QImage RotateRight(const QImage& p);  // 90 degrees clockwise
void Negative(QImage& p);  // v -> 255 - v
// Y := (30 red + 59 green + 11 blue) / 100, rounded; every channel := Y.
void Greyscale(QImage& p);
void Solarise(QImage& p);  // v > 127 -> 255 - v
// v + n clamped, for n in -255..255 other than 0; otherwise nothing.
void Brightness(QImage& p, long long n);
// ((v / 255) ^ (g / 2.2)) x 255 rounded, for 0.75 <= g <= 3 other than 2.2.
void Gamma(QImage& p, long double g);
// Toning by the colour: per channel c, entry i < 128 is i c / 128, entry
// 128 + i is 255 i / 128 + (127 - i) c / 128; the level is (b + g + r) / 3.
void Sepia(QImage& p, QColor tone);
// Sum of the 3x3 window minus 9 x centre, clamped; the border black.
void EdgeDetect(QImage& p);
// The box blur of radius r, in place (pixels above and to the left are
// already blurred when a window takes them in); radius 0 changes nothing.
void Blur(QImage& p, int radius);
// In place on the inner pixels: v := (11 centre - window sum) / 2 clamped,
// channel := v a / 256 + old (255 - a) / 256. a is 0..255.
void Sharpen(QImage& p, int strength);
// Rotation by whole degrees, inverse-mapped with rounding, onto a picture
// of the source's size (what lies beyond is cut off); uncovered pixels
// white. Positive angles turn clockwise on the screen.
QImage PlaneRotate(const QImage& p, long long degrees);
// Rotation by whole degrees, forward-mapped with cosine and sine in fixed
// point (x 1024); pixels no source pixel reaches stay white.
QImage Rotate(const QImage& p, long long degrees);
// Blends source onto target at (x, y) with alpha a := percent / 100 x 256
// (a >= 256 counts 255): target := (a source + (256 - a) target) / 256,
// clipped to the target. Nothing happens for a = 0.
void TranslucentCopy(QImage& target, const QImage& source, int x, int y, long double percent);

// High-quality resizing: width first, then height; enlarging by cubic
// Lagrange interpolation over four samples, shrinking by averaging the
// covered samples (partial ones by their covered fraction). A dimension
// that does not change is not touched; the result is RGB32.
QImage StretchBitmap(const QImage& p, int width, int height);

// The colours a picture of the given depth can hold: 1 bit black and
// white, 4 bits the sixteen standard colours, 8 bits the picture's own
// colours when there are at most 256 (else the nearest of a 6x6x6 cube),
// 16 bits five bits per channel; 24 and 32 bits unchanged. The result is
// RGB32 with the reduced colours.
QImage ReduceToDepth(const QImage& p, int bits);
// The distinct colours of a picture (alpha set) in the order they first
// appear, stopping once there are more than limit.
QVector<QRgb> DistinctColours(const QImage& p, int limit);
// The palette of a picture reduced to 1, 4 or 8 bits (its distinct
// colours, at most 1 << bits; the standard tables when it has more).
QVector<QRgb> PaletteOf(const QImage& reduced, int bits);

}  // namespace miro::filters
