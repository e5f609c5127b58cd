/*
 * Unpacks an archive, which may sit inside a larger file, into a target folder through the
 * libarchive function table from Api(), and also finds and probes such archives. Extract opens the
 * file, wraps a byte window of it in a Source whose callbacks feed a reader from OpenReader, and
 * walks the headers. Each entry name becomes CP932 bytes, or stays UTF-8 when it has no CP932
 * form. SafeEntryParts or SafeUtf8Parts then cleans it into parts, and the entry is refused, made
 * as a folder, or written by WriteEntry. Folders below the target are entered with openat relative
 * to the previous descriptor, so a chain of Fd objects carries the path. A Utf8Scope is alive
 * while libarchive reads names.
 */
#include "archive/extract.h"

#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/archive_api.h"

namespace miro::arc {
namespace {

// Bytes in these ranges start a two-byte CP932 character whose second byte may be any value, even
// "\" or "/", so splitting has to go character by character.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// CP932 -> UTF-8; a character that does not convert becomes "?".
std::string Cp932ToUtf8(std::string_view s) {
  // When the converter cannot be opened, the bytes come back unchanged.
  iconv_t cd = ::iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(s);
  std::string out;
  for (size_t i = 0; i < s.size();) {
    // Converting one character per call makes a bad character cost a single "?" while the rest
    // still converts; a lead byte in last place goes in alone, fails, and gives "?".
    size_t len = IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    char in[2] = {s[i], len == 2 ? s[i + 1] : '\0'};
    char buf[8];
    char* ip = in;
    char* op = buf;
    size_t il = len, ol = sizeof buf;
    // Input left unconsumed (il != 0) counts as a failure, the same as an error return.
    if (::iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) {
      out += '?';
    } else {
      out.append(buf, op - buf);
    }
    i += len;
  }
  ::iconv_close(cd);
  return out;
}

// The name's parts (CP932) split at "\" and "/" where a character begins.
std::vector<std::string> SplitName(std::string_view s) {
  // Starts with one empty part, so "\a\b" gives {"", "a", "b"} and "a//b" has an empty middle
  // part; callers skip empty parts.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    // A trail byte equal to "\" or "/" stays inside its character and does not split.
    if (IsLead(c) && i + 1 < s.size()) {
      parts.back().append(s.substr(i, 2));
      i += 2;
    } else {
      if (c == '\\' || c == '/') parts.emplace_back();
      else parts.back() += static_cast<char>(c);
      ++i;
    }
  }
  return parts;
}

// Only a first part of exactly two characters such as "C:" counts; "C:x" stays a plain name.
bool IsDrive(const std::string& part) {
  return part.size() == 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// Owns one descriptor and closes it on destruction; it is move-only, and a move leaves the source
// at -1 so only one owner closes.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() { if (fd >= 0) ::close(fd); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd >= 0) ::close(fd);
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
};

// Enters (making when missing) the folder `name` below `dir`, never through
// a symbolic link.
int EnterFolder(int dir, const std::string& name) {
  // O_NOFOLLOW makes the open fail when name is a symbolic link, so no link is ever entered.
  int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  // Only a missing name is created; any other failure, such as a link or a file in the way,
  // returns -1 with errno set.
  if (errno != ENOENT) return -1;
  // EEXIST is accepted because the name may appear between the two calls; the second open still
  // refuses a link.
  if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Makes every folder of a native path, component by component.
bool MakeFolderPath(const std::string& path) {
  // Unlike EnterFolder, plain mkdir and stat follow links here, since this path is the target
  // itself and not an entry name; "/tmp/x/" makes "/tmp" then "/tmp/x", and j > i skips empty
  // pieces.
  std::string so_far = path.size() && path[0] == '/' ? "/" : "";
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) {
      so_far += path.substr(i, j - i);
      if (::mkdir(so_far.c_str(), 0777) != 0 && errno != EEXIST) return false;
      so_far += '/';
    }
    i = j + 1;
  }
  struct stat st;
  // mkdir reports EEXIST even for a file, so only this final stat confirms a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// libarchive may have no message, so a fixed text is returned.
std::string Reason(const ArchiveApi& api, archive* a) {
  const char* s = api.archive_error_string(a);
  return s ? s : "unknown error";
}

// The entry's name as CP932 bytes: libarchive's UTF-8 form when it could
// convert the name, else the raw bytes.
std::string EntryNameCp932(const ArchiveApi& api, archive_entry* e, std::string& utf8) {
  // A UTF-8 name is converted back to CP932 so both kinds of name are cleaned by SafeEntryParts;
  // utf8 always receives the readable form used in reports.
  if (const char* u = api.archive_entry_pathname_utf8(e)) {
    utf8 = u;
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    std::string out;
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      std::string in = utf8;
      std::string buf(in.size() * 2 + 4, '\0');
      char* ip = in.data();
      char* op = buf.data();
      size_t il = in.size(), ol = buf.size();
      // Any failure, including running out of output room, leaves ok false and leads to the empty
      // return, which marks a name without a CP932 form.
      bool ok = ::iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1);
      ::iconv_close(cd);
      if (ok) return buf.substr(0, buf.size() - ol);
    }
    // Characters without a CP932 form: clean the UTF-8 name as it is.
    return {};
  }
  // With no UTF-8 form, the raw header bytes are taken as CP932 and converted only for reporting.
  const char* raw = api.archive_entry_pathname(e);
  std::string bytes = raw ? raw : "";
  utf8 = Cp932ToUtf8(bytes);
  return bytes;
}

