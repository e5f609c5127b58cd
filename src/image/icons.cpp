/*
 * Finds icon images in .ico files and in the resources of PE executables, and decodes icon images
 * stored as DIBs. For PE files, PeFile locates the section table and the resource directory, maps
 * RVAs to file ranges, and walks the type, name and language levels of the resource tree.
 * PeIconGroup matches a group icon's entries with icon resources by id. The IconImage spans
 * returned point into the caller's buffer, so that buffer must outlive them.
 */
#include "image/icons.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace miro::image {
namespace {

constexpr uint32_t kIconType = 3;        // RT_ICON
constexpr uint32_t kGroupIconType = 14;  // RT_GROUP_ICON
// A resource directory is a 16-byte header followed by 8-byte entries; the high bit of an entry's
// target marks a subdirectory.
constexpr int kResourceDirectorySize = 16;
constexpr int kResourceEntrySize = 8;
constexpr uint32_t kSubdirectoryBit = 0x80000000u;

// Bounds-checked little-endian reads: out of the span reads as nothing.
struct Bytes {
  std::span<const uint8_t> b;
  // The test is written as size <= size() - at so that at + size cannot overflow.
  bool Has(uint64_t at, uint64_t size) const { return at <= b.size() && size <= b.size() - at; }
  std::optional<uint32_t> U(uint64_t at, int bytes) const {
    if (!Has(at, bytes)) return std::nullopt;
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
  }
};

struct Section {
  uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// The parts of a PE file that the resources need: where its sections lie,
// and the resource tree's root.
class PeFile {
 public:
  explicit PeFile(std::span<const uint8_t> file) : f_{file} { Parse(); }
  bool ok() const { return resourceRoot_.has_value(); }

  // The file range of an RVA range, when one section holds it whole.
  std::optional<std::span<const uint8_t>> Range(uint32_t rva, uint32_t size) const {
    for (const Section& s : sections_) {
      // A section covers the larger of its virtual and raw sizes, but the bytes read must lie
      // within its raw data.
      uint64_t extent = std::max(s.virtualSize, s.rawSize);
      if (rva < s.virtualAddress || rva - s.virtualAddress >= extent) continue;
      uint64_t inSection = rva - s.virtualAddress;
      if (inSection + size > s.rawSize) return std::nullopt;
      uint64_t at = s.rawOffset + inSection;
      if (!f_.Has(at, size)) return std::nullopt;
      return f_.b.subspan(at, size);
    }
    return std::nullopt;
  }

  // Entries of the resource directory at the offset (from the root): the
  // id (or name offset with its top bit) and the target offset with its
  // subdirectory bit.
  std::vector<std::pair<uint32_t, uint32_t>> Entries(uint32_t offset) const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const Bytes& r = *resources_;
    // The named and id entry counts at offsets 12 and 14 are added together; reading stops at the
    // first entry that falls outside the resource bytes.
    auto named = r.U(uint64_t(offset) + 12, 2), ids = r.U(uint64_t(offset) + 14, 2);
    if (!named || !ids) return out;
    uint64_t count = uint64_t(*named) + *ids;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t at = uint64_t(offset) + kResourceDirectorySize + i * kResourceEntrySize;
      auto name = r.U(at, 4), target = r.U(at + 4, 4);
      if (!name || !target) break;
      out.emplace_back(*name, *target);
    }
    return out;
  }

  // The data of a resource below a name entry's target: its first language.
  std::optional<std::span<const uint8_t>> Data(uint32_t target) const {
    // A name entry must lead to a language directory. The first language's entry must be a data
    // entry holding an RVA and a size, which Range maps into the file.
    if (!(target & kSubdirectoryBit)) return std::nullopt;
    auto languages = Entries(target & ~kSubdirectoryBit);
    if (languages.empty() || (languages[0].second & kSubdirectoryBit)) return std::nullopt;
    uint32_t entry = languages[0].second;
    auto rva = resources_->U(entry, 4), size = resources_->U(uint64_t(entry) + 4, 4);
    if (!rva || !size) return std::nullopt;
    return Range(*rva, *size);
  }

  std::optional<uint32_t> TypeDirectory(uint32_t type) const {
    for (auto [name, target] : Entries(0))
      if (name == type && (target & kSubdirectoryBit)) return target & ~kSubdirectoryBit;
    return std::nullopt;
  }

