/*
 * Finds, reads and normalises the program at start and keeps each interpreter's resource
 * container. LoadProgram drives it: it releases any old container, converts argv to CP932 into
 * m.Arguments while keeping the raw bytes, and tries a container appended to the runtime's own
 * executable. Otherwise it parses the command line, falls back on the default ".mrk" beside the
 * runtime, and either reads a text program or takes the one packed into another executable.
 * Containers go through SetResources into a mutex-guarded table keyed by the interpreter's
 * address, so each new one replaces and closes the previous.
 */
#include "core/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/container.h"
#include "core/interp.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/wholefile.h"

namespace miro {
namespace {

const char kProgramMember[] = "mirosoka.mrk";

// ---- native paths of the process ----

std::string SelfExecutable() {
  // readlink adds no terminator and truncates silently, so a result that fills the buffer is
  // retried with double the size; an error gives an empty string.
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

// An absolute native path with "." and ".." taken out as written (links
// are left alone, so the folder is the one the user named).
std::string AbsoluteNative(const std::string& native) {
  // A relative path is prefixed with the current folder; "/a/b/../c/./d" gives "/a/c/d", a ".." at
  // the root is dropped, and nothing left gives "/".
  std::string full = native;
  if (full.empty() || full[0] != '/') {
    char* cwd = ::getcwd(nullptr, 0);
    full = std::string(cwd ? cwd : "") + "/" + full;
    std::free(cwd);
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= full.size()) {
    size_t slash = full.find('/', pos);
    if (slash == std::string::npos) slash = full.size();
    std::string part = full.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

bool NativeExists(const std::string& native) {
  return !native.empty() && ::access(native.c_str(), F_OK) == 0;
}

// What the process opens for a file named on the command line: the bytes
// given when such a file exists, else the name read as a program's path.
std::string CommandLineNative(const std::string& given, const std::string& cp932) {
  return NativeExists(given) ? given : OsPath(cp932);
}

bool StartsWithElfMagic(const std::string& native) {
  // O_NONBLOCK keeps the open of a FIFO from waiting; a file shorter than four bytes is not taken
  // as ELF.
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char magic[4] = {};
  bool elf = ::read(fd, magic, 4) == 4 && std::memcmp(magic, "\x7F" "ELF", 4) == 0;
  ::close(fd);
  return elf;
}

bool IsExecutableName(const std::string& path) {
  std::string ext = UpperAscii(ExtractFileExt(path));
  return ext == ".EXE" || ext == ".SCR";
}

void ShowBrokenProgram(TMiroBase& m) {
  m.host.MessageBox(SJ("指定されたプログラムファイルは壊れています。"), SJ("プログラムの実行エラー"));
}

// ---- embedded program ----

// Copies bytes [from, end of file) of one native file into another.
void CopyTail(const std::string& source, uint64_t from, const std::string& target) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  // The target is opened without O_CREAT, so it must already exist; it is truncated first.
  int out = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = in >= 0 && out >= 0 && ::lseek(in, static_cast<off_t>(from), SEEK_SET) >= 0;
  char buf[65536];
  while (ok) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    ok = n > 0;
    // Short writes are continued; a failed open or seek, a read error, a zero-byte write or an
    // error closing the output all end in the exception.
    for (ssize_t done = 0, w = 0; ok && done < n; done += w) {
      w = ::write(out, buf + done, static_cast<size_t>(n - done));
      ok = w > 0;
    }
  }
  if (in >= 0) ::close(in);
  if (out >= 0 && ::close(out) != 0) ok = false;
  if (!ok) throw std::runtime_error(SJ("一時ファイルに書き込めません。"));
}

// The embedded program of an executable (native path); std exceptions for
// a broken container.
bool TakeEmbeddedProgram(TMiroBase& m, const std::string& native) {
  auto start = EmbeddedContainerOffset(native);
  // Without a container no temporary file is made.
  if (!start) return false;
  std::string copy = NewTempFile("TMP.TMP");
  auto reader = std::make_unique<TFileMixReader>();
  try {
    CopyTail(native, *start, ToNativePath(copy));
    reader->Open(copy);
  } catch (...) {
    ::unlink(ToNativePath(copy).c_str());
    throw;
  }
  // From here the reader deletes the copy itself when it is closed.
  reader->DeleteFileOnClose(true);
  auto program = reader->Extract(kProgramMember);
  // The container becomes the resources even when it lacks the program member, replacing any
  // container set before.
  SetResources(m, std::move(reader));
  if (!program) return false;
  m.Source = NormalizeProgramText(*program);
  m.FileName = kProgramMember;
  m.Packed = true;
  return true;
}

// The program of another executable (native path); a broken one or one
// without a program is reported with a message box.
bool TakeOrComplain(TMiroBase& m, const std::string& native) {
  bool taken = false;
  try {
    // Every std exception is swallowed, so a broken container and one without the member give the
    // same message.
    taken = TakeEmbeddedProgram(m, native);
  } catch (const std::exception&) {
  }
  if (!taken) ShowBrokenProgram(m);
  return taken;
}

bool LoadEmbeddedNative(TMiroBase& m, const std::string& native) {
  try {
    // Interpreter errors pass unchanged; any other std exception becomes an interpreter error with
    // its reason appended.
    return TakeEmbeddedProgram(m, native);
  } catch (const EMiro&) {
    throw;
  } catch (const std::exception& e) {
    m.Raise(SJ("ファイルの展開に失敗しました。") + e.what());
  }
}

void LoadResourceOption(TMiroBase& m, const std::string& path) {
  auto reader = std::make_unique<TFileMixReader>();
  try {
    reader->Open(path);
  } catch (const std::exception&) {
    m.Raise(SJ("リソースファイルの取り込みに失敗しました。"));
  }
  // Each load replaces the previous container, so with several "-resource" or "-runtime" loads the
  // last one that succeeds is kept.
  SetResources(m, std::move(reader));
}

// The runtime's path with ".mrk" (native), when that file exists.
std::string DefaultProgram(const std::string& selfNative) {
  size_t slash = selfNative.rfind('/');
  size_t dot = selfNative.rfind('.');
  // A dot counts only after the last slash: "/opt/run/miro.bin" gives "/opt/run/miro.mrk", and
  // "/opt/a.b/miro" gives "/opt/a.b/miro.mrk".
  std::string path = selfNative.substr(0, dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                              ? dot : selfNative.size()) + ".mrk";
  struct stat st;
  // Empty unless the runtime path is known and the file exists and is not a folder.
  return !selfNative.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? path : std::string();
}

// ---- resources kept per interpreter ----

std::mutex resourcesLock;
std::map<const TMiroBase*, std::unique_ptr<TFileMixReader>>& ResourceTable() {
  // Allocated once and never destroyed, so lookups during program exit still find a live table.
  static auto* table = new std::map<const TMiroBase*, std::unique_ptr<TFileMixReader>>;
  return *table;
}

}  // namespace

// ---- program text ----

std::string NormalizeProgramText(std::string_view bytes) {
  std::string text;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") text = Utf8ToSjis(bytes.substr(3));
  else if (LooksLikeUtf8(bytes)) text = Utf8ToSjis(bytes);
  else text = std::string(bytes);
  std::string out;
  // Room for about one added CR per 16 bytes plus the final line end.
  out.reserve(text.size() + text.size() / 16 + 2);
  size_t i = 0;
  while (i < text.size()) {
    size_t eol = text.find_first_of("\r\n", i);  // CR and LF are never trail bytes
    if (eol == std::string::npos) eol = text.size();
    out.append(text, i, eol - i);
    out += "\r\n";
    // Only a CR directly followed by LF is eaten as one line end, so "a\nb\r\nc" becomes
    // "a\r\nb\r\nc\r\n", while "\n\r" counts as two line ends; empty input stays empty.
    i = eol + ((eol + 1 < text.size() && text[eol] == '\r' && text[eol + 1] == '\n') ? 2 : 1);
  }
  return out;
}

std::optional<std::string> ReadNativeProgramText(const std::string& native) {
  auto bytes = ReadWholeFile(native);
  if (!bytes) return std::nullopt;
  return NormalizeProgramText(*bytes);
}

std::optional<std::string> ReadProgramText(const std::string& path) {
  return ReadNativeProgramText(OsPath(path));
}

// ---- command line ----

CommandLine ParseArguments(const std::vector<std::string>& args) {
  CommandLine c;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but comes last falls through to the ignored-option branch.
    bool hasValue = i + 1 < args.size();
    if (a == "-debug") {
      c.debug = true;
    } else if (a == "-linestop") {
      c.lineStop = true;
    } else if (a == "-runtime" && hasValue) {
      // A "-runtime" path replaces a program file named earlier; a later non-option never replaces
      // it, since programFile is then set.
      c.programIndex = ++i;
      c.programFile = args[i];
      c.loads.push_back({true, c.programFile, i});
    } else if (a == "-resource" && hasValue) {
      ++i;
      c.loads.push_back({false, args[i], i});
    } else if (a == "-security" && hasValue) {
      std::string level = UpperAscii(args[++i]);
      // Level words are matched ignoring case; any other word leaves securityLevel as it was, -1
      // when none was given.
      if (level == "LOW") c.securityLevel = 0;
      else if (level == "MID") c.securityLevel = 1;
      else if (level == "HIGH") c.securityLevel = 2;
    } else if (!a.empty() && a[0] == '-') {
      // "-run" (looked at before parsing), "-console" and unknown options.
    } else if (c.programFile.empty()) {
      c.programFile = a;
      c.programIndex = i;
    }
  }
  return c;
}

CommandLine ParseCommandLine(TMiroBase& m, const std::vector<std::string>& native) {
  CommandLine c = ParseArguments(m.Arguments);
  if (c.debug) m.DebugMode = true;
  if (c.lineStop) m.LineStop = true;
  if (c.securityLevel >= 0) m.SecurityLevel = c.securityLevel;
  for (const auto& load : c.loads) {
    // The raw and CP932 arguments share indexes; a missing raw one makes CommandLineNative resolve
    // the CP932 path as a program path.
    std::string given = load.index < native.size() ? native[load.index] : std::string();
    if (load.runtime) {
      // Set even when taking the program fails, so LoadProgram then reads no other file.
      m.RuntimeMode = true;
      TakeOrComplain(m, CommandLineNative(given, load.path));
    } else {
      LoadResourceOption(m, load.path);
    }
  }
  return c;
}

// ---- start ----

int ProgramArgumentIndex(bool defaultFile, bool runtimeMode, bool packed) {
  if (defaultFile) return 0;
  // For example, "-runtime game.exe" with the program taken from that executable gives 2, the
  // executable's index; a plain "runtime prog.mrk" gives 1; a program packed into the runtime
  // itself gives 0.
  return (runtimeMode ? 2 : 0) + (packed ? 0 : 1);
}

std::string CommandLineArgumentsText(const TMiroBase& m) {
  std::string out;
  // A negative index counts as 0; an index past the end gives an empty text.
  size_t first = static_cast<size_t>(std::max(m.ArgumentIndex, 0));
  for (size_t i = first; i < m.Arguments.size(); ++i) {
    if (i > first) out += "\r\n";
    out += m.Arguments[i];
  }
  return out;
}

bool RuntimeHasOwnProgram() {
  std::string self = SelfExecutable();
  if (self.empty()) return false;
  return EmbeddedContainerOffset(self).has_value() || !DefaultProgram(self).empty();
}

bool LoadEmbeddedProgram(TMiroBase& m, const std::string& executable) {
  return LoadEmbeddedNative(m, OsPath(executable));
}

bool ReadProgramFile(TMiroBase& m, const std::string& name, const std::string& native) {
  std::string path = native.empty() ? OsPath(name) : native;
  auto text = ReadNativeProgramText(path);
  if (!text) {
    m.FileName.clear();
    m.host.MessageBox(SJ("起動ファイル「") + name + SJ("」が読込めません。"), SJ("みろそか"));
    return false;
  }
  m.Source = std::move(*text);
  m.FileName = name;
  size_t slash = path.rfind('/');
  // A file in the root gives "/", and a bare name gives no folder, so the current folder stays.
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash ? slash : 1);
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
    // The file was just read from there; a folder that vanished meanwhile
    // leaves the current folder as it was.
  }
  return true;
}

