/*
 * Reads and writes picture files for the interpreter. DecodePictureFile picks a reader by
 * lower-cased extension: Qt's readers for BMP, ICO, JPEG and PNG, with the nominal depth taken
 * separately from the file's header bytes; its own readers for MAG and executable icons; and the
 * image plug-ins for anything else. Every decoded image is converted to 32-bit RGB. EncodePicture
 * chooses a writer by extension in the same way. LoadPicture and SavePicture resolve a name to a
 * resource member, the clipboard, a part or a file, and turn the codecs' exceptions into the
 * interpreter's raised errors.
 */
#include "gui/picture_files.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "core/number.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "core/wholefile.h"
#include "gui/draw_target.h"
#include "gui/image_formats.h"
#include "gui/parts.h"
#include "gui/picture_filters.h"
#include "gui/picture_writers.h"
#include "gui/qt_text.h"
#include "system/fileops.h"
#include "text/width.h"

namespace miro {
namespace {

// Lowers only the ASCII letters, byte by byte, so that ".BMP" matches ".bmp" in the extension
// comparisons.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Little-endian reads that give 0 rather than read past the end, so a truncated header yields 0.
// ReadU32 joins two 16-bit halves with the low half first.
unsigned ReadU16(const std::string& b, size_t at) {
  return at + 2 <= b.size() ? static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 : 0;
}
unsigned ReadU32(const std::string& b, size_t at) {
  return at + 4 <= b.size() ? ReadU16(b, at) | ReadU16(b, at + 2) << 16 : 0;
}

// fromRawData wraps the bytes without copying them, which is fine because they outlive the reader.
// Content detection is turned off, so the extension alone picks the decoder. A null result throws
// with Qt's reason text.
QImage DecodeWithQt(const std::string& bytes, const char* format) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  QImage image = reader.read();
  if (image.isNull()) throw std::runtime_error(FromQString(reader.errorString()));
  return image;
}

// The depth a bitmap file declares (core or info header).
int BmpDepth(const std::string& b) {
  // Offset 14 holds the DIB header size. A 12-byte core header keeps its bit count at 24; info
  // headers keep it at 28. An unknown count, including 0 from a short file, falls back to 24.
  unsigned headerSize = ReadU32(b, 14);
  unsigned bits = headerSize == 12 ? ReadU16(b, 24) : ReadU16(b, 28);
  switch (bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: return static_cast<int>(bits);
    default: return 24;
  }
}

unsigned ReadU32BigEndian(const std::string& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<unsigned>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint8_t>(b[at + 1]) << 16 |
         static_cast<uint8_t>(b[at + 2]) << 8 | static_cast<uint8_t>(b[at + 3]);
}

// Whether a PNG file's sBIT chunk (before its pixel data) gives each
// colour channel at most 5 significant bits.
bool PngHasFiveBitColours(const std::string& b) {
  // Chunks start after the 8-byte signature and are laid out as length, type, data and CRC, hence
  // the step of 12 plus the length. The loop condition ensures the 4-byte type is in range.
  for (size_t at = 8; at + 8 <= b.size();) {
    unsigned length = ReadU32BigEndian(b, at);
    std::string_view type(b.data() + at + 4, 4);
    if (type == "IDAT" || type == "IEND") return false;
    if (type == "sBIT" && length >= 3 && at + 11 <= b.size())
      return static_cast<uint8_t>(b[at + 8]) <= 5 && static_cast<uint8_t>(b[at + 9]) <= 5 &&
             static_cast<uint8_t>(b[at + 10]) <= 5;
    // A length larger than the whole file ends the walk, so the position never runs past the end.
    if (length > b.size()) return false;
    at += 12 + static_cast<size_t>(length);
  }
  return false;
}

// The depth of a PNG file from its header: paletted and grey files keep
// 1, 4 or 8 bits; colour 24 (16 when sBIT says 5 bits a channel), with
// alpha 32.
int PngDepth(const std::string& b) {
  // IHDR keeps the bit depth at byte 24 and the colour type at byte 25. For example, type 3 with
  // bit depth 2 gives 4, types 4 and 6 give 32, and 8-bit truecolour with sBIT values 5,5,5 gives
  // 16.
  if (b.size() < 26) return 24;
  int bitDepth = static_cast<uint8_t>(b[24]), colourType = static_cast<uint8_t>(b[25]);
  if (colourType == 3 || colourType == 0) return bitDepth == 1 ? 1 : bitDepth <= 4 ? 4 : 8;
  if (colourType == 4 || colourType == 6) return 32;
  return bitDepth == 8 && PngHasFiveBitColours(b) ? 16 : 24;
}

// The depth of the first image of an icon file (the one read): its bitmap
// header's, 32 for a PNG image.
int IcoDepth(const std::string& b) {
  // The 6-byte icon directory is followed by the first 16-byte entry, whose image offset sits at
  // byte 12 of the entry, giving offset 18. A bit count that cannot be read gives 0 and so falls
  // to the default of 32.
  const size_t offset = ReadU32(b, 6 + 12);
  if (offset + 8 <= b.size() && b.compare(offset, 8, "\x89PNG\r\n\x1a\n") == 0) return 32;
  switch (ReadU16(b, offset + 14)) {
    case 1: case 4: case 8: case 16: case 24: return ReadU16(b, offset + 14);
    default: return 32;
  }
}

// Views the string's bytes without copying them, so the span is valid only while that string
// lives.
std::span<const uint8_t> Bytes(const std::string& b) {
  return {reinterpret_cast<const uint8_t*>(b.data()), b.size()};
}

// Encodes into a memory buffer. A quality of -1 leaves the writer's default in place.
std::string Written(const QImage& image, const char* format, int quality = -1) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image)) throw std::runtime_error(FromQString(writer.errorString()));
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

}  // namespace