 private:
  void Parse() {
    auto peAt = f_.U(0x3C, 4);
    // The dword at 0x3C holds the offset of the PE signature; the 24 bytes checked cover the
    // signature and the COFF header.
    if (!peAt || !f_.Has(*peAt, 24) || std::memcmp(f_.b.data() + *peAt, "PE\0\0", 4) != 0) return;
    uint64_t coff = uint64_t(*peAt) + 4;
    // Both fields lie inside the 24 bytes checked above, so they can be dereferenced without
    // another check.
    uint32_t sectionCount = *f_.U(coff + 2, 2);
    uint32_t optionalSize = *f_.U(coff + 16, 2);
    uint64_t optional = coff + 20;
    auto magic = f_.U(optional, 2);
    // 0x10B marks PE32 and 0x20B PE32+. The data-directory count sits at 92 or 108 bytes into the
    // optional header, and the directories follow it.
    if (!magic || (*magic != 0x10B && *magic != 0x20B)) return;
    bool plus = *magic == 0x20B;
    auto dirCount = f_.U(optional + (plus ? 108 : 92), 4);
    if (!dirCount || *dirCount < 3) return;
    // The resource table is data directory 2, each directory taking 8 bytes.
    uint64_t resourceDir = optional + (plus ? 112 : 96) + 2 * 8;
    if (resourceDir + 8 > optional + optionalSize) return;
    auto rva = f_.U(resourceDir, 4), size = f_.U(resourceDir + 4, 4);
    if (!rva || !size || !*rva) return;
    // Section headers follow the optional header, 40 bytes each, with virtual size, address, raw
    // size and raw offset at 8, 12, 16 and 20.
    uint64_t sectionAt = optional + optionalSize;
    for (uint32_t i = 0; i < sectionCount; ++i, sectionAt += 40) {
      auto virtualSize = f_.U(sectionAt + 8, 4), va = f_.U(sectionAt + 12, 4);
      auto rawSize = f_.U(sectionAt + 16, 4), rawOffset = f_.U(sectionAt + 20, 4);
      if (!virtualSize || !va || !rawSize || !rawOffset) break;
      sections_.push_back({*va, *virtualSize, *rawOffset, *rawSize});
    }
    // The tree's offsets count from its root and may reach beyond the
    // directory's stated size, up to the end of its section.
    for (const Section& s : sections_) {
      if (*rva < s.virtualAddress || *rva - s.virtualAddress >= s.rawSize) continue;
      uint32_t inSection = *rva - s.virtualAddress;
      // Only the first section holding the root is used; if its raw data runs past the file, ok()
      // stays false.
      if (auto whole = Range(*rva, s.rawSize - inSection)) {
        resources_ = Bytes{*whole};
        resourceRoot_ = 0;
      }
      break;
    }
  }

  Bytes f_;
  std::vector<Section> sections_;
  std::optional<Bytes> resources_;
  std::optional<uint32_t> resourceRoot_;
};

std::vector<IconImage> PeIconGroup(std::span<const uint8_t> file, int index) {
  PeFile pe(file);
  if (!pe.ok()) return {};
  auto groups = pe.TypeDirectory(kGroupIconType);
  auto icons = pe.TypeDirectory(kIconType);
  if (!groups || !icons) return {};
  auto entries = pe.Entries(*groups);
  // index counts the entries of the group-icon type directory in directory order, named ones
  // included.
  if (index < 0 || size_t(index) >= entries.size()) return {};
  std::unordered_map<uint32_t, uint32_t> iconById;
  for (auto [name, target] : pe.Entries(*icons))
    if (!(name & kSubdirectoryBit)) iconById.emplace(name, target);
  auto group = pe.Data(entries[index].second);
  if (!group) return {};
  Bytes g{*group};
  auto type = g.U(2, 2), count = g.U(4, 2);
  // A group starts with reserved, type and count words. Each 14-byte entry holds width, height,
  // colour count, reserved, planes, bit count at 6, byte size at 8 and the id at 12.
  if (!type || *type != 1 || !count) return {};
  std::vector<IconImage> images;
  for (uint32_t i = 0; i < *count; ++i) {
    uint64_t at = 6 + uint64_t(i) * 14;
    auto id = g.U(at + 12, 2);
    // A cut-off directory ends the list; an unknown id or unreadable data skips only that image.
    if (!id) break;
    auto target = iconById.find(*id);
    auto data = target != iconById.end() ? pe.Data(target->second) : std::nullopt;
    if (!data) continue;
    // A width or height byte of 0 stands for 256.
    images.push_back({g.b[at] ? g.b[at] : 256, g.b[at + 1] ? g.b[at + 1] : 256, int(*g.U(at + 6, 2)), *data});
  }
  return images;
}