// Parts for a UTF-8 name that has no CP932 form (the same rules).
std::optional<std::vector<std::string>> SafeUtf8Parts(std::string_view utf8) {
  // The rules are those of SafeEntryParts but applied to bytes; UTF-8 continuation bytes are never
  // "/" or "\", so splitting byte by byte is exact.
  std::vector<std::string> parts(1), out;
  for (char c : utf8) {
    if (c == '\\' || c == '/') parts.emplace_back();
    else parts.back() += c;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i == 0 && IsDrive(parts[i])) continue;
    if (parts[i].empty() || parts[i] == ".") continue;
    if (parts[i] == "..") return std::nullopt;
    out.push_back(parts[i]);
  }
  // A name made only of separators, "." parts or a drive gives nothing, which the caller counts as
  // refused.
  if (out.empty()) return std::nullopt;
  return out;
}

// Loops over short writes and retries on EINTR until all n bytes are written; any other error
// returns false with errno set.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Writes one regular file below the target; "" or the reason.
std::string WriteEntry(const ArchiveApi& api, archive* a, archive_entry* e, int root,
                       const std::vector<std::string>& parts) {
  // Works on a duplicate so that dir can be replaced by each entered folder while root stays open
  // for later entries.
  Fd dir(::dup(root));
  // Every part but the last is a folder: {"a","b","f.txt"} enters a, then b, then creates f.txt in
  // b.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    Fd next(EnterFolder(dir.fd, parts[i]));
    if (next.fd < 0) return parts[i] + ": " + std::strerror(errno);
    dir = std::move(next);
  }
  const std::string& name = parts.back();
  // Only permission bits are kept; zero becomes 0666, 0600 is always added so the owner can write,
  // and the umask still applies on creation.
  mode_t perm = api.archive_entry_perm(e) & 0777;
  if (perm == 0) perm = 0666;
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  // O_TRUNC overwrites a file of the same name, and O_NOFOLLOW makes a final symbolic link fail
  // with ELOOP instead of being written through.
  Fd out(::openat(dir.fd, name.c_str(), flags, perm | 0600));
  if (out.fd < 0 && errno == ELOOP) {  // a link in the way is replaced, never followed
    ::unlinkat(dir.fd, name.c_str(), 0);
    out.fd = ::openat(dir.fd, name.c_str(), flags, perm | 0600);
  }
  if (out.fd < 0) return name + ": " + std::strerror(errno);
  const void* block;
  size_t size;
  la_int64_t offset;
  int64_t written = 0;
  for (;;) {
    // Blocks come with their offset in the entry, and ARCHIVE_WARN counts as success.
    int r = api.archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return Reason(api, a);
    // A block that starts past what was written is reached by seeking, which leaves a hole:
    // written 4096 and offset 65536 seek to 65536.
    if (offset > written) {  // a hole in a sparse entry
      if (::lseek(out.fd, offset, SEEK_SET) < 0) return std::strerror(errno);
      written = offset;
    }
    if (!WriteAll(out.fd, static_cast<const char*>(block), size)) return name + ": " + std::strerror(errno);
    written += static_cast<int64_t>(size);
  }
  // Sets the length to the last written or seeked-to position, so a gap that only moved the
  // position still counts toward the size.
  if (::ftruncate(out.fd, written) != 0) return name + ": " + std::strerror(errno);
  if (api.archive_entry_mtime_is_set(e)) {
    // Sets only the modification time, in whole seconds; UTIME_OMIT keeps the access time, and a
    // failure here is ignored.
    timespec times[2] = {{0, UTIME_OMIT}, {api.archive_entry_mtime(e), 0}};
    ::futimens(out.fd, times);
  }
  return {};
}

