// The picture formats read and written by codecs of the runtime's own (MAG,
// the icons of Windows executables) and by the image plug-ins, as QImages
// with their nominal depth. The codecs themselves are in src/image.
#pragma once
#include <QImage>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace miro::imagefmt {

struct Loaded {
  QImage image;  // Format_RGB32
  int depth = 24;
};

// MAG: a picture of depth 4 (16 colours) or 8. The palette and whatever the
// file says besides its pixels travel in the image's text, so that a
// picture read and saved again gives the same file. Throws image::MagError.
Loaded ReadMag(std::span<const uint8_t> file);
// 16 colours for depth 1 or 4 when the picture has at most 16 colours,
// else 256 (colours beyond 256 are mapped to a palette). Throws image::MagError.
std::vector<uint8_t> WriteMag(const QImage& image, int depth);

// The image plug-ins, found on first use in $MIROSOKA_SPI_DIR when set,
// else in the folders of the files that travel with the runtime.
bool PluginsCanLoad(const std::string& fileName);
enum class PluginResult { kDecoded, kNotAccepted, kFailed };
PluginResult LoadWithPlugins(std::span<const uint8_t> file, Loaded* out, std::string* error);

// The branches of loading by extension that belong here, for the loader's
// dispatch: ".mag", ".exe" (its first icon) and, for any extension that a
// plug-in names, the image plug-ins. Nothing for other extensions. Throws
// image::MagError for a broken MAG file, std::runtime_error with the reason
// (CP932) otherwise.
std::optional<Loaded> DecodeOwnFormat(std::span<const uint8_t> file, const std::string& extension);

// "*.BMP;*.ICO;*.JPG;*.JPEG;*.PNG;*.MAG" and the plug-ins' patterns, CP932.
std::string SupportedPatterns();

// Icon number index of an executable, library or .ico file, at the size of
// a large icon (32 pixels) or the nearest there is, its transparent pixels
// white; a null image when the file has no such icon.
Loaded ExtractIcon(std::span<const uint8_t> file, int index);

}  // namespace miro::imagefmt