std::vector<IconImage> IcoImages(std::span<const uint8_t> file) {
  Bytes f{file};
  auto reserved = f.U(0, 2), type = f.U(2, 2), count = f.U(4, 2);
  // Type 1 marks icons; any other type, such as 2 for cursors, is refused.
  if (!reserved || *reserved != 0 || *type != 1) return {};
  std::vector<IconImage> images;
  for (uint32_t i = 0; i < *count; ++i) {
    // Each 16-byte directory entry holds the bit count at 6, the image size at 8 and the offset at
    // 12; images lying outside the file are skipped.
    uint64_t at = 6 + uint64_t(i) * 16;
    auto size = f.U(at + 8, 4), offset = f.U(at + 12, 4);
    if (!size || !offset) break;
    if (!f.Has(*offset, *size)) continue;
    images.push_back({file[at] ? file[at] : 256, file[at + 1] ? file[at + 1] : 256, int(*f.U(at + 6, 2)),
                      file.subspan(*offset, *size)});
  }
  return images;
}

}  // namespace

bool IsPortableExecutable(std::span<const uint8_t> file) {
  Bytes f{file};
  auto peAt = f.U(0x3C, 4);
  return file.size() >= 2 && file[0] == 'M' && file[1] == 'Z' && peAt && f.Has(*peAt, 4) &&
         std::memcmp(file.data() + *peAt, "PE\0\0", 4) == 0;
}

std::vector<IconImage> IconGroup(std::span<const uint8_t> file, int index) {
  // Only "MZ" is tested here, so an MZ file without a valid PE reads as having no icons, never as
  // an .ico file.
  if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z') return PeIconGroup(file, index);
  return index == 0 ? IcoImages(file) : std::vector<IconImage>{};
}

const IconImage* PickIcon(const std::vector<IconImage>& images, int size) {
  const IconImage* best = nullptr;
  // The distance adds the width and height differences. For size 32, a 48x48 and a 16x16 image
  // both score 32, so the greater bit count wins the tie; on a full tie the earlier image stays.
  auto distance = [size](const IconImage& i) { return std::abs(i.width - size) + std::abs(i.height - size); };
  for (const IconImage& i : images)
    if (!best || distance(i) < distance(*best) || (distance(i) == distance(*best) && i.bitCount > best->bitCount))
      best = &i;
  return best;
}

bool IsPng(std::span<const uint8_t> data) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0;
}

std::optional<Pixels> DecodeIconDib(std::span<const uint8_t> data, std::string* error) {
  std::optional<DibHeader> h = ReadDibHeader(data);
  // The stored height covers the colour rows and the mask rows, so it must be positive and even;
  // rows is half of it.
  if (!h || h->height <= 0 || h->height % 2 != 0) {
    if (error) *error = "bad icon header";
    return std::nullopt;
  }
  int rows = h->height / 2;
  // The table length only locates the start of the pixels; masking bitCount with 15 keeps the
  // shift below 16.
  uint64_t table = h->bitCount <= 8 ? uint64_t(h->coloursUsed ? h->coloursUsed : 1u << (h->bitCount & 15)) * 4 : 0;
  uint64_t bitsAt = h->headerSize + table;
  if (bitsAt > data.size()) {
    if (error) *error = "bad icon header";
    return std::nullopt;
  }
  std::span<const uint8_t> bits = data.subspan(bitsAt);
  // Passing only the header and table as info keeps DecodeDib's colour reads inside them. Alpha is
  // kept so that a 32-bit alpha channel can be detected below.
  auto pixels = DecodeDib(data.subspan(0, bitsAt), bits, rows, true, error);
  if (!pixels) return std::nullopt;

  bool hasAlpha = false;
  if (h->bitCount == 32)
    for (uint32_t c : pixels->argb) hasAlpha |= (c >> 24) != 0;
  uint64_t colourBytes = DibStride(h->width, h->bitCount) * rows;
  uint64_t maskStride = DibStride(h->width, 1);
  // When bits is too short to hold the mask, every pixel becomes opaque.
  bool hasMask = bits.size() >= colourBytes + maskStride * rows;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < pixels->width; ++x) {
      uint32_t& c = pixels->argb[size_t(y) * pixels->width + x];
      if (hasAlpha) continue;
      // The mask is bottom-up like the colours, one bit per pixel with the high bit first; a set
      // bit means transparent.
      bool clear = hasMask && (bits[colourBytes + (rows - 1 - y) * maskStride + x / 8] & (0x80 >> (x % 8)));
      c = clear ? (c & 0xFFFFFF) : (c | 0xFF000000u);
    }
  }
  return pixels;
}

}  // namespace miro::image
