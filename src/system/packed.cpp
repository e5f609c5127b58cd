/*
 * Turns texts into length-prefixed scrambled bytes and back, builds member lists of the form
 * path=name=flag, and writes stand-alone executables by copying a base ELF image and appending a
 * container. MemberLines and ExecutableMembers produce the lines. BuildExecutable hands them to
 * TFileMixWriter, which saves the container to a temporary file; that file is read back whole and
 * deleted before the output is written. The output goes through TFileReplacer and is committed
 * only after every step has worked. Helper files such as the launcher and plug-ins are looked up
 * in TravellingFolders order, and the first match wins.
 */
#include "system/packed.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cipher.h"
#include "core/container.h"
#include "core/paths.h"
#include "core/wholefile.h"
#include "system/fileops.h"

namespace miro::packed {
namespace {

// The member name the program is stored under by ExecutableMembers, always with flag 1.
constexpr char kProgramMember[] = "mirosoka.mrk";

// Splits at CR or LF and drops lines left empty by TrimControl, so CRLF pairs and blank lines
// vanish: "a\r\n\r\nb" yields "a" and "b".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t eol = text.find_first_of("\r\n", i);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = files::TrimControl(text.substr(i, eol - i));
    if (!line.empty()) out.push_back(line);
    i = eol + 1;
  }
  return out;
}

// Copies the first length bytes of in in 64 KiB chunks. pread at explicit offsets leaves the
// descriptor's position irrelevant. A short read only advances done. A zero read (the file is
// shorter than length), a read error or a failed write returns false.
bool CopyRange(int in, uint64_t length, TFileReplacer& out) {
  std::vector<char> buf(1 << 16);
  for (uint64_t done = 0; done < length;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), length - done));
    ssize_t n = ::pread(in, buf.data(), want, static_cast<off_t>(done));
    if (n <= 0 || !out.Write(std::string_view(buf.data(), static_cast<size_t>(n)))) return false;
    done += static_cast<uint64_t>(n);
  }
  return true;
}

// Uses stat, so a symlink to a regular file counts; folders and missing paths do not.
bool IsFileNative(const std::string& native) {
  struct stat st;
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Four length bytes, least significant first, precede the text; a 300-byte text starts 2C 01 00 00
// before scrambling.
std::string ScrambledBytes(std::string_view text) {
  if (text.empty()) return {};
  TCipher c;
  uint32_t n = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) c.Stream += static_cast<char>((n >> (8 * i)) & 0xFF);
  c.Stream.append(text);
  c.Scramble(FileKey());
  return std::move(c.Stream);
}

std::optional<std::string> UnscrambledText(std::string_view bytes) {
  if (bytes.empty()) return std::string();
  // Fewer than four bytes cannot hold the length header.
  if (bytes.size() < 4) return std::nullopt;
  TCipher c{std::string(bytes)};
  c.Scramble(FileKey());
  uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(c.Stream[i]);
  // A length larger than the bytes after the header is rejected; bytes beyond the stated length
  // are dropped by substr.
  if (n > 0x7FFFFFFFu || n > c.Stream.size() - 4) return std::nullopt;
  return c.Stream.substr(4, n);
}

std::string MemberLines(std::string_view list) {
  std::string out;
  for (std::string_view line : Lines(list)) {
    std::string l(line);
    // A line with commas but no "=" has its first two commas turned into "=", so "a.txt,b,1"
    // becomes "a.txt=b=1"; a third comma stays.
    if (l.find('=') == std::string::npos && l.find(',') != std::string::npos) {
      for (int k = 0; k < 2; ++k)
        if (size_t comma = l.find(','); comma != std::string::npos) l[comma] = '=';
    }
    // Still no "=": the line becomes path=ExtractFileName(path)=0.
    if (l.find('=') == std::string::npos) l += "=" + ExtractFileName(l) + "=0";
    out += l + "\r\n";
  }
  return out;
}

std::string ExecutableMembers(const std::string& program, std::string_view extra) {
  // The program line always comes first, ahead of any extras.
  std::string out = program + "=" + kProgramMember + "=1\r\n";
  for (std::string_view line : Lines(extra)) {
    std::string l(line);
    if (l.find('=') == std::string::npos) l += "=" + ExtractFileName(l) + "=1";
    out += l + "\r\n";
  }
  return out;
}

bool BuildExecutable(const std::string& baseNative, const std::string& members, std::string_view output) {
  // Bytes past the end of the base's image, such as an earlier container, are never copied.
  auto imageEnd = ElfImageEnd(baseNative);
  if (!imageEnd) return false;
  std::string container = NewTempFile("miro_exe_file_resource.dat");
  std::string containerNative = ToNativePath(container);
  TFileMixWriter writer;
  writer.SetText(members);
  bool ok = writer.Save(container);
  auto bytes = ok ? ReadWholeFile(containerNative) : std::nullopt;
  ::unlink(containerNative.c_str());
  if (!bytes) return false;
  int in = ::open(baseNative.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  TFileReplacer out;
  // Short-circuits: each step runs only when the one before it succeeded.
  ok = out.Open(OsPathForCreate(output)) && CopyRange(in, *imageEnd, out) && out.Write(*bytes);
  ::close(in);
  if (ok) {
    // umask can only be read by setting it, so it is restored at once; under umask 022 the output
    // gets mode 0755.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ::fchmod(out.fd(), 0777 & ~mask) == 0;
  }
  return ok && out.Commit();
}

std::vector<std::string> TravellingFolders() {
  std::string self = files::SelfExecutable();
  std::vector<std::string> folders;
  if (!self.empty()) {
    // The folder keeps its trailing slash. With no slash, npos + 1 wraps to 0, which gives an
    // empty folder.
    std::string dir = self.substr(0, self.find_last_of('/') + 1);
    folders.push_back(dir);
    folders.push_back(dir + "../lib/mirosoka/");
  }
  // The environment folder is searched last; an empty value is ignored.
  if (const char* lib = std::getenv("MIROSOKA_LIBDIR"); lib && *lib) folders.push_back(std::string(lib) + "/");
  return folders;
}

std::string TravellingFile(std::string_view name) {
  for (const std::string& folder : TravellingFolders()) {
    std::string candidate = folder + std::string(name);
    if (IsFileNative(candidate)) return candidate;
  }
  return {};
}

void* OpenTravelling(std::string_view name) {
  std::string path = TravellingFile(name);
  // RTLD_NOW resolves every symbol now, so a plug-in with unresolved symbols fails here and not on
  // a later call; RTLD_LOCAL keeps its symbols out of later lookups.
  return path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string RuntimeImage() { return files::SelfExecutable(); }
std::string LauncherImage() { return TravellingFile("miro_exe"); }

}  // namespace miro::packed
