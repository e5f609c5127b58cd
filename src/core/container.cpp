/*
 * Reads and writes a container made of a header starting with "fMix", a directory of fixed-size
 * entries (name, offset, length, flag), and then the member bytes. Members with flag 1 are
 * scrambled with MemberKey. The reader takes the container from right after a sound little-endian
 * ELF image when the magic follows it, and otherwise from offset 0. It records that start as base_
 * and builds an upper-cased name index, and every later read goes through ReadAt relative to
 * base_. The writer keeps members as "path=name=flag" lines. Save reserves a zeroed header and
 * directory, fills the entries and data, and writes the header last before committing.
 */
#include "core/container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/cipher.h"
#include "core/paths.h"
#include "core/sjis.h"

namespace miro {
namespace {

constexpr char kMagic[4] = {'f', 'M', 'i', 'x'};

// Little-endian read: for example, bytes 34 12 with bytes = 2 give 0x1234.
uint64_t Le(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

void PutLe(char* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<char>(v & 0xFF);
}

// Retries on EINTR and continues after short reads. End of file or any other error returns false.
bool PreadAll(int fd, uint64_t offset, char* buf, size_t n) {
  while (n > 0) {
    ssize_t got = ::pread(fd, buf, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buf += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// ---- ELF ----

struct ElfLayout {
  bool is64;
  size_t phoff, phentsize, phnum, shoff, shentsize, shnum, ehsize;  // header fields
};

// A table of count entries of entsize bytes at offset, wholly inside the file.
bool ReadTable(int fd, uint64_t fileSize, uint64_t offset, uint64_t entsize, uint64_t count,
               std::string& out) {
  if (count == 0) return true;
  // The tests are ordered so that entsize * count is computed only after count <= fileSize /
  // entsize is known, which keeps the product from overflowing.
  if (offset > fileSize || entsize > fileSize || count > fileSize / entsize ||
      entsize * count > fileSize - offset)
    return false;
  out.resize(entsize * count);
  return PreadAll(fd, offset, out.data(), out.size());
}

// The end of the ELF image of an open file; nothing when it is no sound ELF.
std::optional<uint64_t> ElfEnd(int fd, uint64_t fileSize) {
  char h[64] = {};
  // A 32-bit header needs 52 bytes. Up to 64 bytes are read, and any unread tail of h stays zero.
  if (fileSize < 52 || !PreadAll(fd, 0, h, std::min<uint64_t>(64, fileSize))) return std::nullopt;
  if (std::memcmp(h, "\x7F" "ELF", 4) != 0 || h[5] != 1) return std::nullopt;  // little-endian only
  // h[4] is the ELF class byte: 1 for 32-bit, 2 for 64-bit, and anything else is rejected.
  bool is64 = h[4] == 2;
  if (!is64 && h[4] != 1) return std::nullopt;
  if (is64 && fileSize < 64) return std::nullopt;
  uint64_t phoff = is64 ? Le(h + 0x20, 8) : Le(h + 0x1C, 4);
  uint64_t shoff = is64 ? Le(h + 0x28, 8) : Le(h + 0x20, 4);
  uint64_t ehsize = Le(h + (is64 ? 0x34 : 0x28), 2);
  uint64_t phentsize = Le(h + (is64 ? 0x36 : 0x2A), 2), phnum = Le(h + (is64 ? 0x38 : 0x2C), 2);
  uint64_t shentsize = Le(h + (is64 ? 0x3A : 0x2E), 2), shnum = Le(h + (is64 ? 0x3C : 0x30), 2);
  uint64_t minPh = is64 ? 56 : 32, minSh = is64 ? 64 : 40;
  if (ehsize > fileSize || (phnum && phentsize < minPh) || (shoff && shentsize < minSh))
    return std::nullopt;
  // The image end is the greatest end among the header, both header tables, every segment, and
  // every section that occupies file bytes.
  uint64_t end = ehsize;
  // Rejects any region that reaches past the file. The test is written as size > fileSize - off so
  // that off + size cannot overflow.
  auto cover = [&](uint64_t off, uint64_t size) {
    if (off > fileSize || size > fileSize - off) return false;
    end = std::max(end, off + size);
    return true;
  };
  std::string ph;
  if (!ReadTable(fd, fileSize, phoff, phentsize, phnum, ph) || !cover(phoff, ph.size()))
    return std::nullopt;
  for (uint64_t i = 0; i < phnum; ++i) {
    const char* p = ph.data() + i * phentsize;
    uint64_t off = is64 ? Le(p + 8, 8) : Le(p + 4, 4);
    uint64_t size = is64 ? Le(p + 0x20, 8) : Le(p + 0x10, 4);
    if (!cover(off, size)) return std::nullopt;
  }
  if (shoff == 0) return end;
  if (shnum == 0) {  // extended numbering: the count is in section 0's size
    std::string first;
    if (!ReadTable(fd, fileSize, shoff, shentsize, 1, first)) return std::nullopt;
    shnum = is64 ? Le(first.data() + 0x20, 8) : Le(first.data() + 0x14, 4);
  }
  std::string sh;
  if (!ReadTable(fd, fileSize, shoff, shentsize, shnum, sh) || !cover(shoff, sh.size()))
    return std::nullopt;
  for (uint64_t i = 0; i < shnum; ++i) {
    const char* s = sh.data() + i * shentsize;
    uint32_t type = static_cast<uint32_t>(Le(s + 4, 4));
    if (type == 0 || type == 8) continue;  // SHT_NULL, SHT_NOBITS: nothing in the file
    uint64_t off = is64 ? Le(s + 0x18, 8) : Le(s + 0x10, 4);
    uint64_t size = is64 ? Le(s + 0x20, 8) : Le(s + 0x14, 4);
    if (!cover(off, size)) return std::nullopt;
  }
  return end;
}

// Owns a read-only descriptor. Release hands the descriptor to the caller, so the destructor no
// longer closes it.
class Fd {
 public:
  explicit Fd(const std::string& native) : fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Release() { return std::exchange(fd, -1); }
  std::optional<uint64_t> Size() const {
    struct stat st;
    // Only a regular file reports a size; anything else gives nothing.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
  }
  int fd;
};

std::optional<uint64_t> ContainerAfterElf(int fd, uint64_t fileSize) {
  auto end = ElfEnd(fd, fileSize);
  char magic[4];
  // The container counts only when at least four bytes follow the ELF image and those bytes are
  // the magic.
  if (!end || fileSize - *end < 4 || !PreadAll(fd, *end, magic, 4) ||
      std::memcmp(magic, kMagic, 4) != 0)
    return std::nullopt;
  return end;
}

// ---- writer helpers ----

struct MemberLine {
  std::string path, name;
  int flag = 0;
};

// For example, "a/b.txt=DATA=257" gives path a/b.txt, name DATA and flag 1. "a/b.txt" alone gets
// its name from ExtractFileName and flag 0.
MemberLine ParseMemberLine(std::string_view line) {
  MemberLine m;
  size_t first = line.find('=');  // "=" is never a trail byte
  m.path = std::string(line.substr(0, first));
  if (first != std::string_view::npos) {
    std::string_view rest = line.substr(first + 1);
    size_t second = rest.find('=');
    m.name = std::string(rest.substr(0, second));
    if (second != std::string_view::npos) {
      long v = std::strtol(std::string(rest.substr(second + 1)).c_str(), nullptr, 10);
      // The flag is folded into 0..255, so -1 becomes 255.
      m.flag = static_cast<int>(((v % 256) + 256) % 256);
    }
  }
  if (m.name.empty()) m.name = ExtractFileName(m.path);
  return m;
}

// Upper-cased and cut to at most 255 bytes without splitting a character.
std::string DirectoryName(std::string_view name) {
  std::string up = UpperAscii(name);
  const char* b = up.data();
  const char* e = b + up.size();
  const char* q = b;
  while (q < e && (q - b) + CharLen(q, e) <= static_cast<ptrdiff_t>(kMixNameSize - 1)) q += CharLen(q, e);
  return up.substr(0, static_cast<size_t>(q - b));
}

}  // namespace

// ---- reader ----

TFileMixReader::~TFileMixReader() { Close(); }

void TFileMixReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  // The file is unlinked only when one was open, after its descriptor is closed, using the native
  // name kept by Load.
  if (fd_ >= 0 && deleteOnClose_) ::unlink(nativeName_.c_str());
  fd_ = -1;
  deleteOnClose_ = false;
  base_ = size_ = 0;
  entries_.clear();
  index_.clear();
}

// Every failure in Load goes through here, so the reader is left closed rather than half-loaded.
void TFileMixReader::Broken(const std::string& why) {
  Close();
  throw std::runtime_error(why);
}

void TFileMixReader::Open(const std::string& path) { Load(OsPath(path), path); }

void TFileMixReader::OpenNative(const std::string& native) { Load(native, FromNativePath(native)); }

void TFileMixReader::Load(const std::string& native, const std::string& shownName) {
  Close();
  nativeName_ = native;
  fileName_ = shownName;
  Fd file(native);
  auto fileSize = file.Size();
  if (!fileSize) Broken(SJ("ファイル") + Quoted(fileName_) + SJ("が開けません。"));
  fd_ = file.Release();
  // A file without a container after an ELF image is read from offset 0.
  base_ = ContainerAfterElf(fd_, *fileSize).value_or(0);
  size_ = *fileSize - base_;
  char header[kMixHeaderSize] = {};
  // Only the magic is checked first, so a short file that is not a container gets the format
  // message rather than the broken one.
  bool magicOk = size_ >= 4 && ReadAt(0, header, 4) && std::memcmp(header, kMagic, 4) == 0;
  if (!magicOk) Broken(Quoted(fileName_) + SJ("は、TFileMixHeaderでは形式が違うため読めません。"));
  std::string brokenText = SJ("合成ファイル") + Quoted(fileName_) + SJ("が壊れています。");
  if (size_ < kMixHeaderSize || !ReadAt(0, header, kMixHeaderSize)) Broken(brokenText);
  // The entry count is two bytes at offset 5. The whole directory must fit inside the container.
  uint64_t count = Le(header + 5, 2);
  uint64_t dirEnd = kMixHeaderSize + kMixEntrySize * count;
  if (dirEnd > size_) Broken(brokenText);
  std::string dir(dirEnd - kMixHeaderSize, '\0');
  if (!ReadAt(kMixHeaderSize, dir.data(), dir.size())) Broken(brokenText);
  for (uint64_t i = 0; i < count; ++i) {
    const char* e = dir.data() + i * kMixEntrySize;
    TFileMixEntry entry;
    // Names are upper-cased here and in Find, so lookups ignore ASCII case.
    entry.name = UpperAscii(std::string_view(e, strnlen(e, kMixNameSize)));
    entry.offset = static_cast<uint32_t>(Le(e + 256, 4));
    entry.length = static_cast<uint32_t>(Le(e + 260, 4));
    entry.flag = static_cast<uint8_t>(e[264]);
    // Each member must lie inside the container. The sum is taken in 64 bits, so offset plus
    // length cannot wrap.
    if (uint64_t{entry.offset} + entry.length > size_) Broken(brokenText);
    // A repeated name keeps both entries, but the index points at the later one.
    index_[entry.name] = entries_.size();
    entries_.push_back(std::move(entry));
  }
}

bool TFileMixReader::ReadAt(uint64_t offset, char* buf, size_t n) const {
  // Offsets are relative to base_. The bounds test is written so that offset + n never overflows.
  return fd_ >= 0 && offset <= size_ && n <= size_ - offset && PreadAll(fd_, base_ + offset, buf, n);
}

const TFileMixEntry* TFileMixReader::Find(std::string_view name) const {
  auto it = index_.find(UpperAscii(name));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

std::optional<std::string> TFileMixReader::Extract(std::string_view name) const {
  const TFileMixEntry* e = Find(name);
  if (!e) return std::nullopt;
  TCipher data(std::string(e->length, '\0'));
  if (!ReadAt(e->offset, data.Stream.data(), e->length)) return std::nullopt;
  // Flag 1 members are unscrambled with the writer's key; other flags are returned as stored.
  if (e->flag == 1) data.Scramble(MemberKey());
  return std::move(data.Stream);
}

bool TFileMixReader::ExtractToFile(std::string_view name, const std::string& path) const {
  auto data = Extract(name);
  return data && WriteFileReplacing(OsPath(path), *data);
}

bool TFileMixReader::CopyContainer(const std::string& path) const {
  if (fd_ < 0) return false;
  TFileReplacer out;
  if (!out.Open(OsPath(path))) return false;
  std::string buf(1 << 16, '\0');
  // Copies only the container part, from base_ on, in 64 KiB chunks. Any failed read or write
  // returns false before Commit.
  for (uint64_t pos = 0; pos < size_;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), size_ - pos));
    if (!ReadAt(pos, buf.data(), n) || !out.Write(std::string_view(buf.data(), n))) return false;
    pos += n;
  }
  return out.Commit();
}

// ---- writer ----

void TFileMixWriter::AddMember(const std::string& path, const std::string& name, int flag) {
  // The flag is folded into 0..255 the same way ParseMemberLine folds it.
  lines_.push_back(path + "=" + name + "=" + std::to_string(((flag % 256) + 256) % 256));
}

void TFileMixWriter::SetText(std::string_view text) {
  lines_.clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t eol = text.find_first_of("\r\n", i);
    if (eol == std::string_view::npos) eol = text.size();
    if (eol > i) lines_.emplace_back(text.substr(i, eol - i));
    // A CRLF pair is stepped over as one break, and a lone CR or LF counts as one break. Blank
    // lines are dropped.
    i = eol + ((eol + 1 < text.size() && text[eol] == '\r' && text[eol + 1] == '\n') ? 2 : 1);
  }
}

std::string TFileMixWriter::Text() const {
  std::string out;
  for (const auto& line : lines_) out += line + "\r\n";
  return out;
}

bool TFileMixWriter::Save(const std::string& path) const {
  // The count field has two bytes, so at most 65535 members are stored.
  if (lines_.size() > 65535) return false;
  TFileReplacer out;
  if (!out.Open(OsPath(path))) return false;
  // Member data starts right after the directory. Zeros hold the place of the header and directory
  // until those are written.
  uint64_t pos = kMixHeaderSize + kMixEntrySize * lines_.size();
  if (!out.Write(std::string(pos, '\0'))) return false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    MemberLine member = ParseMemberLine(lines_[i]);
    auto bytes = ReadFileBytes(OsPath(member.path));
    // Offsets and lengths are four-byte fields, so the data may not end past 0xFFFFFFFF. One
    // unreadable member fails the whole save.
    if (!bytes || pos + bytes->size() > 0xFFFFFFFFu) return false;
    TCipher data(std::move(*bytes));
    if (member.flag == 1) data.Scramble(MemberKey());
    std::string entry(kMixEntrySize, '\0');
    std::string name = DirectoryName(member.name);
    std::copy(name.begin(), name.end(), entry.begin());
    PutLe(entry.data() + 256, pos, 4);
    PutLe(entry.data() + 260, data.Stream.size(), 4);
    entry[264] = static_cast<char>(member.flag);
    if (!out.WriteAt(kMixHeaderSize + kMixEntrySize * i, entry) || !out.WriteAt(pos, data.Stream))
      return false;
    pos += data.Stream.size();
  }
  char header[kMixHeaderSize];
  std::memcpy(header, kMagic, 4);
  // After the magic, byte 4 is 1, bytes 5-6 hold the member count and bytes 7-10 the total size.
  // The header is written last because only then is that size known.
  header[4] = 1;
  PutLe(header + 5, lines_.size(), 2);
  PutLe(header + 7, pos, 4);
  return out.WriteAt(0, std::string_view(header, kMixHeaderSize)) && out.Commit();
}

// ---- executables ----

std::optional<uint64_t> ElfImageEnd(const std::string& native) {
  // Gives the ELF image's end whether or not a container follows it.
  Fd file(native);
  auto size = file.Size();
  return size ? ElfEnd(file.fd, *size) : std::nullopt;
}

std::optional<uint64_t> EmbeddedContainerOffset(const std::string& native) {
  Fd file(native);
  auto size = file.Size();
  return size ? ContainerAfterElf(file.fd, *size) : std::nullopt;
}

std::optional<std::string> FindEmbeddedContainer(const std::string& path) {
  std::string native = OsPath(path);
  Fd file(native);
  auto size = file.Size();
  auto start = size ? ContainerAfterElf(file.fd, *size) : std::nullopt;
  if (!start) return std::nullopt;
  // The bytes run from the container's start to the end of the file.
  std::string bytes(*size - *start, '\0');
  if (!PreadAll(file.fd, *start, bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

}  // namespace miro
