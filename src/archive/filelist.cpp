/*
 * Turns the program's list of file lines into the files a pack operation reads and the names
 * stored for them. SplitFileLines trims and splits the list, takes a base folder from the longest
 * line, and strips it from the lines that begin with it. ExpandFiles runs a Search for each line,
 * rooted at the base or the current folder, and collects matches in a map keyed by the upper-cased
 * name, so results come out sorted and each name appears once. StoredName reduces a program name
 * to what the archive holds.
 */
#include "archive/filelist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "core/paths.h"
#include "core/sjis.h"
#include "text/masks.h"

namespace miro::arc {
namespace {

// Recursion stops 64 levels below a line's folder even when r asks for subfolders.
constexpr int kMaxDepth = 64;

bool EndsWithSeparator(std::string_view s) {
  size_t last = LastSeparator(s);
  return last != std::string_view::npos && last + 1 == s.size();
}

// No separator is added after an empty folder, a trailing separator or a drive: ("a","b") gives
// "a\b" and ("C:","b") gives "C:b".
std::string Join(std::string_view folder, std::string_view name) {
  if (folder.empty() || EndsWithSeparator(folder) || folder.back() == ':')
    return std::string(folder) + std::string(name);
  return std::string(folder) + "\\" + std::string(name);
}

bool HasWildcard(std::string_view s) {
  // Steps by CharLen so that only bytes at character starts are tested for wildcards.
  for (size_t i = 0; i < s.size(); i += CharLen(s.data() + i, s.data() + s.size()))
    if (s[i] == '*' || s[i] == '?') return true;
  return false;
}

struct Search {
  const ArchiverOptions& o;
  std::map<std::string, PackItem>& found;  // keyed by the upper-cased name

  // Files of `folder` (as the program names it, below root) matching mask.
  void Run(const std::string& root, const std::string& folder, const std::string& mask, int depth) {
    std::string native = OsPath(root + folder);
    if (native.empty()) native = ".";
    DIR* d = ::opendir(native.c_str());
    if (!d) return;
    std::vector<std::string> subfolders;
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      std::string full = native + (native.back() == '/' ? "" : "/") + n;
      struct stat st, lst;
      // stat follows links, so a link to a file is taken as that file and a broken link is
      // skipped.
      if (::stat(full.c_str(), &st) != 0) continue;
      std::string name = FromNativePath(n);
      if (S_ISDIR(st.st_mode)) {
        // lstat keeps folders reached through a symbolic link out of the search.
        if (::lstat(full.c_str(), &lst) == 0 && !S_ISLNK(lst.st_mode)) subfolders.push_back(name);
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      // Names starting with "." are skipped unless option a is above 0.
      if (n[0] == '.' && o.Get("a") <= 0) continue;
      if (!masks::FileNameMatches(name, mask)) continue;
      std::string item = Join(folder, name);
      // emplace keeps the first item for a key, so a file found by two lines is listed once, under
      // the first spelling.
      found.emplace(UpperAscii(item), PackItem{item, full});
    }
    ::closedir(d);
    // With p above 0, a plain name is looked up only in its own folder; a mask with "*" or "?"
    // still searches subfolders when r is above 0.
    bool deeper = o.Get("r") > 0 && (o.Get("p") <= 0 || HasWildcard(mask));
    if (!deeper || depth >= kMaxDepth) return;
    // Sorting ignoring ASCII case gives a fixed search order.
    std::sort(subfolders.begin(), subfolders.end(),
              [](const std::string& a, const std::string& b) { return UpperAscii(a) < UpperAscii(b); });
    for (const std::string& sub : subfolders) Run(root, Join(folder, sub) + "\\", mask, depth + 1);
  }
};

}  // namespace

FileLines SplitFileLines(std::string_view list) {
  FileLines r;
  // Bytes up to 0x20 are trimmed only at the two ends of the whole list, not on each line.
  size_t a = 0, b = list.size();
  while (a < b && static_cast<unsigned char>(list[a]) <= 0x20) ++a;
  while (b > a && static_cast<unsigned char>(list[b - 1]) <= 0x20) --b;
  std::string_view text = list.substr(a, b - a);
  size_t i = 0;
  while (i <= text.size() && !text.empty()) {
    size_t j = text.find_first_of("\r\n", i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view line = text.substr(i, j - i);
    if (!line.empty()) r.lines.emplace_back(line);
    // CRLF counts as one break, a lone CR or LF is also a break, and empty lines are dropped.
    if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
    i = j + 1;
  }
  const std::string* longest = nullptr;
  for (const std::string& l : r.lines)
    if (!longest || l.size() > longest->size()) longest = &l;
  if (longest) r.base = ExtractFilePath(*longest);
  for (std::string& l : r.lines) {
    // With base "C:\w\", "C:\w\a.txt" becomes "a.txt" marked true, while "D:\b.txt" stays as it
    // is, marked false.
    bool under = !r.base.empty() && l.compare(0, r.base.size(), r.base) == 0;
    if (under) l.erase(0, r.base.size());
    r.relativeToBase.push_back(under);
  }
  return r;
}

std::vector<PackItem> ExpandFiles(const FileLines& lines, const ArchiverOptions& o) {
  std::map<std::string, PackItem> found;
  Search search{o, found};
  for (size_t i = 0; i < lines.lines.size(); ++i) {
    const std::string& line = lines.lines[i];
    // A line that did not begin with the base folder is read from the
    // current folder, as it was written.
    std::string root = lines.relativeToBase[i] ? lines.base : std::string();
    // When r is above 1 and the line names an existing folder, all of that folder is taken with
    // mask "*.*" from depth 0.
    if (o.Get("r") > 1 && !line.empty() && DirectoryExists(root + line)) {
      search.Run(root, EndsWithSeparator(line) ? line : line + "\\", "*.*", 0);
    } else {
      search.Run(root, ExtractFilePath(line), ExtractFileName(line), 0);
    }
  }
  std::vector<PackItem> items;
  items.reserve(found.size());
  for (auto& [key, item] : found) items.push_back(std::move(item));
  return items;
}

std::string StoredName(std::string_view name, bool keepPaths) {
  std::vector<std::string> parts(1);
  // Separators count only as single-byte characters, so a two-byte character ending in "\" stays
  // whole.
  for (size_t i = 0; i < name.size();) {
    int len = CharLen(name.data() + i, name.data() + name.size());
    if (len == 1 && (name[i] == '\\' || name[i] == '/')) parts.emplace_back();
    else parts.back().append(name.substr(i, len));
    i += len;
  }
  // A drive is dropped only when something follows it.
  if (parts.size() > 1 && parts[0].size() == 2 && parts[0][1] == ':') parts[0].clear();
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty() || p == "." || p == "..") continue;
    // Without keepPaths each part starts out afresh, leaving only the last; "C:\a\..\b.txt" gives
    // "a\b.txt" with paths and "b.txt" without, since ".." is dropped, not resolved.
    if (!keepPaths) out.clear();
    if (!out.empty()) out += '\\';
    out += p;
  }
  return out;
}

}  // namespace miro::arc
