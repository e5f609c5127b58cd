/*
 * Answers the listing commands on top of glob::List. Patterns are split at ";" and each is listed
 * in the order given. Names keeps the bare names of files or of folders, while All starts Walk at
 * each pattern's folder; Walk adds the matches of a folder and then recurses into its subfolders.
 * Every name is followed by CR LF.
 */
#include "system/listing.h"

#include <sys/stat.h>

#include "core/paths.h"
#include "core/sjis.h"

namespace miro::listing {
namespace {

constexpr int kMaxDepth = 256;

std::vector<std::string> SplitPatterns(std::string_view patterns) {
  std::vector<std::string> out;
  size_t start = 0;
  // Empty pieces are skipped: "a;;b;" gives "a" and "b".
  while (start <= patterns.size()) {
    size_t semi = patterns.find(';', start);  // never a trail byte
    if (semi == std::string_view::npos) semi = patterns.size();
    if (semi > start) out.emplace_back(patterns.substr(start, semi - start));
    start = semi + 1;
  }
  return out;
}

// The separator the program used last in a path, "\" when none.
char SeparatorOf(std::string_view path) {
  size_t sep = LastSeparator(path);
  return sep == std::string_view::npos ? '\\' : path[sep];
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(OsPath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string Names(std::string_view patterns, bool folders) {
  std::string out;
  for (const std::string& pattern : SplitPatterns(patterns))
    for (const glob::Entry& e : List(pattern))
      if (e.folder == folders) out += e.name + "\r\n";
  return out;
}

void Walk(const std::string& folder, const std::string& mask, char sep, bool folders, int depth,
          std::string& out) {
  // Stops descending below kMaxDepth levels.
  if (depth > kMaxDepth) return;
  for (const glob::Entry& e : List(folder + mask))
    if (e.folder == folders) out += folder + e.name + "\r\n";
  // Subfolders are found with "*", not the mask, so "*.txt" still descends into every folder;
  // links are skipped so a looping link cannot recurse.
  for (const glob::Entry& e : List(folder + "*")) {
    if (!e.folder || IsLink(folder + e.name)) continue;
    Walk(folder + e.name + sep, mask, sep, folders, depth + 1, out);
  }
}

std::string All(std::string_view patterns, bool folders) {
  std::string out;
  for (const std::string& pattern : SplitPatterns(patterns)) {
    std::string mask = ExtractFileName(pattern);
    // A pattern ending in a separator has an empty mask, which lists everything as "*".
    Walk(ExtractFilePath(pattern), mask.empty() ? "*" : mask, SeparatorOf(pattern), folders, 0, out);
  }
  return out;
}

}  // namespace

bool HasWildcard(std::string_view name) {
  const char* b = name.data();
  const char* e = b + name.size();
  for (const char* q = b; q < e; q += CharLen(q, e))
    if (*q == '*' || *q == '?') return true;
  return false;
}

std::vector<glob::Entry> List(std::string_view pattern) { return glob::List(pattern); }

std::string FileNames(std::string_view patterns) { return Names(patterns, false); }
std::string FolderNames(std::string_view patterns) { return Names(patterns, true); }
std::string AllFiles(std::string_view patterns) { return All(patterns, false); }
std::string AllFolders(std::string_view patterns) { return All(patterns, true); }

}  // namespace miro::listing
