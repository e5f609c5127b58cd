// Unpacking an archive into a folder through libarchive, shared by the
// runtime and the self-extracting stub (so this file depends on nothing
// but the C library and the libarchive table).
//
// Entry names are taken as CP932 unless the archive marks them UTF-8. They
// are cleaned before they reach the file system: "\" and "/" both separate
// folders, a drive "X:" and leading separators are dropped (an absolute
// name lands inside the target), "." parts vanish, and a name with a ".."
// part is refused. Every folder is entered one component at a time without
// following symbolic links, so nothing is ever written outside the target.
// Texts here are UTF-8.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace miro::arc {

// The parts of an entry name (CP932) that may be used, in UTF-8; nothing
// when the name climbs out with "..", or is empty once cleaned.
std::optional<std::vector<std::string>> SafeEntryParts(std::string_view cp932);

struct ExtractReport {
  std::string error;                 // "" when the archive was read to its end
  std::vector<std::string> refused;  // entry names (UTF-8) left out for safety
  int files = 0;                     // regular files written
};

// Unpacks the archive starting at `offset` in the file into the folder
// (made when missing). With keepPaths false every file goes straight into
// the folder under its last name part.
ExtractReport Extract(const std::string& archive, uint64_t offset, const std::string& folder,
                      bool keepPaths);

// The trailer of a self-extracting executable: the archive's offset as 8
// bytes little-endian, then the 8-byte mark.
inline constexpr std::string_view kSfxMark{"MiroSfx\x01", 8};
inline constexpr size_t kSfxTrailerSize = 16;
// Where the archive of a self-extracting executable begins; nothing for any
// other file.
std::optional<uint64_t> SfxArchiveOffset(const std::string& path);

// The format codes of the archive at the offset as libarchive sees them:
// {format, first filter}; nothing when libarchive does not read it.
std::optional<std::pair<int, int>> ProbeFormat(const std::string& path, uint64_t offset);

// Makes the thread's character type UTF-8 for the life of the object, so
// libarchive converts names the same way whatever the user's locale.
class Utf8Scope {
 public:
  Utf8Scope();
  ~Utf8Scope();
  Utf8Scope(const Utf8Scope&) = delete;
  Utf8Scope& operator=(const Utf8Scope&) = delete;

 private:
  void* saved_ = nullptr;
  void* mine_ = nullptr;
};

}  // namespace miro::arc
