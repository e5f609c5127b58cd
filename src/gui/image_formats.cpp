/*
 * Converts MAG files, executable icons and Susie plug-in pictures into QImages, and writes QImages
 * back as MAG. Reading a MAG stores its header fields, comment and palette as hex text entries on
 * the image. WriteMag reads those entries back to restore the fields and to try the original
 * palette first. The plug-in host is created once, on first use, and is never destroyed.
 * DecodeOwnFormat chooses among MAG, icon and plug-in decoding by extension and returns nothing
 * for formats left to Qt.
 */
#include "gui/image_formats.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>

#include "core/sjis.h"
#include "image/icons.h"
#include "image/mag.h"
#include "image/spi_host.h"
#include "system/packed.h"

namespace miro::imagefmt {
namespace {

// Keys of the image text that carry a MAG file's own bytes.
const QString kMagFields = QStringLiteral("MAG.fields");
const QString kMagComment = QStringLiteral("MAG.comment");
const QString kMagPalette = QStringLiteral("MAG.palette");

// QByteArray::toHex gives lower-case digits; fromHex skips characters that are not hex, so an
// absent text entry gives an empty vector.
QString Hex(const std::vector<uint8_t>& bytes) {
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex());
}
std::vector<uint8_t> Unhex(const QString& text) {
  QByteArray bytes = QByteArray::fromHex(text.toLatin1());
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Field layout: the file header bytes, then machine code, machine flag, screen mode, x1 low and
// high byte, y1 low and high byte. The palette is stored as 3 bytes per entry, red first.
void KeepMagFields(const image::MagPicture& p, QImage& image) {
  std::vector<uint8_t> fields(p.fileHeader.begin(), p.fileHeader.end());
  fields.insert(fields.end(), {p.machineCode, p.machineFlag, p.screenMode, uint8_t(p.x1), uint8_t(p.x1 >> 8),
                               uint8_t(p.y1), uint8_t(p.y1 >> 8)});
  image.setText(kMagFields, Hex(fields));
  image.setText(kMagComment, Hex(std::vector<uint8_t>(p.comment.begin(), p.comment.end())));
  std::vector<uint8_t> palette;
  for (uint32_t c : p.palette) palette.insert(palette.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  image.setText(kMagPalette, Hex(palette));
}

void RestoreMagFields(const QImage& image, image::MagPicture& p) {
  std::vector<uint8_t> fields = Unhex(image.text(kMagFields));
  // Any other length, such as a missing or edited entry, leaves those fields at their defaults;
  // the comment is always assigned, empty when absent.
  if (fields.size() == p.fileHeader.size() + 7) {
    std::copy_n(fields.begin(), p.fileHeader.size(), p.fileHeader.begin());
    const uint8_t* f = fields.data() + p.fileHeader.size();
    p.machineCode = f[0];
    p.machineFlag = f[1];
    p.screenMode = f[2];
    p.x1 = uint16_t(f[3] | f[4] << 8);
    p.y1 = uint16_t(f[5] | f[6] << 8);
  }
  std::vector<uint8_t> comment = Unhex(image.text(kMagComment));
  p.comment.assign(comment.begin(), comment.end());
}

std::vector<uint32_t> KeptPalette(const QImage& image) {
  std::vector<uint8_t> bytes = Unhex(image.text(kMagPalette));
  std::vector<uint32_t> palette;
  // Bytes are grouped in threes and a trailing one or two are ignored, so 48 bytes give 16
  // colours.
  for (size_t i = 0; i + 2 < bytes.size(); i += 3) palette.push_back(uint32_t(bytes[i]) << 16 | bytes[i + 1] << 8 | bytes[i + 2]);
  return palette;
}

// Maps every pixel to the first palette entry of its colour; false when a
// colour is missing and the palette (grown from the picture when it may
// grow) would need more than limit entries.
bool MapToPalette(const QImage& rgb, std::vector<uint32_t>& palette, bool grow, size_t limit,
                  std::vector<uint8_t>& pixels) {
  std::unordered_map<uint32_t, uint8_t> index;
  // Filled from the back, so for a colour listed twice the lower index overwrites the higher one
  // and wins; alpha is masked off on both sides.
  for (size_t i = palette.size(); i-- > 0;) index[palette[i] & 0xFFFFFF] = uint8_t(i);
  pixels.resize(size_t(rgb.width()) * rgb.height());
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      uint32_t c = line[x] & 0xFFFFFF;
      auto found = index.find(c);
      if (found == index.end()) {
        // On failure pixels is left partly filled; the caller retries with a fresh palette.
        if (!grow || palette.size() >= limit) return false;
        found = index.emplace(c, uint8_t(palette.size())).first;
        palette.push_back(c);
      }
      pixels[size_t(y) * rgb.width() + x] = found->second;
    }
  }
  return true;
}

// The 16 colours of a 4-bit Windows picture.
QList<QRgb> WindowsColours16() {
  static const QRgb colours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                   0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  QList<QRgb> table;
  for (QRgb c : colours) table.push_back(0xFF000000u | c);
  return table;
}

QImage FromPixels(const image::Pixels& px, QImage::Format format) {
  QImage image(px.width, px.height, format);
  for (int y = 0; y < px.height; ++y)
    std::copy_n(px.argb.begin() + size_t(y) * px.width, px.width, reinterpret_cast<QRgb*>(image.scanLine(y)));
  return image;
}

// Loaded once and kept to the end of the process: a plug-in's library is
// never unloaded under code that may still run in it at exit.
image::SpiHost& Plugins() {
  // Held by a raw pointer that is never deleted, which keeps every plug-in library loaded until
  // the process exits.
  static image::SpiHost* host = [] {
    auto* h = new image::SpiHost;
    // A non-empty MIROSOKA_SPI_DIR replaces the travelling folders entirely rather than adding to
    // them.
    if (const char* dir = std::getenv("MIROSOKA_SPI_DIR"); dir && *dir) h->LoadFolder(dir);
    else
      for (const std::string& folder : packed::TravellingFolders()) h->LoadFolder(folder);
    return h;
  }();
  return *host;
}

}  // namespace