// The bytes of the archive: a window [base, end) of an open file, so that
// an archive appended to a program reads as if it stood alone.
struct Source {
  // fd is borrowed and not closed here; pos counts from base, so libarchive sees offsets 0 to end
  // - base.
  int fd;
  int64_t base, end, pos = 0;
  // One buffer is reused by every Read, so a block handed to libarchive holds only until the next
  // call.
  char buf[65536];

  static la_ssize_t Read(archive*, void* data, const void** block) {
    auto* s = static_cast<Source*>(data);
    int64_t left = s->end - s->base - s->pos;
    // Reads never cross end; at the end want is 0 and Read returns 0, which ends the data, and a
    // failed pread returns -1.
    size_t want = static_cast<size_t>(std::min<int64_t>(left, sizeof s->buf));
    ssize_t n;
    do {
      n = want ? ::pread(s->fd, s->buf, want, s->base + s->pos) : 0;
    } while (n < 0 && errno == EINTR);
    if (n > 0) s->pos += n;
    *block = s->buf;
    return n;
  }
  static la_int64_t Skip(archive*, void* data, la_int64_t request) {
    auto* s = static_cast<Source*>(data);
    // Moves at most what remains and never backwards; the returned count tells libarchive how far
    // it went.
    int64_t n = std::max<int64_t>(0, std::min<int64_t>(request, s->end - s->base - s->pos));
    s->pos += n;
    return n;
  }
  static la_int64_t Seek(archive*, void* data, la_int64_t offset, int whence) {
    auto* s = static_cast<Source*>(data);
    int64_t size = s->end - s->base;
    // SEEK_END is taken from the window size, so size 384 with offset -16 gives 368; a target
    // outside 0..size returns ARCHIVE_FATAL and leaves pos unchanged.
    int64_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s->pos + offset : size + offset;
    if (to < 0 || to > size) return ARCHIVE_FATAL;
    s->pos = to;
    return to;
  }
};

