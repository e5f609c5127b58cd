// The image plug-in that travels with the runtime ("miro_qtimage.spi"): GIF,
// PBM/PGM/PPM and XPM, and TIFF, WebP and TGA where Qt's extra image formats
// are installed, read through QImageReader. Paletted pictures come back with
// their palette (8 bits per pixel, 1 for black and white); others as 24-bit
// pictures, transparent pixels laid on white.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cstring>
#include <string>
#include <vector>

#include "image/spi_plugin.h"

// C linkage and default visibility let the host find the functions by their plain names.
#define MIRO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Format {
  const char* qtName;     // as QImageReader knows it
  const char* patterns;   // what the plug-in offers
  const char* description;
  // Tests the first bytes of a file; GetPicture passes its copy padded with zeros to 2048 bytes.
  bool (*looksLike)(const uint8_t* head);
};

bool Gif(const uint8_t* h) { return std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0; }
bool Pnm(const uint8_t* h, char kind1, char kind2) {
  // The third byte must be whitespace or "#"; the trailing h[2] test rules out the NUL that strchr
  // also matches, so "P5" followed by zero padding fails.
  return h[0] == 'P' && (h[1] == kind1 || h[1] == kind2) && std::strchr(" \t\r\n#", h[2]) && h[2];
}
bool Pbm(const uint8_t* h) { return Pnm(h, '1', '4'); }
bool Pgm(const uint8_t* h) { return Pnm(h, '2', '5'); }
bool Ppm(const uint8_t* h) { return Pnm(h, '3', '6'); }
// Leading whitespace is skipped without a bound, so the buffer must hold some other byte before
// its end.
bool Xpm(const uint8_t* h) {
  const char* p = reinterpret_cast<const char*>(h);
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  return std::strncmp(p, "/* XPM */", 9) == 0;
}
bool Tiff(const uint8_t* h) { return std::memcmp(h, "II*\0", 4) == 0 || std::memcmp(h, "MM\0*", 4) == 0; }
bool Webp(const uint8_t* h) { return std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WEBP", 4) == 0; }
// TGA has no signature: a header whose fields all make sense.
bool Tga(const uint8_t* h) {
  int colourMapType = h[1], type = h[2], depth = h[16];
  // Width and height are little-endian 16-bit fields at offsets 12 and 14: bytes 0x20 0x03 give
  // 800.
  int width = h[12] | h[13] << 8, height = h[14] | h[15] << 8;
  // Types 1 to 3 are colour-mapped, true-colour and greyscale, 9 to 11 their run-length forms.
  bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
  return colourMapType <= 1 && knownType && knownDepth && width > 0 && height > 0;
}

// Recognise returns the first entry that matches, so order matters: TGA, with no signature, comes
// last so that the formats with one are tried first.
constexpr Format kFormats[] = {
    {"gif", "*.gif", "GIF", Gif},
    {"pbm", "*.pbm", "PBM", Pbm},
    {"pgm", "*.pgm", "PGM", Pgm},
    {"ppm", "*.ppm", "PPM", Ppm},
    {"xpm", "*.xpm", "XPM", Xpm},
    {"tiff", "*.tif;*.tiff", "TIFF", Tiff},
    {"webp", "*.webp", "WebP", Webp},
    {"tga", "*.tga", "TGA", Tga},
};

const std::vector<const Format*>& Available() {
  // Built once on first use, keeping in table order only the formats the installed Qt image
  // plugins can read.
  static const std::vector<const Format*> formats = [] {
    std::vector<const Format*> out;
    QList<QByteArray> known = QImageReader::supportedImageFormats();
    for (const Format& f : kFormats)
      if (known.contains(QByteArray(f.qtName))) out.push_back(&f);
    return out;
  }();
  return formats;
}

std::string InfoText(int n) {
  std::string text;
  // Number 2 joins the patterns with ";", as in "*.gif;*.pbm"; number 3 joins the descriptions
  // with "/" and adds " images", as in "GIF/PBM images".
  const char* separator = n == 2 ? ";" : "/";
  switch (n) {
    // Numbers 0 and 1 return fixed strings; any other number gives "", which GetPluginInfo reports
    // as 0.
    case 0: return "00IN";
    case 1: return "Mirosoka Qt image reader 1.0";
    case 2:
    case 3:
      for (const Format* f : Available()) text += (text.empty() ? "" : separator) + std::string(n == 2 ? f->patterns : f->description);
      return n == 3 ? text + " images" : text;
    default: return {};
  }
}

const Format* Recognise(const uint8_t* head) {
  for (const Format* f : Available())
    if (f->looksLike(head)) return f;
  return nullptr;
}

void* Block(const void* bytes, size_t size) {
  // A failed allocation gives null; a zero size still allocates but copies nothing.
  void* block = MiroSpiAlloc(size);
  if (block && size) std::memcpy(MiroSpiData(block), bytes, size);
  return block;
}

// The picture as a bottom-up DIB: 1 or 8 bits with their palette, or 24.
int32_t Hand(QImage image, void** info, void** bits) {
  int depth = 24;
  // Both 1-bit layouts become the most-significant-bit-first Format_Mono, the bit order of a 1-bit
  // DIB row.
  if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) {
    image = image.convertToFormat(QImage::Format_Mono);
    depth = 1;
  } else if (image.format() == QImage::Format_Indexed8) {
    depth = 8;
  } else {
    // Every other format is drawn over white into RGB888, so alpha is dropped and transparent
    // pixels come out white.
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, image);
    image = flat;
  }
  QList<QRgb> table = image.colorTable();
  MiroBitmapInfoHeader h{};
  h.size = sizeof h;
  h.width = image.width();
  h.height = image.height();
  h.planes = 1;
  h.bitCount = uint16_t(depth);
  // Only paletted pictures carry a colour table; for 24 bits coloursUsed is 0 and the header block
  // has no palette.
  h.coloursUsed = depth <= 8 ? uint32_t(table.size()) : 0;
  std::vector<uint8_t> head(sizeof h + size_t(h.coloursUsed) * 4);
  std::memcpy(head.data(), &h, sizeof h);
  for (qsizetype i = 0; i < table.size() && depth <= 8; ++i) {
    QRgb c = table[i];
    // Each palette entry is stored as blue, green, red and a zero byte.
    uint8_t quad[4] = {uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c)), 0};
    std::memcpy(head.data() + sizeof h + i * 4, quad, 4);
  }
  // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits take 30 bytes and a stride of
  // 32; at 1 bit they take 2 bytes and a stride of 4.
  size_t stride = (size_t(image.width()) * depth + 31) / 32 * 4;
  std::vector<uint8_t> rows(stride * image.height(), 0);
  // used is the pixel bytes per row; copied rows stop there and the padding stays zero.
  size_t used = (size_t(image.width()) * depth + 7) / 8;
  for (int y = 0; y < image.height(); ++y) {
    // Rows are written bottom-up: source row 0 lands in the last row of the block.
    uint8_t* dst = rows.data() + (image.height() - 1 - y) * stride;
    const uint8_t* src = image.constScanLine(y);
    if (depth != 24) {
      std::memcpy(dst, src, used);
      continue;
    }
    for (int x = 0; x < image.width(); ++x) {  // RGB888 to blue, green, red
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  *info = Block(head.data(), head.size());
  *bits = Block(rows.data(), rows.size());
  // Both blocks or neither: on failure the one that was made is freed and both outputs come back
  // null.
  if (!*info || !*bits) {
    if (*info) MiroSpiFree(*info);
    if (*bits) MiroSpiFree(*bits);
    *info = *bits = nullptr;
    return kMiroSpiNoMemory;
  }
  return kMiroSpiOk;
}

}  // namespace

