// The packed container ("fMix"): a directory of named members followed by
// their data, standing alone or appended to an executable. Layout, all
// integers little-endian:
//   0  "fMix"   4  version (1)   5  entry count N (uint16)   7  total size (uint32)
//   11 N entries of 265 bytes: name (256, upper-case, zero-padded),
//      offset from the container's start (uint32), length (uint32), flag (1 byte)
//   then the member data. Flag 1: the data is scrambled with MemberKey().
// Paths taken and given here are CP932 unless a name says Native.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace miro {

inline constexpr size_t kMixHeaderSize = 11;
inline constexpr size_t kMixEntrySize = 265;
inline constexpr size_t kMixNameSize = 256;

struct TFileMixEntry {
  std::string name;  // upper-case
  uint32_t offset = 0;
  uint32_t length = 0;
  uint8_t flag = 0;
};

// Reads a container. Every offset and length is checked against the file
// when it is opened, so a broken container fails there and never leads to a
// read past its end.
class TFileMixReader {
 public:
  TFileMixReader() = default;
  ~TFileMixReader();
  TFileMixReader(const TFileMixReader&) = delete;
  TFileMixReader& operator=(const TFileMixReader&) = delete;

  // Opens a container file, or the container appended to an ELF executable.
  // Throws std::runtime_error with a CP932 message when the file cannot be
  // read, is no container, or is broken.
  void Open(const std::string& path);
  void OpenNative(const std::string& native);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Names match ignoring ASCII case. Extract gives the member's bytes,
  // unscrambled; nothing when it is absent or cannot be read.
  const TFileMixEntry* Find(std::string_view name) const;
  std::optional<std::string> Extract(std::string_view name) const;
  bool ExtractToFile(std::string_view name, const std::string& path) const;
  // Writes the whole container (from its magic to the end) to another file.
  bool CopyContainer(const std::string& path) const;
  // The members in directory order (a later duplicate name replaces an
  // earlier entry in lookups; all are listed here).
  const std::vector<TFileMixEntry>& Entries() const { return entries_; }

  // The path the container was opened from.
  const std::string& FileName() const { return fileName_; }
  // Removes the container's file when the reader is closed (used for the
  // temporary copy of an executable's container).
  void DeleteFileOnClose(bool on) { deleteOnClose_ = on; }

 private:
  void Load(const std::string& native, const std::string& shownName);
  bool ReadAt(uint64_t offset, char* buf, size_t n) const;
  [[noreturn]] void Broken(const std::string& why);

  int fd_ = -1;
  uint64_t base_ = 0;  // where the container starts in the file
  uint64_t size_ = 0;  // bytes from base_ to the end of the file
  std::string fileName_, nativeName_;
  bool deleteOnClose_ = false;
  std::vector<TFileMixEntry> entries_;
  std::unordered_map<std::string, size_t> index_;  // upper-case name -> entries_
};

// Builds a container from member lines "path=name=flag" (path and name
// CP932, the flag 0-255; a missing name is the path's file name, a missing
// flag 0).
class TFileMixWriter {
 public:
  void AddMember(const std::string& path, const std::string& name, int flag);
  // The member lines as text, one per line (CR LF, CR or LF).
  void SetText(std::string_view text);
  std::string Text() const;
  int Count() const { return static_cast<int>(lines_.size()); }

  // Writes the container; false on any failure, and then the file that
  // was there before is left as it was.
  bool Save(const std::string& path) const;

 private:
  std::vector<std::string> lines_;
};

// Where the ELF image in a file ends (behind the last byte that its headers,
// program segments or sections cover); nothing when the file is not a
// sound ELF file.
std::optional<uint64_t> ElfImageEnd(const std::string& native);

// Offset of a container appended to an ELF executable: the image must be
// followed directly by the magic "fMix". Nothing otherwise.
std::optional<uint64_t> EmbeddedContainerOffset(const std::string& native);

// The bytes of the container appended to an executable, or nothing.
std::optional<std::string> FindEmbeddedContainer(const std::string& path);

}  // namespace miro