struct ReadCloser {
  const ArchiveApi* api;
  // The deleter carries the table because libarchive is reached only through it.
  void operator()(archive* a) const { api->archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReadCloser>;

// Opens the archive in the source with every format and filter, names read
// as CP932 unless marked UTF-8.
Reader OpenReader(const ArchiveApi& api, Source& source, std::string* why = nullptr) {
  Reader a(api.archive_read_new(), ReadCloser{&api});
  if (!a) return a;
  api.archive_read_support_format_all(a.get());
  api.archive_read_support_filter_all(a.get());
  for (const char* module : {"zip", "lha", "rar", "cab", "iso9660", "cpio", "tar"}) {
    std::string option = std::string(module) + ":hdrcharset=CP932";
    // The result of each option call is not checked, so a module that rejects the option is passed
    // over.
    api.archive_read_set_options(a.get(), option.c_str());
  }
  api.archive_read_set_read_callback(a.get(), &Source::Read);
  api.archive_read_set_skip_callback(a.get(), &Source::Skip);
  api.archive_read_set_seek_callback(a.get(), &Source::Seek);
  // Every callback receives &source, so the source must outlive the reader.
  api.archive_read_set_callback_data(a.get(), &source);
  if (api.archive_read_open1(a.get()) != ARCHIVE_OK) {
    // The message is copied before reset frees the reader; with why null nothing is reported.
    if (why) *why = Reason(api, a.get());
    a.reset();
  }
  return a;
}

// The window of the file holding the archive that starts at offset: up to
// the trailer of a self-extracting program, else to the end.
std::unique_ptr<Source> OpenSource(int fd, uint64_t offset) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  auto s = std::make_unique<Source>();
  s->fd = fd;
  s->base = static_cast<int64_t>(offset);
  // With an offset, the trailer is cut off the end: a 1000-byte file with offset 600 gives the
  // window [600, 984); offset 0 means a standalone archive with no trailer.
  s->end = offset > 0 ? st.st_size - static_cast<int64_t>(kSfxTrailerSize) : st.st_size;
  if (s->end < s->base) return nullptr;
  return s;
}

}  // namespace

std::optional<std::vector<std::string>> SafeEntryParts(std::string_view cp932) {
  // A name ends at its first zero byte, as the file system would end it.
  cp932 = cp932.substr(0, cp932.find('\0'));
  std::vector<std::string> parts = SplitName(cp932), out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i == 0 && IsDrive(parts[i])) continue;
    if (parts[i].empty() || parts[i] == ".") continue;
    if (parts[i] == "..") return std::nullopt;
    // The converted part is checked again: the conversion decides what the
    // file system sees.
    std::string utf8 = Cp932ToUtf8(parts[i]);
    // A part whose conversion is empty is skipped, as "." is.
    if (utf8.empty() || utf8 == ".") continue;
    // A part that becomes ".." or gains "/" once converted refuses the whole name.
    if (utf8 == ".." || utf8.find('/') != std::string::npos) return std::nullopt;
    out.push_back(std::move(utf8));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

Utf8Scope::Utf8Scope() {
  // uselocale changes only the calling thread; if "C.UTF-8" does not exist, mine_ stays null and
  // nothing changes.
  locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (l) {
    mine_ = l;
    saved_ = ::uselocale(l);
  }
}

Utf8Scope::~Utf8Scope() {
  // The previous locale is restored before the installed one is freed, so the freed locale is
  // never left in use.
  if (mine_) {
    ::uselocale(static_cast<locale_t>(saved_));
    ::freelocale(static_cast<locale_t>(mine_));
  }
}

