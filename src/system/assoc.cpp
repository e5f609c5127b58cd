/*
 * Registers a file extension with the freedesktop desktop for the current user. It writes a
 * desktop entry that runs the program, through the runtime for .mrk programs. It writes a
 * shared-mime-info package only when no system folder knows a type for the extension, and makes
 * the entry the default in mimeapps.list. Install writes the package, the entry and the default in
 * that order and stops at the first failed write. Remove clears the defaults for the entry's type
 * and for the own type, then deletes both files. File names all derive from IdOf, so Install and
 * Remove of one extension meet the same paths, and both end by running the database tools.
 */
#include "system/assoc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/paths.h"
#include "core/sjis.h"
#include "core/wholefile.h"
#include "system/inifile.h"
#include "system/process.h"

namespace miro::assoc {
namespace {

namespace fs = std::filesystem;

std::string EnvFolder(const char* name, const char* fallback) {
  // The variable counts only when it holds an absolute path; otherwise HOME=/home/u gives
  // /home/u/.local/share, and with no HOME the bare fallback remains.
  if (const char* v = std::getenv(name); v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + fallback;
}

std::string DataHome() { return EnvFolder("XDG_DATA_HOME", "/.local/share"); }
std::string ConfigHome() { return EnvFolder("XDG_CONFIG_HOME", "/.config"); }

// Extension "TXT" gives "mirosoka-txt.desktop".
std::string DesktopId(const std::string& extension) { return "mirosoka-" + IdOf(extension) + ".desktop"; }
std::string DesktopPath(const std::string& extension) {
  return DataHome() + "/applications/" + DesktopId(extension);
}
std::string PackagePath(const std::string& extension) {
  return DataHome() + "/mime/packages/mirosoka-" + IdOf(extension) + ".xml";
}
std::string MimeAppsPath() { return ConfigHome() + "/mimeapps.list"; }
std::string OwnMimeType(const std::string& extension) { return "application/x-mirosoka-" + IdOf(extension); }

std::string Lower(std::string s) {
  // ASCII only; Shift JIS bytes pass unchanged.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// One argument of an Exec line: quoted, with the characters the desktop
// entry format reserves escaped ("%" doubled), then "\" escaped once more
// as every string value is.
std::string ExecArgument(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A string value of a desktop entry: one line, "\" escaped.
std::string EntryValue(const std::string& text) {
  // Control characters become escape pairs, so a tab in a name stays on the Name line as the two
  // characters \t.
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// Apostrophes pass through since every attribute written here uses double quotes.
std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

bool IsProgramFile(const std::string& native) {
  // Needs more than the suffix itself and ignores case, so "x.MRK" counts but ".mrk" alone does
  // not.
  return native.size() > 4 && Lower(native.substr(native.size() - 4)) == ".mrk";
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::error_code ec;
  // Missing parent folders are made with errors ignored; a folder that could not be made shows up
  // as a failed write.
  fs::create_directories(fs::path(path).parent_path(), ec);
  return WriteFileReplacing(path, text);
}

// Runs a database tool when it exists, for at most 20 s.
void RunTool(const char* tool, const std::string& folder) {
  std::string program = proc::FindExecutable(tool);
  // A missing tool or folder means there is nothing to refresh, so it is skipped silently.
  if (program.empty() || !fs::is_directory(folder)) return;
  pid_t child = proc::StartChild({program, folder});
  if (child < 0) return;
  // 2000 checks 10 ms apart make the 20 s; after that the function returns without waiting
  // further.
  for (int i = 0; i < 2000 && !proc::ChildEnded(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void UpdateDatabases(bool mime) {
  RunTool("update-desktop-database", DataHome() + "/applications");
  // The MIME database is rebuilt only when a package may have changed.
  if (mime) RunTool("update-mime-database", DataHome() + "/mime");
}

// The list value without one entry ("a;b;" minus "b" is "a;").
std::string WithoutEntry(const std::string& list, const std::string& entry) {
  std::string out;
  std::stringstream in(list);
  std::string item;
  // Empty items are dropped and every kept one ends in ";", so "a;;b" without "c" gives "a;b;".
  while (std::getline(in, item, ';'))
    if (!item.empty() && item != entry) out += item + ";";
  return out;
}

// A missing or unreadable file reads as empty text.
std::string ReadText(const std::string& path) { return ReadWholeFile(path).value_or(std::string()); }

constexpr const char* kDefaults = "Default Applications";
constexpr const char* kAdded = "Added Associations";

bool SetDefault(const std::string& mime, const std::string& id) {
  std::string path = MimeAppsPath();
  std::string text = ReadText(path);
  text = ini::SetValue(text, kDefaults, mime, id, "\n");
  std::string added = ini::FindValue(text, kAdded, mime).value_or("");
  // The id goes first in the added list with any older copy removed:
  // "x.desktop;mirosoka-txt.desktop;" becomes "mirosoka-txt.desktop;x.desktop;".
  text = ini::SetValue(text, kAdded, mime, id + ";" + WithoutEntry(added, id), "\n");
  return WriteFile(path, text);
}

void ClearDefault(const std::string& mime, const std::string& id) {
  std::string path = MimeAppsPath();
  auto original = ReadWholeFile(path);
  // With no mimeapps.list there is nothing to clear.
  if (!original) return;
  std::string text = *original;
  // The default is removed only while it still names this entry, so another program's default
  // stays.
  if (ini::FindValue(text, kDefaults, mime).value_or("") == id) text = ini::RemoveValue(text, kDefaults, mime);
  if (auto added = ini::FindValue(text, kAdded, mime)) {
    std::string rest = WithoutEntry(*added, id);
    // A list left empty loses its key; the file is rewritten only when something changed.
    text = rest.empty() ? ini::RemoveValue(text, kAdded, mime) : ini::SetValue(text, kAdded, mime, rest, "\n");
  }
  if (text != *original) WriteFileReplacing(path, text);
}

std::vector<std::string> MimeDataFolders() {
  std::vector<std::string> folders{DataHome()};
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  // With XDG_DATA_DIRS unset or empty the usual system folders are used; the data home always
  // comes first.
  std::stringstream in(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  std::string dir;
  while (std::getline(in, dir, ':'))
    if (!dir.empty()) folders.push_back(dir);
  return folders;
}

// The MIME type of the entry the desktop file names (its MimeType line).
std::string MimeTypeOfEntry(const std::string& extension) {
  std::string text = ReadText(DesktopPath(extension));
  std::string value = ini::FindValue(text, "Desktop Entry", "MimeType").value_or("");
  // "text/plain;" gives "text/plain".
  return value.substr(0, value.find(';'));
}

}  // namespace

std::string IdOf(const std::string& extension) {
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (char c : Lower(extension)) {
    auto b = static_cast<unsigned char>(c);
    // Letters, digits, "-" and "+" stay; every other byte becomes "_" and two hex digits, so "my
    // file" gives "my_20file" and the id is always ASCII.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '+') {
      id += c;
    } else {
      id += '_';
      id += kHex[b >> 4];
      id += kHex[b & 15];
    }
  }
  return id;
}

std::string KnownMimeType(const std::string& extension) {
  std::string glob = "*." + Lower(SjisToUtf8(extension));
  for (const std::string& folder : MimeDataFolders()) {
    // Packages that Install writes to the data home must not make a later Install take the
    // extension as known.
    if (folder == DataHome()) continue;  // our own types are not "known"
    std::ifstream in(folder + "/mime/globs2");
    std::string line;
    while (std::getline(in, line)) {
      // weight:type:pattern[:flags]
      size_t a = line.find(':');
      size_t b = a == std::string::npos ? a : line.find(':', a + 1);
      // Comments and lines with fewer than two colons are skipped.
      if (b == std::string::npos || line[0] == '#') continue;
      std::string pattern = line.substr(b + 1);
      pattern = pattern.substr(0, pattern.find(':'));
      bool caseSensitive = line.find(":cs", b + 1) != std::string::npos;
      // Patterns compare case-insensitively unless the line carries the cs flag.
      if ((caseSensitive ? pattern : Lower(pattern)) == (caseSensitive ? "*." + SjisToUtf8(extension) : glob))
        return line.substr(a + 1, b - a - 1);
    }
  }
  return {};
}

bool Install(const Association& a) {
  std::string mime = KnownMimeType(a.extension);
  bool own = mime.empty();
  std::string ext = SjisToUtf8(a.extension);
  if (own) {
    mime = OwnMimeType(a.extension);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" + mime + "\">\n"
        "    <comment>" + XmlText(SjisToUtf8(a.description.empty() ? a.extension : a.description)) + "</comment>\n"
        "    <glob pattern=\"*." + XmlText(ext) + "\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    if (!WriteFile(PackagePath(a.extension), xml)) return false;
  } else {
    std::error_code ec;
    // A system type now covers the extension, so a package left by an earlier Install is removed,
    // with errors ignored.
    fs::remove(PackagePath(a.extension), ec);
  }
  // For a .mrk program the runtime runs with the program file as its first argument; %f then adds
  // the opened file.
  std::string exec = IsProgramFile(a.program) ? ExecArgument(a.runtime) + " " + ExecArgument(a.program)
                                              : ExecArgument(a.program);
  // Without a description the name is the extension followed by "File".
  std::string name = SjisToUtf8(a.description.empty() ? a.extension + "File" : a.description);
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryValue(name) + "\nExec=" + exec +
                      " %f\nMimeType=" + mime + ";\nNoDisplay=true\n";
  if (!WriteFile(DesktopPath(a.extension), entry)) return false;
  if (!SetDefault(mime, DesktopId(a.extension))) return false;
  // Databases are refreshed only after the package, the entry and the default were all written.
  UpdateDatabases(true);
  return true;
}

void Remove(const std::string& extension) {
  std::string mime = MimeTypeOfEntry(extension);
  if (!mime.empty()) ClearDefault(mime, DesktopId(extension));
  // The own type is cleared too, in case an earlier Install used it while the entry now names
  // another type or is gone.
  ClearDefault(OwnMimeType(extension), DesktopId(extension));
  std::error_code ec;
  bool hadEntry = fs::remove(DesktopPath(extension), ec);
  bool hadPackage = fs::remove(PackagePath(extension), ec);
  // fs::remove answers false when nothing existed; the MIME database is rebuilt only when a
  // package was removed.
  if (hadEntry || hadPackage) UpdateDatabases(hadPackage);
}

}  // namespace miro::assoc
