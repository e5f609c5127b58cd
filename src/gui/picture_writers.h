// The writers of bitmap, PNG and icon files, each keeping the picture's
// nominal depth (picture_files.h) as far as its format can:
//
//   depth   .bmp             .png                        .ico
//   1/4/8   palette          palette of 1, 4 or 8 bits   palette
//   16      5-5-5            RGB, sBIT 5-5-5             24 bits (*)
//   24      24 bits          RGB                         24 bits
//   32      32 bits          RGBA, opaque                32 bits, opaque
//
// A paletted depth keeps the picture's own colours when they fit (2, 16 or
// 256 of them), else the colours are reduced as "画像ビット数変更" reduces
// them. Readers give such a file back at the same depth. (*) Qt's icon
// reader, and the programs built on it, cannot read 16-bit icons: the
// colours are reduced to 5 bits a channel, the file has 24.
#pragma once
#include <QImage>
#include <QVector>
#include <string>

namespace miro {

// A picture ready for a palette of 1 << depth entries: the palette (its own
// colours, or the standard table when every colour is from it) and the
// pixels, which hold palette colours only.
struct PalettedPicture {
  QVector<QRgb> palette;
  QImage pixels;  // Format_RGB32
};
PalettedPicture ToPaletted(const QImage& rgb, int depth);

std::string EncodeBmp(const QImage& image, int depth);
// Throws std::runtime_error with libpng's reason.
std::string EncodePng(const QImage& image, int depth);
// One image in the icon's bitmap form (colours, then an AND mask that
// leaves every pixel opaque); a picture larger than 256 x 256 shrinks to
// fit (StretchBitmap), keeping its proportions.
std::string EncodeIco(const QImage& image, int depth);

}  // namespace miro
