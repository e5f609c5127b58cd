/*
 * Maps the program's CP932 file names, written Windows style or POSIX style, onto the POSIX file
 * system and back, and holds the file helpers built on that mapping. Before stat, open and the
 * other system calls, a name goes through ToNativePath, which gives UTF-8 with "/" and applies the
 * drive map, and then through FindExisting, which looks up missing components again ignoring ASCII
 * case. The Extract helpers cut CP932 names by whole characters through SplitPath. A mutex-guarded
 * TempState, tied to the process id that made it, holds the private temporary folder that
 * NewTempFile fills and an exit handler removes. TFileReplacer writes a sibling file and renames
 * it over its target only on Commit.
 */
#include "core/paths.h"

#include "core/folders.h"
#include "core/wholefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/sjis.h"

namespace miro {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool HasDrive(std::string_view p) { return p.size() >= 2 && IsAsciiLetter(p[0]) && p[1] == ':'; }

// Trims spaces and tabs; a text of only blanks gives an empty string.
std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// The folder MIROSOKA_DRIVES gives a drive letter: "C=/;D=/media/cdrom".
std::optional<std::string> DriveFolder(char letter) {
  letter = AsciiUpper(letter);
  if (const char* env = std::getenv("MIROSOKA_DRIVES")) {
    std::string_view all(env);
    while (!all.empty()) {
      size_t semi = all.find(';');
      std::string item = Trim(all.substr(0, semi));
      all = semi == std::string_view::npos ? std::string_view() : all.substr(semi + 1);
      size_t eq = item.find('=');
      if (eq == std::string::npos || eq == 0 || !IsAsciiLetter(item[0])) continue;
      std::string name = Trim(std::string_view(item).substr(0, eq));
      if (name.size() == 2 && name[1] == ':') name.pop_back();
      if (name.size() == 1 && AsciiUpper(name[0]) == letter) return Trim(item.substr(eq + 1));
    }
  }
  if (letter == 'C') return std::string("/");
  return std::nullopt;
}

// "C:\data" comes in as "C:/data"; root "/" loses its slash and gives "/data". With D mapped to
// /media/cdrom, "D:a.txt" gets a slash inserted and becomes "/media/cdrom/a.txt".
std::string ApplyDriveMap(std::string s) {
  if (!HasDrive(s)) return s;
  auto folder = DriveFolder(s[0]);
  if (!folder) return s;
  std::string root = *folder;
  while (!root.empty() && root.back() == '/') root.pop_back();
  std::string rest = s.substr(2);
  if (rest.empty() || rest[0] != '/') rest.insert(rest.begin(), '/');
  return root + rest;
}

// lstat does not follow links, so a dangling symbolic link still counts as existing.
bool LExists(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// The entry of folder whose name equals name ignoring ASCII case; the
// smallest one when several do.
std::optional<std::string> FindInFolder(const std::string& folder, const std::string& name) {
  // An empty folder means the current one. Picking the smallest matching name in byte order keeps
  // the result the same whatever order readdir returns.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = ::readdir(dir)) {
    std::string_view entry(e->d_name);
    if (SameNameIgnoringCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  ::closedir(dir);
  return best;
}

std::string JoinNative(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// Delimiter scan of a CP932 path: where the file name starts and whether the
// delimiter before it is a separator that follows another delimiter.
struct PathSplit {
  size_t nameStart = 0;     // just behind the last delimiter
  bool lastIsSep = false;   // that delimiter is "\" or "/" (not the drive colon)
  bool afterDelim = false;  // the character before it is a delimiter too
};

// Stepping by CharLen keeps a CP932 trail byte 0x5C from counting as a separator, and a drive
// prefix counts as a delimiter. For "C:\a\b.txt" the last separator is at 4, so nameStart is 5 and
// afterDelim is false. For "C:\a.txt" the separator follows the colon, so afterDelim is true.
PathSplit SplitPath(std::string_view p) {
  PathSplit r;
  if (HasDrive(p)) r.nameStart = 2;
  bool prevDelim = HasDrive(p);
  const char* b = p.data();
  const char* e = b + p.size();
  for (const char* q = b + (HasDrive(p) ? 2 : 0); q < e;) {
    int n = CharLen(q, e);
    bool sep = n == 1 && IsSeparator(*q);
    if (sep) r = {static_cast<size_t>(q - b) + 1, true, prevDelim};
    prevDelim = sep;
    q += n;
  }
  return r;
}

// owner is the process id that made dir, and atExitSet records whether the exit handler has been
// registered.
struct TempState {
  std::mutex lock;
  std::string dir;  // native, no trailing "/"
  pid_t owner = 0;
  bool atExitSet = false;
};

TempState& Temp() {
  static TempState* state = new TempState;  // outlives the exit handlers
  return *state;
}

// nftw callback: failures are ignored and 0 is returned so the walk goes on; FTW_DEPTH removes the
// contents before their folder.
int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  ::remove(path);
  return 0;
}

void RemoveAtExit() { RemovePrivateTempFolder(); }

// TMPDIR is used only when it is absolute and names an existing folder; otherwise "/tmp" is used.
std::string TempBase() {
  const char* env = std::getenv("TMPDIR");
  if (env && *env == '/') {
    std::string base(env);
    struct stat st;
    // Paths the runtime hands out are CP932: the folder must survive the trip.
    if (::stat(env, &st) == 0 && S_ISDIR(st.st_mode) && SjisToUtf8(Utf8ToSjis(base)) == base)
      return base;
  }
  return "/tmp";
}

// Tries TempBase, then "/tmp". Trailing slashes are cut so that a base of "/" gives
// "/mirosoka-XXXXXX". mkdtemp rewrites the XXXXXX in place, which is why the pattern is copied
// into a writable, NUL-terminated buffer.
std::string MakeTempDir() {
  for (std::string base : {TempBase(), std::string("/tmp")}) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string pattern = (base == "/" ? "" : base) + "/mirosoka-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) return buf.data();
  }
  throw std::runtime_error(SJ("一時フォルダを作成できません。"));
}

}  // namespace

// Decoding comes before the backslash replacement: in UTF-8 every byte of a multibyte character is
// at least 0x80, so any 0x5C left is a real backslash.
std::string ToNativePath(std::string_view path) {
  std::string s = SjisToUtf8(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return ApplyDriveMap(std::move(s));
}

std::string FromNativePath(std::string_view utf8) { return Utf8ToSjis(utf8); }

// "/home/u/Data/A.txt", with "data/a.TXT" on disk, gives "/home/u/data/a.TXT". Once a component
// has no match, lost stops further lookups and the rest is appended as written. "." and ".." are
// kept, empty components from doubled slashes are dropped, and a trailing slash is restored.
std::string FindExisting(const std::string& native) {
  if (native.empty() || LExists(native)) return native;
  bool absolute = native[0] == '/';
  std::string out = absolute ? "/" : "";
  bool lost = false;
  size_t pos = 0;
  while (pos < native.size()) {
    size_t slash = native.find('/', pos);
    std::string part = native.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    pos = slash == std::string::npos ? native.size() : slash + 1;
    if (part.empty()) continue;
    if (!lost && part != "." && part != ".." && !LExists(JoinNative(out, part))) {
      if (auto found = FindInFolder(out, part)) part = *found;
      else lost = true;
    }
    out = JoinNative(out, part);
  }
  if (native.back() == '/' && out.back() != '/') out += '/';
  return out;
}

std::string OsPath(std::string_view path) { return FindExisting(ToNativePath(path)); }

// With no slash, or a slash at the end, the whole path goes through FindExisting. A file directly
// under the root keeps the folder "/".
std::string OsPathForCreate(std::string_view path) {
  std::string native = ToNativePath(path);
  size_t slash = native.find_last_of('/');
  if (slash == std::string::npos || slash + 1 == native.size()) return FindExisting(native);
  std::string folder = slash == 0 ? "/" : FindExisting(native.substr(0, slash));
  return (folder.back() == '/' ? folder : folder + "/") + native.substr(slash + 1);
}

bool IsAbsolutePath(std::string_view path) {
  return (!path.empty() && IsSeparator(path[0])) || HasDrive(path);
}

// stat follows links, so a link to a file counts as a file here.
bool FileExists(std::string_view path) {
  struct stat st;
  return !path.empty() && ::stat(OsPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat st;
  return !path.empty() && ::stat(OsPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(std::string_view path) {
  struct stat st;
  return !path.empty() && ::stat(OsPath(path).c_str(), &st) == 0;
}

// Gives npos when there is no delimiter or when the last one is the drive colon.
size_t LastSeparator(std::string_view path) {
  PathSplit s = SplitPath(path);
  return s.lastIsSep ? s.nameStart - 1 : std::string_view::npos;
}

std::string ExtractFileName(std::string_view path) {
  return std::string(path.substr(SplitPath(path).nameStart));
}

std::string ExtractFilePath(std::string_view path) {
  return std::string(path.substr(0, SplitPath(path).nameStart));
}

std::string ExtractFileDir(std::string_view path) {
  PathSplit s = SplitPath(path);
  size_t n = s.nameStart;
  if (n > 1 && s.lastIsSep && !s.afterDelim) --n;
  return std::string(path.substr(0, n));
}

// A dot before nameStart lies in a folder name, so "a.b\c" has no extension.
std::string ExtractFileExt(std::string_view path) {
  size_t start = SplitPath(path).nameStart;
  size_t dot = path.rfind('.');  // "." is never a trail byte
  return dot == std::string_view::npos || dot < start ? std::string() : std::string(path.substr(dot));
}

// ("a.txt", ".bak") gives "a.bak"; a path with no extension just has ext appended.
std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  size_t cut = path.size() - ExtractFileExt(path).size();
  return std::string(path.substr(0, cut)) + std::string(ext);
}

// Only one-byte characters are changed, so CP932 lead and trail bytes keep their values.
std::string UpperAscii(std::string_view text) {
  std::string out(text);
  const char* b = out.data();
  const char* e = b + out.size();
  for (const char* q = b; q < e;) {
    int n = CharLen(q, e);
    if (n == 1) out[q - b] = AsciiUpper(*q);
    q += n;
  }
  return out;
}

// Upper-casing keeps the length, so comparing the sizes first is enough to reject texts of
// different length.
bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

namespace {

// Doubles the buffer while getcwd reports ERANGE; any other failure gives "/".
std::string NativeCurrentFolder() {
  std::vector<char> buf(PATH_MAX);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// Empty components from repeated, leading or trailing slashes are dropped, and they are pushed in
// reverse so that the first component ends up at the back.
void PushComponents(std::vector<std::string>& queue, const std::string& path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    if (slash > pos) parts.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  // The queue is consumed from its back.
  queue.insert(queue.end(), parts.rbegin(), parts.rend());
}

std::string JoinComponents(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

}  // namespace

// For a relative path the components of the current folder go on top of the queue, so they are
// taken first. A link is replaced in done by its target: an absolute target clears done, and a
// relative one is resolved from the link's folder. For example "/a/l/b", with l linking to "../x",
// gives "/x/b".
std::string CanonicalNative(const std::string& native) {
  std::vector<std::string> queue, done;
  PushComponents(queue, native);
  if (native.empty() || native[0] != '/') PushComponents(queue, NativeCurrentFolder());
  int links = 0;
  while (!queue.empty()) {
    std::string part = std::move(queue.back());
    queue.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(part);
    std::string here = JoinComponents(done);
    struct stat st;
    if (::lstat(here.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ++links > 40) continue;
    // When lstat reports a size of 0, PATH_MAX bytes are reserved instead. readlink writes no
    // terminating NUL, so n is used as the length.
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(here.c_str(), target.data(), target.size() - 1);
    // A link that cannot be read stays in done as a plain name.
    if (n <= 0) continue;
    std::string to(target.data(), static_cast<size_t>(n));
    done.pop_back();
    if (to[0] == '/') done.clear();
    PushComponents(queue, to);
  }
  return JoinComponents(done);
}

// The folder itself is not inside itself, and the "/" check keeps "/data2" from counting as inside
// "/data". With folder "/", every absolute path other than "/" is inside.
bool IsInsideFolder(std::string_view canonical, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder == "/") return canonical.size() > 1 && canonical[0] == '/';
  return canonical.size() > folder.size() && canonical.substr(0, folder.size()) == folder &&
         canonical[folder.size()] == '/';
}

std::string CurrentFolder() { return WithSlash(FromNativePath(NativeCurrentFolder())); }

std::string WindowsFolder() { return SpecialFolder(kCsidlWindows); }
std::string SystemFolder() { return SpecialFolder(kCsidlSystem); }

// The folder is made on the first call and again whenever the calling process differs from owner,
// so a forked child gets its own. The exit handler is registered only once.
std::string PrivateTempFolder() {
  TempState& t = Temp();
  std::lock_guard<std::mutex> guard(t.lock);
  if (t.dir.empty() || t.owner != ::getpid()) {
    t.dir = MakeTempDir();
    t.owner = ::getpid();
    if (!t.atExitSet) t.atExitSet = std::atexit(RemoveAtExit) == 0;
  }
  return FromNativePath(t.dir) + "/";
}

void RemovePrivateTempFolder() {
  TempState& t = Temp();
  std::lock_guard<std::mutex> guard(t.lock);
  // A forked child must not take its parent's folder away.
  if (t.dir.empty() || t.owner != ::getpid()) return;
  ::nftw(t.dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  t.dir.clear();
}

// Only the file-name part of the template is used. The stem and the extension are split so that
// "TMP.TMP" tries TMP1.TMP, TMP2.TMP and so on, up to 100000. O_EXCL makes each try fail on an
// existing name, and any error other than EEXIST ends the search.
std::string NewTempFile(std::string_view nameTemplate) {
  std::string name = ExtractFileName(nameTemplate);
  if (name.empty() || name == "." || name == "..") throw std::invalid_argument("temporary file name");
  std::string ext = ExtractFileExt(name);
  std::string stem = name.substr(0, name.size() - ext.size());
  std::string folder = PrivateTempFolder();
  for (int n = 1; n <= 100000; ++n) {
    std::string path = folder + stem + std::to_string(n) + ext;
    int fd = ::open(ToNativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) break;
  }
  throw std::runtime_error(SJ("一時ファイルを作成できません。"));
}

std::optional<std::string> ReadFileBytes(const std::string& native) { return ReadWholeFile(native); }

// A replacer that was not committed closes its descriptor and removes its temporary file, leaving
// the target untouched.
TFileReplacer::~TFileReplacer() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

// For target "/d/a.txt" in process 42, the temporary file is "/d/.a.txt.42-0.tmp". It sits in the
// same folder, so the rename stays within one file system. Up to 1000 names are tried. When a
// regular file is being replaced, its permission bits are copied onto the new file; otherwise mode
// 0666 applies, subject to the umask.
bool TFileReplacer::Open(const std::string& native) {
  if (native.empty() || native.back() == '/') return false;
  target_ = native;
  size_t slash = native.rfind('/');
  std::string folder = slash == std::string::npos ? "" : native.substr(0, slash + 1);
  std::string name = native.substr(slash == std::string::npos ? 0 : slash + 1);
  struct stat old;
  bool hadOld = ::stat(native.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  for (int n = 0; n < 1000 && fd_ < 0; ++n) {
    std::string temp = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
                       std::to_string(n) + ".tmp";
    fd_ = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) temp_ = temp;
    else if (errno != EEXIST) return false;
  }
  if (fd_ >= 0 && hadOld) ::fchmod(fd_, old.st_mode & 07777);
  return fd_ >= 0;
}

// Loops over partial writes and retries after EINTR; a write that returns 0 counts as a failure.
bool TFileReplacer::Write(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// pwrite leaves the descriptor's file offset where it was, so WriteAt can patch bytes already
// written without disturbing Write.
bool TFileReplacer::WriteAt(uint64_t offset, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// The file is closed before the rename, so an error reported by close stops the commit. fd_ is set
// to -1 so that the destructor does not close it twice, and temp_ is cleared only after a
// successful rename, so a failed commit still has its temporary file removed.
bool TFileReplacer::Commit() {
  if (fd_ < 0) return false;
  bool ok = ::close(fd_) == 0;
  fd_ = -1;
  ok = ok && ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (ok) temp_.clear();
  return ok;
}

bool WriteFileReplacing(const std::string& native, std::string_view data) {
  TFileReplacer file;
  return file.Open(native) && file.Write(data) && file.Commit();
}

}  // namespace miro
