/*
 * Carries out the file and folder operations of fileops.h with POSIX calls. SourceEntries turns a
 * source argument into native paths: the wildcard matches of its last component, or the one
 * existing entry. ForEachSource pairs each of these with a place from DestinationFor and passes
 * the pair to a copy or move step. CopyNative, RemoveTreeNative, TreeSize and RemoveMatches each
 * walk a tree by recursion, capped at kMaxDepth levels; copies can report progress through a
 * CopyFollower. Attribute bits are built from the mode bits, a leading dot in the name and a
 * decimal number kept in an extended attribute.
 */
#include "system/fileops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/paths.h"
#include "core/sjis.h"
#include "system/listing.h"

namespace miro::files {
namespace {

// Depth counts from 0 at the entry named; past this a copy fails, a removal stops, and a size
// counts nothing.
constexpr int kMaxDepth = 256;  // folder nesting followed by copies and removals
// The attribute holds, as decimal text, every bit except the four below, which are always taken
// from the file itself.
constexpr char kAttributeName[] = "user.mirosoka.attributes";
constexpr uint32_t kReadOnly = 1, kHidden = 2, kFolder = 16, kNormal = 128;

// lstat examines a symbolic link itself, so the walks below never follow links into other trees.
bool LStat(const std::string& native, struct stat& st) { return ::lstat(native.c_str(), &st) == 0; }

std::string Join(const std::string& folder, const std::string& name) {
  // Adds a separator only when needed: ("/a/", "b") and ("/a", "b") both give "/a/b".
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string BaseName(const std::string& native) {
  // The search starts before the last character so that a trailing slash is skipped: "/x/y/" finds
  // the slash at 2, which gives "y/" and then "y".
  size_t slash = native.find_last_of('/', native.size() > 1 ? native.size() - 2 : 0);
  std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

std::string ParentOf(const std::string& native) {
  // "a" gives ".", "/a" gives "/", and "/a/b" gives "/a".
  size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

std::string AbsoluteNative(const std::string& native) {
  if (!native.empty() && native[0] == '/') return native;
  // A relative path is joined straight onto the native current folder, with no separator added
  // here.
  return ToNativePath(CurrentFolder()) + native;
}

bool EndsWithSeparator(std::string_view path) {
  return !path.empty() && LastSeparator(path) == path.size() - 1;
}

// The native paths a source argument names: the matches of a wildcard in
// its last component, else the one entry when it exists.
std::vector<std::string> SourceEntries(std::string_view source) {
  std::vector<std::string> out;
  // Only the last component may hold a wildcard; each match is joined to the source's folder part
  // before conversion.
  if (listing::HasWildcard(ExtractFileName(source))) {
    std::string folder = ExtractFilePath(source);
    for (const auto& e : listing::List(source)) out.push_back(OsPath(folder + e.name));
    return out;
  }
  std::string native = OsPath(source);
  struct stat st;
  // lstat, so a link whose target is gone still counts as an entry; a missing plain name gives an
  // empty list, which callers take as nothing matched.
  if (LStat(native, st)) out.push_back(native);
  return out;
}

// Makes every prefix that ends at a slash, in order: "/a/b" tries "/a" and then "/a/b". EEXIST is
// accepted at each step, so the final stat checks that the whole path really is a folder.
bool MakeFoldersNative(const std::string& native) {
  std::string path;
  size_t pos = 0;
  while (pos <= native.size()) {
    size_t slash = native.find('/', pos);
    if (slash == std::string::npos) slash = native.size();
    path = native.substr(0, slash);
    pos = slash + 1;
    if (path.empty()) continue;
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The caller following a copy, and the bytes copied so far.
struct CopyFollower {
  // A reference to the caller's function, so the follower must not outlive it; the function is
  // given the running total, not the step.
  const std::function<bool(uint64_t)>& tell;
  uint64_t copied = 0;
  // Latches: once the function answers false it is never asked again, and every later Tell returns
  // false.
  bool stopped = false;
  bool Tell(uint64_t more) {
    copied += more;
    if (!stopped && !tell(copied)) stopped = true;
    return !stopped;
  }
};

// The output goes through TFileReplacer and Commit is reached only when every read, write and
// progress answer succeeded, so a stopped or failed copy never commits.
bool CopyRegular(const std::string& from, const std::string& to, mode_t mode, CopyFollower* follow) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  TFileReplacer out;
  bool ok = out.Open(to);
  // Only the permission bits of the source are copied; a failing fchmod does not stop the copy.
  if (ok) ::fchmod(out.fd(), mode & 07777);
  std::vector<char> buf(1 << 16);
  while (ok) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read of 0 is the end of the file (success); a negative read other than EINTR is failure.
      ok = n == 0;
      break;
    }
    ok = out.Write(std::string_view(buf.data(), static_cast<size_t>(n)));
    // A false answer from the follower ends the loop with ok false, so the file is not committed.
    if (ok && follow) ok = follow->Tell(static_cast<uint64_t>(n));
  }
  ::close(in);
  return ok && out.Commit();
}

bool CopyLink(const std::string& from, const std::string& to) {
  std::vector<char> target(PATH_MAX + 1);
  // readlink does not add a terminator, so one byte is reserved; an empty or failed read fails the
  // copy.
  ssize_t n = ::readlink(from.c_str(), target.data(), target.size() - 1);
  if (n <= 0) return false;
  // The link is made under a temporary name in the destination folder and then renamed over the
  // target, so an existing entry there is replaced in one step.
  std::string temp = Join(ParentOf(to), "." + BaseName(to) + ".link-" + std::to_string(::getpid()));
  ::unlink(temp.c_str());
  if (::symlink(std::string(target.data(), static_cast<size_t>(n)).c_str(), temp.c_str()) != 0) return false;
  if (::rename(temp.c_str(), to.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

bool CopyNative(const std::string& from, const std::string& to, int depth, CopyFollower* follow = nullptr) {
  struct stat st;
  // A copy that was already stopped fails at once, before anything is touched.
  if (depth > kMaxDepth || !LStat(from, st) || (follow && follow->stopped)) return false;
  if (S_ISLNK(st.st_mode) || S_ISREG(st.st_mode)) {
    bool ok = S_ISLNK(st.st_mode) ? CopyLink(from, to) : CopyRegular(from, to, st.st_mode, follow);
    if (ok && follow) follow->Tell(0);  // a stop asked now holds from the next entry on
    return ok;
  }
  // Devices, pipes and sockets are not copied and count as failures.
  if (!S_ISDIR(st.st_mode)) return false;
  // An existing folder is accepted, so a copy merges into it; a new folder takes the source's
  // permission bits.
  if (::mkdir(to.c_str(), st.st_mode & 07777) != 0 && errno != EEXIST) return false;
  DIR* dir = ::opendir(from.c_str());
  if (!dir) return false;
  bool ok = true;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // The recursive call comes first so every entry is tried even after one fails; ok keeps any
    // failure.
    ok = CopyNative(Join(from, name), Join(to, name), depth + 1, follow) && ok;
    if (follow && follow->stopped) break;
  }
  ::closedir(dir);
  return ok;
}

// Files and links are unlinked. Failures inside a folder are ignored, and the result depends only
// on the final rmdir, which fails if anything is left.
bool RemoveTreeNative(const std::string& native, int depth) {
  struct stat st;
  if (depth > kMaxDepth || !LStat(native, st)) return false;
  if (!S_ISDIR(st.st_mode)) return ::unlink(native.c_str()) == 0;
  if (DIR* dir = ::opendir(native.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") RemoveTreeNative(Join(native, name), depth + 1);
    }
    ::closedir(dir);
  }
  return ::rmdir(native.c_str()) == 0;
}

// Where entries go for a copy or move: a folder to put them in, or the
// new name of the one entry.
struct Destination {
  std::string native;
  bool intoFolder;
};

// Several is true when the source has a wildcard. An existing folder, several entries or a
// trailing separator mean "put into" (for example "a.txt" to "b/" gives b/a.txt); otherwise the
// target is the new name and only its parent is made.
std::optional<Destination> DestinationFor(std::string_view target, bool several) {
  std::string native = OsPath(target);
  struct stat st;
  bool existingFolder = ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (existingFolder || several || EndsWithSeparator(target)) {
    if (!MakeFoldersNative(native)) return std::nullopt;
    return Destination{native, true};
  }
  native = OsPathForCreate(target);
  if (!MakeFoldersNative(ParentOf(native))) return std::nullopt;
  return Destination{native, false};
}

template <typename Op>
bool ForEachSource(std::string_view source, std::string_view target, Op op) {
  std::vector<std::string> sources = SourceEntries(source);
  if (sources.empty()) return false;
  auto dest = DestinationFor(target, listing::HasWildcard(ExtractFileName(source)));
  if (!dest) return false;
  bool ok = true;
  for (const std::string& from : sources) {
    // When putting into a folder, each entry keeps its own name.
    std::string to = dest->intoFolder ? Join(dest->native, BaseName(from)) : dest->native;
    // A folder copied or moved into itself would never end.
    if (IsInsideFolder(CanonicalNative(to), CanonicalNative(from)) ||
        CanonicalNative(to) == CanonicalNative(from)) {
      // An entry that would land on or inside itself fails, but the remaining sources are still
      // handled.
      ok = false;
      continue;
    }
    // op runs before the && so every source is attempted.
    ok = op(from, to) && ok;
  }
  return ok;
}

std::string PercentEncoded(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    // Letters, digits and "/-_.~" are kept; any other byte becomes %XX in upper-case hex, so a
    // space becomes "%20".
    if (std::isalnum(c) || std::strchr("/-_.~", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string TrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME is used only when it is absolute; otherwise HOME is used, with "/" when HOME is
  // missing or relative.
  if (data && *data == '/') return Join(data, "Trash");
  const char* home = std::getenv("HOME");
  return Join(home && *home == '/' ? home : "/", ".local/share/Trash");
}

// Reserves a name by making the .trashinfo record with O_EXCL, then moves the entry to the same
// name under files/. Names tried are base, base.2, base.3 and so on up to base.9999.
bool TrashOne(const std::string& native) {
  std::string trash = TrashFolder();
  std::string files = Join(trash, "files"), info = Join(trash, "info");
  if (!MakeFoldersNative(files) || !MakeFoldersNative(info)) return false;
  ::chmod(trash.c_str(), 0700);
  std::string absolute = AbsoluteNative(native);
  std::string base = BaseName(absolute);
  char when[32];
  std::time_t now = std::time(nullptr);
  struct tm tm;
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", localtime_r(&now, &tm));
  std::string record = "[Trash Info]\nPath=" + PercentEncoded(absolute) + "\nDeletionDate=" + when + "\n";
  for (int n = 1; n < 10000; ++n) {
    std::string name = n == 1 ? base : base + "." + std::to_string(n);
    std::string infoPath = Join(info, name + ".trashinfo"), filePath = Join(files, name);
    int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The record name is taken, so the next number is tried.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    struct stat st;
    bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    written = ::close(fd) == 0 && written;
    // The record was reserved here, but the name in files/ is taken, so the record is removed and
    // the next number is tried.
    if (written && LStat(filePath, st)) {  // taken by a file without its record
      ::unlink(infoPath.c_str());
      continue;
    }
    bool moved = written && ::rename(native.c_str(), filePath.c_str()) == 0;
    // rename cannot cross file systems (EXDEV), so the entry is copied and then removed; a copy
    // that fails is cleared from the trash.
    if (!moved && written && errno == EXDEV) {
      moved = CopyNative(native, filePath, 0);
      if (moved) moved = RemoveTreeNative(native, 0);
      else RemoveTreeNative(filePath, 0);
    }
    // Any failure also removes the record, so the trash keeps no record without its entry.
    if (!moved) ::unlink(infoPath.c_str());
    return moved;
  }
  return false;
}

std::optional<uint32_t> StoredAttributes(const std::string& native) {
  char buf[32];
  // At most 31 bytes are read, with room kept for the terminator; a missing attribute or an error
  // gives nothing, and text that is not a number gives 0.
  ssize_t n = ::getxattr(native.c_str(), kAttributeName, buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  buf[n] = '\0';
  return static_cast<uint32_t>(std::strtoul(buf, nullptr, 10));
}

std::optional<struct stat> FirstMatchStat(std::string_view pattern) {
  std::vector<std::string> entries = SourceEntries(pattern);
  struct stat st;
  // stat follows links, unlike SourceEntries, so a matched link whose target is gone gives
  // nothing.
  if (entries.empty() || ::stat(entries.front().c_str(), &st) != 0) return std::nullopt;
  return st;
}

}  // namespace

std::string_view TrimControl(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

bool SaveFile(std::string_view path, std::string_view data) {
  return WriteFileReplacing(OsPathForCreate(path), data);
}

std::optional<bool> AppendFile(std::string_view path, std::string_view data) {
  std::string native = OsPath(path);
  struct stat st;
  // Nothing for an empty path, a missing entry or a folder; false only once the file exists but
  // cannot be opened or written.
  if (path.empty() || ::stat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // Short writes continue from where they stopped; a write of 0 counts as failure.
    ok = n > 0;
    if (ok) data.remove_prefix(static_cast<size_t>(n));
  }
  return ::close(fd) == 0 && ok;
}

bool CopyEntries(std::string_view source, std::string_view target) {
  return ForEachSource(source, target, [](const std::string& from, const std::string& to) {
    return CopyNative(from, to, 0);
  });
}

bool CopyEntries(std::string_view source, std::string_view target,
                 const std::function<bool(uint64_t copied)>& follow) {
  // The follower lives for the whole call and keeps one running total over all sources.
  CopyFollower follower{follow};
  return ForEachSource(source, target, [&follower](const std::string& from, const std::string& to) {
    return CopyNative(from, to, 0, &follower);
  });
}

namespace {

uint64_t TreeSize(const std::string& native, int depth) {
  struct stat st;
  if (depth > kMaxDepth || !LStat(native, st)) return 0;
  // Only regular files count; links, other types and unreadable folders add 0.
  if (S_ISREG(st.st_mode)) return static_cast<uint64_t>(st.st_size);
  if (!S_ISDIR(st.st_mode)) return 0;
  uint64_t size = 0;
  if (DIR* dir = ::opendir(native.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") size += TreeSize(Join(native, name), depth + 1);
    }
    ::closedir(dir);
  }
  return size;
}

}  // namespace

uint64_t EntriesSize(std::string_view source) {
  uint64_t size = 0;
  for (const std::string& native : SourceEntries(source)) size += TreeSize(native, 0);
  return size;
}

bool MoveEntries(std::string_view source, std::string_view target) {
  return ForEachSource(source, target, [](const std::string& from, const std::string& to) {
    // rename replaces an existing file at the destination; errors other than EXDEV fail without
    // copying.
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    // The source is removed only after the whole copy succeeded.
    return CopyNative(from, to, 0) && RemoveTreeNative(from, 0);
  });
}

bool RenameNoReplace(std::string_view from, std::string_view to) {
  std::string a = OsPath(from), b = OsPathForCreate(to);
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS are taken to mean the flag is not supported; any other error, such as EEXIST,
  // is a failure.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link refuses an existing name.
  struct stat st;
  // link refuses an existing name; the old name is removed only after the new one exists.
  if (LStat(a, st) && !S_ISDIR(st.st_mode)) return ::link(a.c_str(), b.c_str()) == 0 && ::unlink(a.c_str()) == 0;
  // Folders cannot be hard-linked, so they are renamed only when lstat finds nothing at the new
  // name.
  return !LStat(b, st) && ::rename(a.c_str(), b.c_str()) == 0;
}

bool DeleteFiles(std::string_view pattern) {
  bool any = false;
  for (const std::string& native : SourceEntries(pattern)) {
    struct stat st;
    // Links are unlinked themselves and folders are skipped; true when at least one entry was
    // removed.
    if (LStat(native, st) && !S_ISDIR(st.st_mode) && ::unlink(native.c_str()) == 0) any = true;
  }
  return any;
}

bool TrashEntries(std::string_view pattern) {
  std::vector<std::string> entries = SourceEntries(pattern);
  // False when nothing matched; otherwise every entry is tried and any failure makes the result
  // false.
  bool ok = !entries.empty();
  for (const std::string& native : entries) ok = TrashOne(native) && ok;
  return ok;
}

bool MakeFolders(std::string_view path) { return MakeFoldersNative(OsPath(path)); }

namespace {

// The folder removal of the language: matches of pattern, dot-folders kept.
void RemoveMatches(const std::string& pattern, int depth) {
  // Each matching folder is emptied through a recursive call with "path/", then removed. Failures
  // of rmdir and unlink are ignored.
  if (depth > kMaxDepth) return;
  std::string folder = ExtractFilePath(pattern);
  for (const auto& e : listing::List(pattern)) {
    std::string path = folder + e.name;
    std::string native = OsPath(path);
    struct stat st;
    if (!LStat(native, st)) continue;
    if (S_ISDIR(st.st_mode)) {
      RemoveMatches(path + "/", depth + 1);
      ::rmdir(native.c_str());
    } else {
      ::unlink(native.c_str());
    }
  }
}

}  // namespace

void RemoveFolder(std::string_view path) {
  std::string p(path);
  if (p.empty()) return;
  if (!EndsWithSeparator(p) && !listing::HasWildcard(ExtractFileName(p))) {
    struct stat st;
    std::string native = OsPath(p);
    if (!LStat(native, st)) return;
    if (!S_ISDIR(st.st_mode)) {  // a link to a folder goes, not what it points to
      ::unlink(native.c_str());
      return;
    }
    // A plain folder name becomes "name/" so its contents are listed; for "x" this removes what
    // "x/" matches and then "x/" itself.
    p += '/';
  }
  RemoveMatches(p, 0);
  std::string folder = ExtractFilePath(p);
  // The folder part is removed last; rmdir quietly fails if anything, such as a dot-folder, is
  // still there.
  if (!folder.empty()) ::rmdir(OsPath(folder).c_str());
}

bool IsFolder(std::string_view path) { return DirectoryExists(path); }
bool IsFile(std::string_view path) { return FileExists(path); }

std::optional<uint32_t> GetAttributes(std::string_view path) {
  std::string native = OsPath(path);
  struct stat st;
  if (path.empty() || ::stat(native.c_str(), &st) != 0) return std::nullopt;
  // For example, a ".cfg" file with no write bits and a stored 32 gives 32|1|2 = 35; a plain file
  // with no stored bits gives 128.
  uint32_t bits = StoredAttributes(native).value_or(0) & ~(kReadOnly | kHidden | kFolder | kNormal);
  if (S_ISDIR(st.st_mode)) bits |= kFolder;
  if ((st.st_mode & 0222) == 0) bits |= kReadOnly;
  std::string name = BaseName(native);
  // The size check excludes ".", and ".." is excluded by name.
  if (name.size() > 1 && name[0] == '.' && name != "..") bits |= kHidden;
  return bits == 0 ? kNormal : bits;
}

bool SetAttributes(std::string_view path, uint32_t bits) {
  std::string native = OsPath(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (bits & kReadOnly) {
    mode &= ~0222;
  } else if ((mode & 0222) == 0) {
    // umask can only be read by setting it, so it is set and restored at once. With a mask of 022,
    // write bit 0200 is added; S_IWUSR gives the owner write access even when the mask removes it.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode |= 0222 & ~mask;
    mode |= S_IWUSR;
  }
  bool ok = ::chmod(native.c_str(), mode) == 0;
  // Only bits that cannot be derived are stored: bits 33 store "32".
  std::string stored = std::to_string(bits & ~(kReadOnly | kHidden | kFolder | kNormal));
  if (::setxattr(native.c_str(), kAttributeName, stored.data(), stored.size(), 0) != 0 &&
      errno != ENOTSUP && errno != EPERM)
    ok = false;
  return ok;
}

std::optional<uint64_t> EntrySize(std::string_view pattern) {
  auto st = FirstMatchStat(pattern);
  if (!st) return std::nullopt;
  // stat follows links, so this is the size of a link's target.
  return static_cast<uint64_t>(st->st_size);
}

std::optional<std::time_t> EntryTime(std::string_view pattern) {
  auto st = FirstMatchStat(pattern);
  if (!st) return std::nullopt;
  return st->st_mtime;
}

std::string FormatLocalTime(std::time_t t) {
  struct tm tm;
  char buf[32];
  // An empty string when the time cannot be converted.
  if (!localtime_r(&t, &tm)) return {};
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

std::string LongName(std::string_view path) {
  std::string p(path);
  if (!IsAbsolutePath(p)) p = CurrentFolder() + p;
  std::string out;
  const char* b = p.data();
  const char* e = b + p.size();
  const char* start = b;
  // A drive prefix such as "C:" is copied as it is and not looked up.
  if (p.size() >= 2 && p[1] == ':') {
    out = p.substr(0, 2);
    start = b + 2;
  }
  const char* q = start;
  auto flush = [&](const char* end) {
    std::string comp(start, end);
    if (!comp.empty() && comp != "." && comp != "..") {
      std::string native = ToNativePath(out + comp);
      std::string found = FindExisting(native);
      struct stat st;
      // A component is replaced by the name FindExisting finds only when that entry exists;
      // otherwise it stays as written.
      if (LStat(found, st)) comp = FromNativePath(BaseName(found));
    }
    out += comp;
  };
  while (q < e) {
    // Steps one whole character at a time, so a trail byte equal to '\\' or '/' is never taken as
    // a separator.
    int n = CharLen(q, e);
    if (n == 1 && (*q == '\\' || *q == '/')) {
      flush(q);
      out += *q;
      start = q + 1;
    }
    q += n;
  }
  flush(e);
  return out;
}

std::string ShortcutPath(std::string_view target, std::string_view link) {
  std::string l(link);
  // With "D:\s\" as the link and target "C:\a\b.exe", the link becomes "D:\s\b.exe" before its
  // extension is handled.
  if (EndsWithSeparator(l)) l += ExtractFileName(target);
  // The extension is changed through ChangeFileExt unless it is already ".lnk" in any ASCII case.
  if (!SameTextAscii(ExtractFileExt(l), ".lnk")) l = ChangeFileExt(l, ".lnk");
  return l;
}

bool MakeShortcut(std::string_view target, std::string_view linkPath) {
  std::string to = AbsoluteNative(OsPath(target));
  std::string native = OsPathForCreate(linkPath);
  if (!MakeFoldersNative(ParentOf(native))) return false;
  // As in CopyLink, a temporary link renamed into place replaces any existing entry in one step.
  std::string temp = Join(ParentOf(native), "." + BaseName(native) + ".link-" + std::to_string(::getpid()));
  ::unlink(temp.c_str());
  if (::symlink(to.c_str(), temp.c_str()) != 0) return false;
  if (::rename(temp.c_str(), native.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

std::optional<std::string> ChangeFolder(std::string_view path) {
  if (::chdir(OsPath(path).c_str()) == 0) return std::nullopt;
  // Returns nothing on success; otherwise the OS message is converted to CP932.
  return Utf8ToSjis(std::strerror(errno));
}

std::string SelfExecutable() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    // readlink fills the whole buffer when the path is cut short, so the buffer is doubled until
    // the result is shorter than the buffer.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace miro::files
