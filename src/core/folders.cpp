#include "core/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "core/sjis.h"

namespace miro {
namespace {

std::string Home() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// base + "/" + name without doubling the separator; name may be empty.
std::string Join(std::string base, std::string_view name) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (name.empty()) return base.empty() ? "/" : base;
  if (name.front() != '/') base += '/';
  return base += name;
}

// An XDG base folder: the variable when it holds an absolute path, else
// the fallback under the home folder.
std::string BaseFolder(const char* variable, std::string_view fallback) {
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  return Join(Home(), fallback);
}

std::string ConfigHome() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }
std::string DataHome() { return BaseFolder("XDG_DATA_HOME", ".local/share"); }
std::string CacheHome() { return BaseFolder("XDG_CACHE_HOME", ".cache"); }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The shell word at the start of s: a double-quoted text or a bare word,
// backslash escapes resolved. Nothing for an unclosed quote.
std::optional<std::string> ShellWord(std::string_view s) {
  bool quoted = !s.empty() && s.front() == '"';
  if (quoted) s.remove_prefix(1);
  std::string word;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      word += s[++i];
    } else if (quoted && c == '"') {
      return word;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '#')) {
      break;
    } else {
      word += c;
    }
  }
  if (quoted) return std::nullopt;
  return word;
}

// "$HOME/x" and "${HOME}/x" expanded; an absolute path kept; anything else
// (relative, other variables) is not a usable folder.
std::optional<std::string> ExpandHome(const std::string& value) {
  for (std::string_view prefix : {"$HOME", "${HOME}"}) {
    std::string_view v(value);
    if (v.starts_with(prefix) && (v.size() == prefix.size() || v[prefix.size()] == '/'))
      return Join(Home(), v.substr(prefix.size()));
  }
  if (!value.empty() && value.front() == '/') return value;
  return std::nullopt;
}

// The folder that the last valid "key=value" line of user-dirs.dirs text gives.
std::optional<std::string> UserDirIn(std::string_view text, std::string_view key) {
  std::optional<std::string> found;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::string_view s = TrimLeft(line);
    if (!s.starts_with(key)) continue;
    s = TrimLeft(s.substr(key.size()));
    if (s.empty() || s.front() != '=') continue;
    if (auto word = ShellWord(TrimLeft(s.substr(1)))) {
      if (auto folder = ExpandHome(*word)) found = folder;
    }
  }
  return found;
}

// A user folder of user-dirs.dirs, else home + fallback name.
std::string UserDir(std::string_view key, std::string_view fallback) {
  std::ifstream file(Join(ConfigHome(), "user-dirs.dirs"), std::ios::binary);
  if (file) {
    std::ostringstream text;
    text << file.rdbuf();
    if (auto folder = UserDirIn(text.str(), key)) return *folder;
  }
  return Join(Home(), fallback);
}

std::string AsFolder(std::string native) {
  if (native.empty() || native.back() != '/') native += '/';
  return Utf8ToSjis(native);
}

std::string NativeSpecialFolder(int csidl) {
  switch (csidl) {
    case 0:
    case 16: return UserDir("XDG_DESKTOP_DIR", "Desktop");
    case 5: return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    case 13: return UserDir("XDG_MUSIC_DIR", "Music");
    case 14: return UserDir("XDG_VIDEOS_DIR", "Videos");
    case 39: return UserDir("XDG_PICTURES_DIR", "Pictures");
    case 21: return UserDir("XDG_TEMPLATES_DIR", "Templates");
    case 2:
    case 11: return Join(DataHome(), "applications");
    case 7: return Join(ConfigHome(), "autostart");
    case 6: return Join(DataHome(), "mirosoka/favorites");
    case 8: return Join(DataHome(), "mirosoka/recent");
    case 9: return Join(DataHome(), "mirosoka/sendto");
    case 20: return Join(DataHome(), "fonts");
    case 26: return ConfigHome();
    case 28: return DataHome();
    case 32: return CacheHome();
    case 36: return Join(DataHome(), "mirosoka/windows");
    case 37: return Join(DataHome(), "mirosoka/system");
    case 40: return Home();
    default: return {};
  }
}

}  // namespace

std::string SpecialFolder(int csidl) {
  std::string native = NativeSpecialFolder(csidl);
  return native.empty() ? std::string() : AsFolder(native);
}

std::string TemporaryFolder() {
  struct stat st;
  const char* dir = std::getenv("TMPDIR");
  if (dir && *dir == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return AsFolder(dir);
  return AsFolder("/tmp");
}

}  // namespace miro