Loaded ReadMag(std::span<const uint8_t> file) {
  image::MagPicture p = image::ReadMag(file);
  QImage indexed(p.width, p.height, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (uint32_t c : p.palette) table.push_back(0xFF000000u | c);
  indexed.setColorTable(table);
  for (int y = 0; y < p.height; ++y)
    std::copy_n(p.pixels.begin() + size_t(y) * p.width, p.width, indexed.scanLine(y));
  QImage rgb = indexed.convertToFormat(QImage::Format_RGB32);
  // The fields are set on the converted image, because that is the one returned.
  KeepMagFields(p, rgb);
  return {rgb, p.colours256 ? 8 : 4};
}

std::vector<uint8_t> WriteMag(const QImage& source, int depth) {
  if (source.isNull()) throw image::MagError("MAG invaild operation:not have DIB");
  image::MagPicture p;
  RestoreMagFields(source, p);
  p.width = source.width();
  p.height = source.height();
  QImage rgb = source.convertToFormat(QImage::Format_RGB32);
  // Depths 1 and 4 give a 16-colour MAG; every other depth gives 256.
  bool small = depth == 1 || depth == 4;
  size_t limit = small ? 16 : 256;
  std::vector<uint32_t> kept = KeptPalette(source);
  // First pass, without growth: succeeds only when every colour is already in the kept palette, so
  // a loaded picture saved unchanged keeps its original palette order.
  p.palette = kept.size() <= limit ? kept : std::vector<uint32_t>{};
  if (!MapToPalette(rgb, p.palette, false, limit, p.pixels)) {
    // Second pass builds the palette from scratch in order of first appearance, scanning rows top
    // to bottom.
    p.palette.clear();
    if (!MapToPalette(rgb, p.palette, true, limit, p.pixels)) {
      // Third pass quantises with threshold dithering, to the fixed Windows 16 colours or to a
      // palette Qt picks. Every colour then comes from that table, so the final mapping needs no
      // growth.
      QImage indexed = small ? rgb.convertToFormat(QImage::Format_Indexed8, WindowsColours16(), Qt::ThresholdDither)
                             : rgb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
      p.palette.clear();
      for (QRgb c : indexed.colorTable()) p.palette.push_back(c & 0xFFFFFF);
      MapToPalette(indexed.convertToFormat(QImage::Format_RGB32), p.palette, false, limit, p.pixels);
    }
  }
  p.colours256 = !small;
  return image::WriteMag(p);
}

bool PluginsCanLoad(const std::string& fileName) { return Plugins().CanLoad(fileName); }

// out is written only when a plug-in decoded the picture; the depth comes from the plug-in.
PluginResult LoadWithPlugins(std::span<const uint8_t> file, Loaded* out, std::string* error) {
  image::Pixels px;
  switch (Plugins().LoadPicture(file, &px, error)) {
    case image::SpiHost::Result::kNotAccepted: return PluginResult::kNotAccepted;
    case image::SpiHost::Result::kFailed: return PluginResult::kFailed;
    case image::SpiHost::Result::kDecoded: break;
  }
  *out = {FromPixels(px, QImage::Format_RGB32), px.depth};
  return PluginResult::kDecoded;
}

// Extensions are compared exactly, so they must be given in lower case with their dot. The dummy
// name "x" plus the extension asks whether any plug-in claims the format. Nothing returned means
// the format is not handled here, and a plug-in failure discards the plug-in's own error text.
std::optional<Loaded> DecodeOwnFormat(std::span<const uint8_t> file, const std::string& extension) {
  if (extension == ".mag") return ReadMag(file);
  if (extension == ".exe") {
    Loaded icon = ExtractIcon(file, 0);
    if (icon.image.isNull()) throw std::runtime_error(SJ("アイコンがありません。"));
    return icon;
  }
  if (!PluginsCanLoad("x" + extension)) return std::nullopt;
  Loaded loaded;
  std::string error;
  if (LoadWithPlugins(file, &loaded, &error) != PluginResult::kDecoded)
    throw std::runtime_error(SJ("Susie PlugInの読み込みエラー。"));
  return loaded;
}

std::string SupportedPatterns() {
  // Trailing separators are removed, so empty plug-in patterns leave "...;*.MAG".
  std::string patterns = "*.BMP;*.ICO;*.JPG;*.JPEG;*.PNG;*.MAG;" + Plugins().Patterns();
  while (!patterns.empty() && patterns.back() == ';') patterns.pop_back();
  return patterns;
}

// What lies behind an icon's transparent pixels: in a picture, white.
QImage OnWhite(const QImage& icon) {
  // Drawing over a white RGB32 canvas flattens the alpha, so partly transparent pixels blend with
  // white.
  if (icon.isNull()) return {};
  QImage flat(icon.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter(&flat).drawImage(0, 0, icon);
  return flat;
}

Loaded ExtractIcon(std::span<const uint8_t> file, int index) {
  std::vector<image::IconImage> group = image::IconGroup(file, index);
  const image::IconImage* icon = image::PickIcon(group);
  // No icon or an undecodable one gives an empty Loaded; PNG icons report depth 32, DIB icons the
  // depth their decoder gives.
  if (!icon) return {};
  if (image::IsPng(icon->data))
    return {OnWhite(QImage::fromData(icon->data.data(), int(icon->data.size()), "PNG")), 32};
  std::optional<image::Pixels> px = image::DecodeIconDib(icon->data, nullptr);
  if (!px) return {};
  return {OnWhite(FromPixels(*px, QImage::Format_ARGB32)), px->depth};
}

}  // namespace miro::imagefmt
