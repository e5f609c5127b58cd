/*
 * Finds image plug-ins in folders, keeps those that load and report themselves as picture import
 * plug-ins, and hands pictures to them. LoadFolder fills plugins_ in sorted name order through
 * OpenPlugin, which checks the ELF magic, resolves the three entry points and reads the four
 * information texts. CanLoad and Patterns work only on text 2 of each plug-in. LoadPicture pads
 * the file, asks each plug-in's IsSupported in load order, lets the first that accepts decode it,
 * and frees the plug-in's blocks through Blocks before returning.
 */
#include "image/spi_host.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/sjis.h"
#include "image/spi_plugin.h"

namespace miro::image {

// Holds the dlopen handle and the entry points resolved from it; the destructor closes the
// library, so the function pointers must not be used once the plug-in is destroyed. Any early
// return in OpenPlugin after dlopen closes the library this way.
struct SpiPlugin {
  void* library = nullptr;
  std::string fileName;
  std::string info[4];
  MiroSpiIsSupported isSupported = nullptr;
  MiroSpiGetPicture getPicture = nullptr;
  ~SpiPlugin() {
    if (library) dlclose(library);
  }
};

namespace {

constexpr int kInfoBufferSize = 255;
constexpr size_t kHeadSize = 2048;

// Upper-cases the ASCII letters of a CP932 text, stepping whole characters.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); i += CharLen(out.data() + i, out.data() + out.size()))
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 'a' + 'A');
  return out;
}

std::string Trim(std::string_view text) {
  // Empty or all-blank text gives b == npos and an empty result; otherwise e exists too, e.g. "
  // *.gif " gives b = 2, e = 6 and keeps 5 bytes, "*.gif".
  size_t b = text.find_first_not_of(" \t\r\n"), e = text.find_last_not_of(" \t\r\n");
  return b == std::string_view::npos ? std::string() : std::string(text.substr(b, e - b + 1));
}

std::string ExtensionOf(std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder, so "dir.x/file" has no extension; "a.b.gif"
  // gives "GIF" and "name." gives an empty extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return Upper(name.substr(dot + 1));
}

bool EndsWithSpi(const std::string& name) {
  // The name must be longer than ".spi" itself, so a file named just ".spi" is skipped.
  return name.size() > 4 && Upper(name.substr(name.size() - 4)) == ".SPI";
}

// Only ELF files are offered to the loader: a Windows library ("MZ") or
// anything else is passed over without a word.
bool IsElfFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[4] = {};
  bool elf = ::read(fd, magic, 4) == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
  ::close(fd);
  return elf;
}

std::string InfoText(MiroSpiGetPluginInfo get, int n) {
  char buffer[kInfoBufferSize + 1] = {};
  // A plug-in may fill all 255 bytes without a terminator; the last byte is forced to 0, and a
  // returned length inside the buffer cuts the text there, so a length of 0 gives an empty text.
  int32_t length = get(n, buffer, kInfoBufferSize);
  buffer[kInfoBufferSize] = 0;
  if (length >= 0 && length < kInfoBufferSize) buffer[length] = 0;
  return buffer;
}

std::unique_ptr<SpiPlugin> OpenPlugin(const std::string& path, const std::string& name) {
  if (!IsElfFile(path)) return nullptr;
  auto plugin = std::make_unique<SpiPlugin>();
  plugin->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!plugin->library) {
    // Clears the pending loader error text so it does not surface at a later dlerror call.
    dlerror();
    return nullptr;
  }
  auto info = reinterpret_cast<MiroSpiGetPluginInfo>(dlsym(plugin->library, "GetPluginInfo"));
  plugin->isSupported = reinterpret_cast<MiroSpiIsSupported>(dlsym(plugin->library, "IsSupported"));
  plugin->getPicture = reinterpret_cast<MiroSpiGetPicture>(dlsym(plugin->library, "GetPicture"));
  // Returning here destroys the SpiPlugin, whose destructor closes the library.
  if (!info || !plugin->isSupported || !plugin->getPicture) return nullptr;
  for (int n = 0; n < 4; ++n) plugin->info[n] = InfoText(info, n);
  // Only plug-ins whose API version text is "00IN" are kept.
  if (plugin->info[0] != "00IN") return nullptr;
  plugin->fileName = name;
  return plugin;
}