LoadResult LoadProgram(TMiroBase& m, int argc, char** argv) {
  // Drops the container of an earlier load before anything new is set.
  ReleaseResources(m);
  std::vector<std::string> native;
  m.Arguments.clear();
  for (int i = 0; i < argc; ++i) {
    native.emplace_back(argv[i] ? argv[i] : "");
    m.Arguments.push_back(Utf8ToSjis(native.back()));
  }
  std::string self = SelfExecutable();
  m.RuntimeFolder = self.empty() ? CurrentFolder() : ExtractFilePath(FromNativePath(self));
  m.FileName.clear();

  // "-run" must be the very first argument to skip the runtime's own container.
  bool noEmbedded = m.Arguments.size() > 1 && m.Arguments[1] == "-run";
  if (!noEmbedded && !self.empty() && LoadEmbeddedNative(m, self)) {
    // A stand-alone executable: the command line is the program's alone.
    m.ProgramPath = FromNativePath(self);
    m.ProgramFolder = m.RuntimeFolder;
    m.ArgumentIndex = ProgramArgumentIndex(false, false, true);
    return LoadResult::kProgram;
  }
  CommandLine c;
  // With only the runtime's name there is nothing to parse, and c keeps its defaults.
  if (m.Arguments.size() > 1) c = ParseCommandLine(m, native);
  std::string file = c.programFile;
  std::string fileNative;
  if (!file.empty()) {
    // programIndex is below argc here, since ParseArguments set it from an existing argument.
    fileNative = CommandLineNative(native[c.programIndex], file);
  } else {
    fileNative = DefaultProgram(self);
    file = FromNativePath(fileNative);
    // DefaultFile is set only when the default file exists.
    m.DefaultFile = !file.empty();
  }
  bool packedFile = false;  // an executable named as the program file
  if (!file.empty()) {
    // Set before the read, so they hold even when reading then fails.
    m.ProgramPath = FromNativePath(AbsoluteNative(fileNative));
    m.ProgramFolder = ExtractFilePath(m.ProgramPath);
  }
  if (file.empty() || m.RuntimeMode) {
    // Nothing to run, or "-runtime" already took (or failed to take) it.
  } else if (IsExecutableName(file) || StartsWithElfMagic(fileNative)) {
    packedFile = TakeOrComplain(m, fileNative);
  } else {
    ReadProgramFile(m, file, fileNative);
  }
  // A program taken from an executable named as the program file counts as not packed here, so the
  // index stays 1, that path's index.
  m.ArgumentIndex = ProgramArgumentIndex(m.DefaultFile, m.RuntimeMode, m.Packed && !packedFile);
  if (!m.FileName.empty()) return LoadResult::kProgram;
  // kFailed when a file was named or found but yielded no program.
  return file.empty() ? LoadResult::kNone : LoadResult::kFailed;
}

// ---- resources ----

TFileMixReader* GetResources(const TMiroBase& m) {
  std::lock_guard<std::mutex> guard(resourcesLock);
  auto it = ResourceTable().find(&m);
  return it == ResourceTable().end() ? nullptr : it->second.get();
}

void SetResources(TMiroBase& m, std::unique_ptr<TFileMixReader> reader) {
  // old is declared before the lock, so the previous reader is destroyed after the lock is
  // released, and its closing and file deletion happen outside the lock.
  std::unique_ptr<TFileMixReader> old;
  std::lock_guard<std::mutex> guard(resourcesLock);
  auto& slot = ResourceTable()[&m];
  old = std::move(slot);
  slot = std::move(reader);
}

void ReleaseResources(TMiroBase& m) {
  // As in SetResources, the reader is closed after the lock is released; an interpreter without a
  // container is left alone.
  std::unique_ptr<TFileMixReader> old;
  std::lock_guard<std::mutex> guard(resourcesLock);
  auto it = ResourceTable().find(&m);
  if (it == ResourceTable().end()) return;
  old = std::move(it->second);
  ResourceTable().erase(it);
}

}  // namespace miro
