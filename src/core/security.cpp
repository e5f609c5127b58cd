// The security confirmation before a program changes files, the lookup of
// the files a program names, and the small INI reader behind "security.ini".
#include <optional>
#include <string>
#include <string_view>

#include "core/host.h"
#include "core/interp.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"

namespace miro {
namespace {

// Only spaces and tabs are trimmed; CR and LF never reach here from IniValue, which cuts lines at
// them.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Position of an ASCII character where a character starts ("]" may be a
// trail byte).
size_t FindChar(std::string_view s, char c) {
  const char* b = s.data();
  const char* e = b + s.size();
  // A lead byte as the last byte counts as one character, so the scan cannot step past e.
  for (const char* q = b; q < e; q += CharLen(q, e))
    if (*q == c) return static_cast<size_t>(q - b);
  return std::string_view::npos;
}

// Keeps a path with "*" or "?" out of the program-folder exemption, so at level 1 such a path is
// always asked about.
bool HasWildcard(std::string_view path) {
  return FindChar(path, '*') != std::string_view::npos ||
         FindChar(path, '?') != std::string_view::npos;
}

std::string_view Unquote(std::string_view v) {
  // Needs at least two characters and the same quote at both ends: "'x'" gives "x", while "'x\""
  // and a lone quote stay as they are.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::optional<std::string> ReadIniFile(const std::string& path, std::string_view section,
                                       std::string_view key) {
  // Nothing when the file cannot be read; otherwise a marked or UTF-8-looking text is converted,
  // and any other text is passed on as it is.
  auto bytes = ReadFileBytes(OsPath(path));
  if (!bytes) return std::nullopt;
  std::string text = std::move(*bytes);
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text = Utf8ToSjis(std::string_view(text).substr(3));
  else if (LooksLikeUtf8(text)) text = Utf8ToSjis(text);
  return IniValue(text, section, key);
}

// Only the first character counts, ignoring case: "High" gives 2, "low" gives 0, and anything
// else, including an empty or absent value, gives 1.
int LevelFromValue(std::string_view value) {
  if (value.empty()) return 1;
  char c = value[0];
  if (c == 'H' || c == 'h') return 2;
  if (c == 'L' || c == 'l') return 0;
  return 1;
}

bool IsSecurityIni(std::string_view cp932Path) {
  return SameTextAscii(ExtractFileName(cp932Path), "security.ini");
}

}  // namespace

std::optional<std::string> IniValue(std::string_view text, std::string_view section,
                                    std::string_view key) {
  // Keys before the first section header are never matched; a later header with the same name
  // turns matching on again, and the first matching key wins.
  bool inSection = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t eol = text.find_first_of("\r\n", i);  // never trail bytes
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = TrimSpaces(text.substr(i, eol - i));
    // Cutting at each CR or LF makes CR LF yield an empty line, which the next check skips.
    i = eol + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = FindChar(line, ']');
      // A header without "]" takes the rest of the line as its name, so "[Main" matches section
      // "Main".
      std::string_view name = line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1);
      inSection = SameTextAscii(TrimSpaces(name), TrimSpaces(section));
      continue;
    }
    size_t eq = FindChar(line, '=');
    if (inSection && eq != std::string_view::npos && SameTextAscii(TrimSpaces(line.substr(0, eq)), key))
      return std::string(Unquote(TrimSpaces(line.substr(eq + 1))));
  }
  return std::nullopt;
}

int ReadSecurityLevel(const SecurityContext& c) {
  // A "security.ini" in the program folder wins and is keyed by the program's file name; otherwise
  // the runtime folder's file is keyed by the full program path, both under key "security".
  std::string local = c.programFolder + "security.ini";
  std::optional<std::string> value;
  if (!c.programFolder.empty() && FileExists(local))
    value = ReadIniFile(local, ExtractFileName(c.programPath), "security");
  else
    value = ReadIniFile(c.runtimeFolder + "security.ini", c.programPath, "security");
  return LevelFromValue(value.value_or(""));
}

bool ConfirmFileOperation(Host& host, SecurityContext c, const std::string& path,
                          const std::string& message) {
  // Level -1 is read once; level is a reference, so the value read is stored back for later calls.
  if (c.level == -1) c.level = ReadSecurityLevel(c);
  if (c.level == 2) return true;
  // What the command will touch: the path as written and the path found
  // ignoring case, both with "..", the current folder and links resolved.
  std::string native = ToNativePath(path);
  std::string asWritten = CanonicalNative(native);
  std::string asFound = CanonicalNative(FindExisting(native));
  // All three forms are checked, so a name that reaches security.ini through a link, ".." or other
  // letter case is caught too; the operation is then skipped.
  if (IsSecurityIni(path) || IsSecurityIni(FromNativePath(asWritten)) ||
      IsSecurityIni(FromNativePath(asFound))) {
    host.MessageBox(SJ("このプログラムは、\"security.ini\"を、操作出来ません！"), SJ("セキュリティの警告"));
    return true;
  }
  if (c.level == 0) return false;
  if (!c.programFolder.empty() && !HasWildcard(path)) {
    std::string folder = CanonicalNative(ToNativePath(c.programFolder));
    // Both the written and the found path must lie inside the program folder; if either leaves it,
    // the user is asked.
    if (IsInsideFolder(asWritten, folder) && IsInsideFolder(asFound, folder)) return false;
  }
  int answer = host.SelectButton(message, {SJ("はい"), SJ("いいえ"), SJ("全てはい"), SJ("全ていいえ")});
  switch (answer) {
    case 0:
      return false;
    case 2:
      // This writes through the reference, so after "全てはい" every later operation is allowed
      // without asking, and after "全ていいえ" every one is skipped.
      c.level = 0;
      return false;
    case 3:
      c.level = 2;
      return true;
    default:  // "いいえ" or the dialog closed
      return true;
  }
}

bool ConfirmFileOperation(TMiroBase& m, const std::string& path, const std::string& message) {
  // The context refers to m.SecurityLevel, so a level read or chosen here persists on the
  // interpreter.
  return ConfirmFileOperation(m.host, {m.SecurityLevel, m.ProgramFolder, m.ProgramPath, m.RuntimeFolder},
                              path, message);
}

std::string ResolveFileName(const SearchFolders& folders, const std::string& name) {
  // A drive-qualified name such as "C:x.txt", an absolute one or an empty one is returned
  // untouched; otherwise each folder is joined to the name by plain concatenation.
  if (name.empty() || IsAbsolutePath(name) || FindChar(name, ':') != std::string::npos) return name;
  std::string programFileFolder = ExtractFilePath(folders.programFileName);
  // Order matters: the current folder is looked in first and the program file's own folder last,
  // and the first candidate that exists is returned.
  for (const std::string& folder :
       {CurrentFolder(), folders.programFolder, folders.runtimeFolder, WindowsFolder(), SystemFolder(),
        programFileFolder}) {
    if (folder.empty()) continue;
    std::string candidate = folder + name;
    if (FileExists(candidate)) return candidate;
  }
  return name;
}

std::string ResolveFileName(TMiroBase& m, const std::string& name) {
  return ResolveFileName(SearchFolders{m.ProgramFolder, m.RuntimeFolder, m.FileName}, name);
}

}  // namespace miro
