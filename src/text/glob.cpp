/*
 * Lists the entries of one folder that match a file mask, skipping folders whose names begin with
 * ".", and returns them sorted ignoring ASCII case.
 */
#include "text/glob.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/paths.h"
#include "text/masks.h"

namespace miro::glob {

std::vector<Entry> List(std::string_view pattern) {
  std::string folder = ExtractFilePath(pattern);
  std::string mask = ExtractFileName(pattern);
  // A pattern ending in a separator has an empty mask, which is widened to list everything.
  if (mask.empty()) mask = "*";
  std::string native = folder.empty() ? std::string(".") : OsPath(folder);

  namespace fs = std::filesystem;
  std::vector<Entry> out;
  std::error_code ec;
  fs::directory_iterator it(native, fs::directory_options::skip_permission_denied, ec);
  // A read error, also on opening, ends the listing quietly with whatever was gathered.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = FromNativePath(it->path().filename().string());
    std::error_code typeError;
    bool isFolder = it->is_directory(typeError);
    if (isFolder && name.starts_with('.')) continue;
    if (masks::FileNameMatches(name, mask)) out.push_back({std::move(name), isFolder});
  }
  // Names equal apart from ASCII case fall back to byte order, so the order is total.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    std::string ua = UpperAscii(a.name), ub = UpperAscii(b.name);
    return ua != ub ? ua < ub : a.name < b.name;
  });
  return out;
}

}  // namespace miro::glob