// ---- codecs ----

Picture DecodePictureFile(const std::string& bytes, const std::string& ext) {
  Picture p;
  if (ext == ".bmp") {
    p.image = DecodeWithQt(bytes, "bmp");
    p.depth = BmpDepth(bytes);
  } else if (ext == ".ico") {
    p.image = DecodeWithQt(bytes, "ico");
    p.depth = IcoDepth(bytes);
  } else if (ext == ".jpg" || ext == ".jpeg") {
    p.image = DecodeWithQt(bytes, "jpeg");
    p.depth = 24;
  } else if (ext == ".png") {
    p.image = DecodeWithQt(bytes, "png");
    p.depth = PngDepth(bytes);
  } else if (ext == ".mag") {
    imagefmt::Loaded mag = imagefmt::ReadMag(Bytes(bytes));
    p.image = mag.image;
    p.depth = mag.depth;
  } else if (ext == ".exe") {
    // Index 0 asks for the first icon of the executable.
    imagefmt::Loaded icon = imagefmt::ExtractIcon(Bytes(bytes), 0);
    if (icon.image.isNull()) throw std::runtime_error(SJ("アイコンがありません。"));
    p.image = icon.image;
    p.depth = 32;
  } else {
    // Any other extension goes to the image plug-ins.
    if (!imagefmt::PluginsCanLoad("picture" + ext)) throw UnsupportedPictureFormat(ext);
    imagefmt::Loaded loaded;
    std::string error;
    // Each plug-in outcome throws a different type, so LoadPictureFile can word its message to
    // match.
    switch (imagefmt::LoadWithPlugins(Bytes(bytes), &loaded, &error)) {
      case imagefmt::PluginResult::kDecoded: break;
      case imagefmt::PluginResult::kNotAccepted: throw UnsupportedPictureFormat(ext);
      case imagefmt::PluginResult::kFailed: throw PluginPictureError(error);
    }
    p.image = loaded.image;
    p.depth = loaded.depth;
  }
  // The conversion follows every branch, so callers get RGB32 whichever reader ran.
  p.image = filters::AsRgb32(p.image);
  return p;
}

bool CanEncodePicture(const std::string& ext) {
  return ext == ".bmp" || ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".ico" || ext == ".mag";
}

std::string EncodePicture(const Picture& picture, const std::string& ext, int jpegQuality) {
  if (picture.image.isNull()) throw std::runtime_error(SJ("画像がありません。"));
  const QImage rgb = filters::AsRgb32(picture.image);
  if (ext == ".bmp") return EncodeBmp(rgb, picture.depth);
  if (ext == ".jpg" || ext == ".jpeg") {
    // SavePicture only clamps the rate to the range -1..1000, so an out-of-range value such as 150
    // reaches this check and raises this message.
    if (jpegQuality < 1 || jpegQuality > 100)
      throw std::runtime_error(SJ("JPEG圧縮率は1から100の間で指定します。"));
    // The JPEG writer is given 24-bit RGB888 pixels.
    return Written(rgb.convertToFormat(QImage::Format_RGB888), "jpeg", jpegQuality);
  }
  if (ext == ".png") return EncodePng(rgb, picture.depth);
  if (ext == ".ico") return EncodeIco(rgb, picture.depth);
  if (ext == ".mag") {
    std::vector<uint8_t> mag = imagefmt::WriteMag(rgb, picture.depth);
    return std::string(mag.begin(), mag.end());
  }
  throw UnsupportedPictureFormat(ext);
}