// Frees the blocks a plug-in handed over, whatever happens to them.
struct Blocks {
  void* info = nullptr;
  void* bits = nullptr;
  ~Blocks() {
    if (info) MiroSpiFree(info);
    if (bits) MiroSpiFree(bits);
  }
};

}  // namespace

SpiHost::SpiHost() = default;
SpiHost::~SpiHost() = default;

void SpiHost::LoadFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir))
    if (EndsWithSpi(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(dir);
  // Sorting fixes the load order, and so the order in which LoadPicture asks plug-ins, whatever
  // order the directory lists its entries in.
  std::sort(names.begin(), names.end());
  std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (const std::string& name : names) {
    // Only bare file names are compared, so the same name in a later folder is skipped even when
    // its contents differ.
    bool known = std::any_of(plugins_.begin(), plugins_.end(), [&](auto& p) { return p->fileName == name; });
    struct stat st;
    std::string path = base + name;
    if (known || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (auto plugin = OpenPlugin(path, name)) plugins_.push_back(std::move(plugin));
  }
}

bool SpiHost::CanLoad(std::string_view fileName) const {
  std::string extension = ExtensionOf(fileName);
  if (extension.empty()) return false;
  for (const auto& p : plugins_) {
    std::string_view patterns = p->info[2];
    // Splits text 2 on ';'; running while start <= size also checks the piece after the last ';'.
    // "*.gif;*.xpm" against "PIC.GIF" compares GIF with GIF, then XPM.
    for (size_t start = 0; start <= patterns.size();) {
      size_t end = std::min(patterns.find(';', start), patterns.size());
      if (ExtensionOf(Trim(patterns.substr(start, end - start))) == extension) return true;
      start = end + 1;
    }
  }
  return false;
}

std::string SpiHost::Patterns() const {
  std::string out;
  // Trim runs on the whole text, not on each pattern inside it.
  for (const auto& p : plugins_) out += Trim(Upper(p->info[2])) + ";";
  return out;
}

size_t SpiHost::size() const { return plugins_.size(); }

std::string SpiHost::Info(size_t i, int n) const {
  return i < plugins_.size() && n >= 0 && n < 4 ? plugins_[i]->info[n] : std::string();
}

SpiHost::Result SpiHost::LoadPicture(std::span<const uint8_t> file, Pixels* out, std::string* error) const {
  std::vector<uint8_t> data(file.begin(), file.end());
  // IsSupported is promised at least 2048 bytes, so short files are zero-padded; GetPicture still
  // gets the real size.
  data.resize(std::max(data.size(), kHeadSize), 0);
  const char* buffer = reinterpret_cast<const char*>(data.data());
  for (const auto& p : plugins_) {
    // The file name is passed empty, so the plug-in decides by content alone.
    if (!p->isSupported("", data.data())) continue;
    Blocks blocks;
    int32_t status = p->getPicture(buffer, int64_t(file.size()), 1, &blocks.info, &blocks.bits, nullptr, 0);
    // Once a plug-in has accepted the file, its failure ends the search; later plug-ins are not
    // tried.
    if (status != kMiroSpiOk || !blocks.info || !blocks.bits) {
      if (error) *error = "the plug-in " + p->fileName + " failed (" + std::to_string(status) + ")";
      return Result::kFailed;
    }
    std::span<const uint8_t> info(static_cast<uint8_t*>(MiroSpiData(blocks.info)), MiroSpiSize(blocks.info));
    std::span<const uint8_t> bits(static_cast<uint8_t*>(MiroSpiData(blocks.bits)), MiroSpiSize(blocks.bits));
    std::optional<DibHeader> header = ReadDibHeader(info);
    // A negative height marks top-down rows; taking the absolute value in 64 bits keeps the most
    // negative height from overflowing. A missing header leaves 0 rows, which fails.
    int64_t rows = header ? std::abs(int64_t{header->height}) : 0;
    std::optional<Pixels> pixels;
    if (rows > 0 && rows <= kDibMaxPixels) pixels = DecodeDib(info, bits, int(rows), false, error);
    else if (error) *error = "bad bitmap header";
    if (!pixels) return Result::kFailed;
    *out = std::move(*pixels);
    return Result::kDecoded;
  }
  return Result::kNotAccepted;
}

}  // namespace miro::image