ExtractReport Extract(const std::string& archivePath, uint64_t offset, const std::string& folder,
                      bool keepPaths) {
  ExtractReport report;
  const ArchiveApi* api = Api();
  if (!api) {
    report.error = std::string(kArchiveLibrary) + " cannot be loaded";
    return report;
  }
  // Declared before the reader, so it is destroyed after the reader is freed.
  Utf8Scope utf8;
  Fd file(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // When open succeeded but the file is not a regular file, EINVAL is reported.
    report.error = archivePath + ": " + std::strerror(file.fd < 0 ? errno : EINVAL);
    return report;
  }
  if (!MakeFolderPath(folder)) {
    // ENOTDIR is used when MakeFolderPath left errno at zero.
    report.error = folder + ": " + std::strerror(errno ? errno : ENOTDIR);
    return report;
  }
  Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.fd < 0) {
    report.error = folder + ": " + std::strerror(errno);
    return report;
  }
  auto source = OpenSource(file.fd, offset);
  std::string why = "not an archive";
  // Without a source (a file that is not regular, or an offset past its end), "not an archive" is
  // reported; OpenReader replaces why with libarchive's message when opening fails.
  Reader a = source ? OpenReader(*api, *source, &why) : Reader(nullptr, ReadCloser{api});
  if (!a) {
    report.error = why;
    return report;
  }
  archive_entry* e;
  for (;;) {
    int r = api->archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    // Warnings are accepted; an error stops the loop, and files already written stay, counted in
    // report.files.
    if (r < ARCHIVE_WARN) {
      report.error = Reason(*api, a.get());
      break;
    }
    std::string utf8;
    std::string cp932 = EntryNameCp932(*api, e, utf8);
    // An empty CP932 name beside a UTF-8 one means the name had no CP932 form, so the UTF-8 rules
    // apply.
    auto parts = cp932.empty() && !utf8.empty() ? SafeUtf8Parts(utf8) : SafeEntryParts(cp932);
    if (!parts) {
      // Names that are only the current folder clean to nothing but are dropped without being
      // reported.
      if (!utf8.empty() && utf8 != "." && utf8 != "./") report.refused.push_back(utf8);
      continue;
    }
    // {"a","b","f.txt"} becomes {"f.txt"}; two entries with the same last name then write the same
    // file, and the later one replaces the earlier.
    if (!keepPaths) parts->erase(parts->begin(), parts->end() - 1);
    mode_t type = api->archive_entry_filetype(e);
    if (type == 0) type = AE_IFREG;  // formats without file types (ar: "644") hold plain files
    // Folder entries make folders only when paths are kept.
    if (type == AE_IFDIR) {
      if (!keepPaths) continue;
      Fd dir(::dup(root.fd));
      for (const std::string& p : *parts) {
        Fd next(EnterFolder(dir.fd, p));
        if (next.fd < 0) {
          report.error = p + ": " + std::strerror(errno);
          return report;
        }
        dir = std::move(next);
      }
      continue;
    }
    // Any type other than a folder or a regular file is reported as refused and skipped.
    if (type != AE_IFREG) {  // links and devices are never made
      report.refused.push_back(utf8);
      continue;
    }
    // WriteEntry consumes the entry's data; for folders and refused entries the data is left for
    // archive_read_next_header to pass over.
    std::string why = WriteEntry(*api, a.get(), e, root.fd, *parts);
    if (!why.empty()) {
      report.error = why;
      break;
    }
    ++report.files;
  }
  return report;
}

std::optional<uint64_t> SfxArchiveOffset(const std::string& path) {
  // The trailer's first eight bytes are read from byte 7 down, so 58 02 00 00 00 00 00 00 gives
  // 0x258, which is 600.
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size < static_cast<off_t>(kSfxTrailerSize))
    return std::nullopt;
  unsigned char t[kSfxTrailerSize];
  if (::pread(f.fd, t, sizeof t, st.st_size - static_cast<off_t>(sizeof t)) != static_cast<ssize_t>(sizeof t))
    return std::nullopt;
  if (std::memcmp(t + 8, kSfxMark.data(), 8) != 0) return std::nullopt;
  uint64_t offset = 0;
  for (int i = 7; i >= 0; --i) offset = offset << 8 | t[i];
  // The offset must lie before the trailer, so the window OpenSource makes from it is never empty.
  if (offset >= static_cast<uint64_t>(st.st_size) - kSfxTrailerSize) return std::nullopt;
  return offset;
}

std::optional<std::pair<int, int>> ProbeFormat(const std::string& path, uint64_t offset) {
  const ArchiveApi* api = Api();
  if (!api) return std::nullopt;
  Utf8Scope utf8;
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto source = OpenSource(file.fd, offset);
  if (!source) return std::nullopt;
  Reader a = OpenReader(*api, *source);
  if (!a) return std::nullopt;
  archive_entry* e;
  // Reading one header lets libarchive settle on a format before its codes are asked for.
  if (api->archive_read_next_header(a.get(), &e) < ARCHIVE_WARN) return std::nullopt;
  return std::pair{api->archive_format(a.get()), api->archive_filter_code(a.get(), 0)};
}

}  // namespace miro::arc
