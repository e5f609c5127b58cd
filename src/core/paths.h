// File names between programs and the OS. A program names files in CP932,
// Windows style ("C:\data\a.txt", "data\a.txt") or POSIX style; the OS wants
// UTF-8 with "/". Everything here takes and returns CP932 unless its name
// says Native (UTF-8, as the OS sees it).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace miro {

// CP932 -> UTF-8, then "\" -> "/", then the drive map: a leading "X:" is
// replaced by the folder that MIROSOKA_DRIVES ("C=/;D=/media/cdrom") gives
// the letter (letters case-insensitive; C: is "/" unless the map says other).
// A letter the map does not know is left as written.
std::string ToNativePath(std::string_view path);

// UTF-8 -> CP932; characters CP932 lacks become "?".
std::string FromNativePath(std::string_view utf8);

// When the native path does not exist, looks for each component again
// ignoring ASCII case and returns the path with every component it could
// find spelled as on disk; the components from the first one missing on are
// kept as written (so a file about to be made lands in the folder found).
// An existing path, or one without any such match, is returned unchanged.
std::string FindExisting(const std::string& native);

// ToNativePath followed by FindExisting: what a file command opens.
std::string OsPath(std::string_view path);
// What a command that creates or replaces a file writes to: the folders are
// found ignoring case as in OsPath, the last component stays as written (so
// saving "a.txt" beside an existing "A.TXT" makes a new file).
std::string OsPathForCreate(std::string_view path);

// "/x", "\x" or a drive letter and ":".
bool IsAbsolutePath(std::string_view path);

// True for an existing file that is not a folder / for an existing folder /
// for either. The case-insensitive lookup applies.
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
bool PathExists(std::string_view path);

// The parts of a path, both "\" and "/" being separators (stepping whole
// characters, so the trail byte 0x5C of "表" is none), and a drive prefix
// "X:" counting as a folder. ExtractFileDir drops the last separator unless
// it is the root ("C:\a.txt" -> "C:\", "/a" -> "/"); ExtractFilePath keeps it.
std::string ExtractFileName(std::string_view path);
std::string ExtractFileDir(std::string_view path);
std::string ExtractFilePath(std::string_view path);
// The extension of the file-name part, with its dot ("" when none).
std::string ExtractFileExt(std::string_view path);
// The path with the extension of its file-name part replaced.
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// Index of the last separator ("\" or "/") that starts a character, or npos.
size_t LastSeparator(std::string_view path);

// ASCII letters upper-cased, stepping whole characters (trail bytes keep
// their value).
std::string UpperAscii(std::string_view text);
// Equal ignoring ASCII case, stepping whole characters.
bool SameTextAscii(std::string_view a, std::string_view b);

// The path the OS would reach for a native path: relative paths are taken
// from the current folder, "." and ".." are resolved and every symbolic link
// is followed (dangling ones too), component by component, as far as the
// components exist; the missing rest is appended as written. Past 40 links
// further links count as plain names (the OS refuses such a path anyway).
std::string CanonicalNative(const std::string& native);
// True when the canonical path lies inside the canonical folder.
bool IsInsideFolder(std::string_view canonical, std::string_view folder);

// The current folder, native POSIX, CP932, ending in "/".
std::string CurrentFolder();

// "Windows" and "system" folders of the runtime: $XDG_DATA_HOME/mirosoka/
// windows/ and system/ (CP932, ending in "/"; not created here).
std::string WindowsFolder();
std::string SystemFolder();

// A folder private to this process (mode 0700, made with mkdtemp under
// $TMPDIR or /tmp on first use; CP932, ending in "/"). It is removed with
// everything in it when the process exits, or by RemovePrivateTempFolder.
std::string PrivateTempFolder();
void RemovePrivateTempFolder();

// Makes a new empty file in the private folder (exclusive create) and
// returns its path. The template "TMP.TMP" gives the first free name of
// TMP1.TMP, TMP2.TMP, ... (the number goes before the extension). Throws
// std::runtime_error when no file can be made.
std::string NewTempFile(std::string_view nameTemplate);

// The whole content of a file (native path), or nothing when it cannot be
// read: ReadWholeFile (core/wholefile.h) with its limit and its refusal of
// anything that is not a regular file.
std::optional<std::string> ReadFileBytes(const std::string& native);

// Replaces a file safely: the new content goes into a new file in the same
// folder, which takes the old one's place by rename only on Commit; a
// replacer dropped without Commit removes its file and leaves the old one.
class TFileReplacer {
 public:
  TFileReplacer() = default;
  ~TFileReplacer();
  TFileReplacer(const TFileReplacer&) = delete;
  TFileReplacer& operator=(const TFileReplacer&) = delete;

  bool Open(const std::string& native);
  int fd() const { return fd_; }
  bool Write(std::string_view data);
  bool WriteAt(uint64_t offset, std::string_view data);
  bool Commit();

 private:
  int fd_ = -1;
  std::string target_, temp_;
};

// Writes a whole file by way of TFileReplacer.
bool WriteFileReplacing(const std::string& native, std::string_view data);

}  // namespace miro
