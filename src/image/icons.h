// Icons: the images of an .ico file, and the icon groups that Windows
// executables and libraries carry as resources (an RT_GROUP_ICON directory
// naming RT_ICON images by id). Every offset and size read from the file is
// checked against it; a malformed file reads as one without icons.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/dib.h"

namespace miro::image {

struct IconImage {
  int width = 0;   // from the directory; 0 there means 256
  int height = 0;
  int bitCount = 0;
  std::span<const uint8_t> data;  // a DIB without file header, or a PNG file
};

// True for a Windows executable or library ("MZ" and a PE header).
bool IsPortableExecutable(std::span<const uint8_t> file);

// The images of icon number index: of a PE file's icon groups in resource
// order, or of an .ico file (which has only number 0). Empty when there is
// no such icon or the file is neither.
std::vector<IconImage> IconGroup(std::span<const uint8_t> file, int index);

// The image nearest to size x size pixels; among equals, the most colours.
const IconImage* PickIcon(const std::vector<IconImage>& images, int size = 32);

bool IsPng(std::span<const uint8_t> data);

// Decodes an icon image in DIB form (its header gives twice the height: the
// colours, then the 1-bit AND mask). Pixels the mask marks transparent get
// alpha 0; 32-bit images with an alpha channel keep theirs.
std::optional<Pixels> DecodeIconDib(std::span<const uint8_t> data, std::string* error);

}  // namespace miro::image