// ---- by name ----

namespace {

[[noreturn]] void RaiseUnreadable(TMiroBase& m, const std::string& name, const std::string& reason = {}) {
  m.Raise(SJ("画像ファイル\"") + name + SJ("\"が読込めません。") + reason);
}

// The display name supplies the extension, while path, which may be an extracted resource member,
// supplies the bytes. Unsupported formats and plug-in failures each get their own message; any
// other exception appends its what() text as the reason.
Picture LoadPictureFile(TMiroBase& m, const std::string& name, const std::string& path) {
  std::string ext = LowerAscii(ExtractFileExt(name));
  auto bytes = ReadWholeFile(OsPath(path));
  if (!bytes) RaiseUnreadable(m, name);
  try {
    return DecodePictureFile(*bytes, ext);
  } catch (const UnsupportedPictureFormat&) {
    m.Raise("\"" + name + SJ("\"が読込めません。") + SJ("未対応のファイル形式です。"));
  } catch (const PluginPictureError&) {
    m.Raise("\"" + name + SJ("\"が読込めません。") + SJ("Susie PlugInの読み込みエラー。"));
  } catch (const std::exception& e) {
    RaiseUnreadable(m, name, e.what());
  }
}

}  // namespace

Picture LoadPicture(TMiroBase& m, const std::string& name) {
  // A non-empty result means the name is a member of the resource container, which takes priority
  // over every other lookup.
  if (std::string packed = ExtractResource(m, name); !packed.empty())
    return LoadPictureFile(m, name, packed);
  if (name == SJ("クリップボード")) {
    Picture p;
    // The clipboard picture keeps the default depth of 24.
    p.image = filters::AsRgb32(QGuiApplication::clipboard()->image());
    return p;
  }
  // A name is tried as a part only when its half-width form has no extension. The name is looked
  // up as given first, then in half-width form.
  std::string half = width::ToHalfWidth(name);
  if (ExtractFileExt(half).empty()) {
    Parts& parts = PartsOf(m);
    Part* part = parts.Find(name);
    if (!part) part = parts.Find(half);
    if (part) {
      auto target = PictureOf(m, *part);
      // PictureOf gives nothing for a part that holds no picture, which raises the "画像として" error.
      if (!target) m.Raise(SJ("画像として、\"") + name + SJ("\"を読み込めません。"));
      return Picture{filters::AsRgb32(*target->image), *target->depth};
    }
  }
  std::string path = ResolveFileName(m, name);
  // A missing file raises the plain message, with no reason appended.
  if (!FileExists(path)) RaiseUnreadable(m, name);
  return LoadPictureFile(m, name, path);
}

void SavePicture(TMiroBase& m, const Picture& picture, const std::string& fileName) {
  // The clipboard skips both the confirmation and the extension check.
  if (fileName == SJ("クリップボード")) {
    QGuiApplication::clipboard()->setImage(filters::AsRgb32(picture.image));
    return;
  }
  // A true result ends the save without writing anything.
  if (ConfirmFileOperation(m, fileName, SJ("イメージを\"") + fileName + SJ("\"へ保存します。"))) return;
  std::string ext = LowerAscii(ExtractFileExt(fileName));
  if (!CanEncodePicture(ext)) m.Raise("\"" + ext + SJ("\"は、未対応の画像ファイルです。"));
  auto fail = [&](const std::string& reason) {
    m.Raise(SJ("ファイル\"") + fileName + SJ("\"の、読み込みか書き込みに、失敗しました。") + reason);
  };
  std::string bytes;
  try {
    // Reads the JPEG圧縮率 variable, or uses 100 when it does not exist, and clamps it before the int
    // cast so that huge values cannot overflow. This runs for every format, but only JPEG uses the
    // value.
    int quality = static_cast<int>(std::clamp<long double>(
        StrToValue(m.Lookup(SJ("JPEG圧縮率"), false) ? m.Lookup(SJ("JPEG圧縮率"), false)->GetValue() : "100"),
        -1.0L, 1000.0L));
    bytes = EncodePicture(picture, ext, quality);
  } catch (const std::exception& e) {
    fail(e.what());
  }
  // errno from the failed write supplies the reason text.
  if (!files::SaveFile(fileName, bytes)) fail(std::strerror(errno));
}

}  // namespace miro