MIRO_EXPORT int32_t GetPluginInfo(int32_t infoNo, char* buf, int32_t bufLen) {
  std::string text = InfoText(infoNo);
  // A null or empty buffer, or a number with no text, returns 0 and leaves buf unchanged.
  if (!buf || bufLen <= 0 || text.empty()) return 0;
  // The text is cut to bufLen - 1 bytes so the NUL fits, and the count returned leaves it out:
  // bufLen 5 with "GIF/PBM" gives "GIF/" and 4.
  size_t n = std::min(text.size(), size_t(bufLen - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = 0;
  return int32_t(n);
}

// Only the header bytes at data are tested and the name is ignored; data must cover every byte the
// tests read.
MIRO_EXPORT int32_t IsSupported(const char*, const void* data) {
  return data && Recognise(static_cast<const uint8_t*>(data)) ? 1 : 0;
}

MIRO_EXPORT int32_t GetPicture(const char* buf, int64_t len, uint32_t flag, void** info, void** bits,
                               MiroSpiProgress, int64_t) {
  if (!buf || !info || !bits) return kMiroSpiInternalError;
  *info = *bits = nullptr;
  QByteArray bytes;
  // When the low three bits are 1, buf holds len bytes of the file in memory; otherwise buf is a
  // UTF-8 path and a positive len is the offset reading starts at.
  if ((flag & 7) == 1) {
    if (len < 0) return kMiroSpiBrokenData;
    bytes = QByteArray(buf, qsizetype(len));
  } else {
    QFile file(QString::fromUtf8(buf));
    if (!file.open(QIODevice::ReadOnly) || (len > 0 && !file.seek(len))) return kMiroSpiFileReadError;
    bytes = file.readAll();
  }
  // The header goes into a zero-filled 2048-byte buffer, so a short file still gives the tests
  // defined bytes to read.
  std::vector<uint8_t> head(2048, 0);
  std::memcpy(head.data(), bytes.constData(), std::min<size_t>(bytes.size(), head.size()));
  const Format* format = Recognise(head.data());
  if (!format) return kMiroSpiUnknownFormat;
  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  // The reader is given the recognised format instead of guessing one from the contents.
  QImageReader reader(&device, format->qtName);
  QImage image = reader.read();
  if (image.isNull()) return kMiroSpiBrokenData;
  return Hand(image, info, bits);
}
