// Files a program reads, served from the resource container of the run.
#include <sys/stat.h>

#include "core/container.h"
#include "core/interp.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"

namespace miro {
namespace {

// The member name as a plain file name: separators and ":" become "__",
// and no name can mean the folder itself or its parent.
std::string TempNameOf(const std::string& upper) {
  std::string out;
  const char* b = upper.data();
  const char* e = b + upper.size();
  for (const char* q = b; q < e;) {
    int n = CharLen(q, e);
    if (n == 1 && (*q == ':' || *q == '\\' || *q == '/')) out += "__";
    else out.append(q, static_cast<size_t>(n));
    q += n;
  }
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}

}  // namespace

std::string ExtractResource(TMiroBase& m, const std::string& name) {
  TFileMixReader* resources = GetResources(m);
  if (!resources || name.empty() || !resources->Find(name)) return {};
  std::string upper = UpperAscii(name);
  std::string path = PrivateTempFolder() + TempNameOf(upper);
  struct stat st;
  if (::lstat(ToNativePath(path).c_str(), &st) == 0) return path;
  if (!resources->ExtractToFile(name, path))
    m.Raise(SJ("実行ファイルに梱包されている\"") + upper + SJ("\"の展開に失敗しました。"));
  return path;
}

}  // namespace miro
