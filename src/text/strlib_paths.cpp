// Path parts and the resolution of relative paths and URLs.
#include <vector>

#include "core/paths.h"
#include "core/sjis.h"
#include "text/strlib.h"

namespace miro::strlib {
namespace {

constexpr size_t kNone = std::string_view::npos;

// Offset of the last single-byte character of `set` that starts a
// character, or npos; with `from`, only characters at or after it count.
size_t LastOf(std::string_view text, std::string_view set, size_t from = 0) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  size_t found = kNone;
  for (const char* p = begin; p < end; p += CharLen(p, end)) {
    size_t at = static_cast<size_t>(p - begin);
    if (at >= from && CharLen(p, end) == 1 && set.find(*p) != kNone) found = at;
  }
  return found;
}

size_t FirstOf(std::string_view text, std::string_view set) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = begin; p < end; p += CharLen(p, end))
    if (CharLen(p, end) == 1 && set.find(*p) != kNone) return static_cast<size_t>(p - begin);
  return kNone;
}

constexpr std::string_view kPathSeparators = "\\/:";

// Segments between separators; an empty segment between two separators
// counts, a separator at the very end adds none.
std::vector<std::string> Segments(std::string_view text, std::string_view separators) {
  std::vector<std::string> out;
  while (!text.empty()) {
    size_t at = FirstOf(text, separators);
    out.emplace_back(text.substr(0, at));
    if (at == kNone) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

// "." drops itself, ".." drops itself and the last base segment, while both
// lists hold segments; then every segment joined, each followed by the
// separator, without the one at the very end.
std::string Join(std::vector<std::string> base, const std::vector<std::string>& relative,
                 char separator) {
  size_t r = 0;
  while (r < relative.size() && !base.empty()) {
    if (relative[r] == "..") base.pop_back();
    else if (relative[r] != ".") break;
    ++r;
  }
  std::string out;
  for (const std::string& s : base) out += s + separator;
  for (; r < relative.size(); ++r) out += relative[r] + separator;
  if (!out.empty()) out.pop_back();
  return out;
}

// The separator a path is written with: the first one of the base, else of
// the relative path, else "\\".
char SeparatorOf(std::string_view base, std::string_view relative) {
  for (std::string_view s : {base, relative})
    if (size_t at = FirstOf(s, "\\/"); at != kNone) return s[at];
  return '\\';
}

// "/x" against "x://h/d/f": the base's scheme and host, then the path; a
// base without a host leaves it as it is.
std::string RootRelativeUrl(std::string_view relative, std::vector<std::string> base) {
  bool hasHost = base.size() >= 3 && base[1].empty() && FirstOf(base[0], ":") != kNone;
  if (!hasHost) return std::string(relative);
  base.resize(3);
  return Join(std::move(base), Segments(relative.substr(1), "/"), '/');
}

}  // namespace

std::string PathPart(std::string_view path) {
  size_t at = LastOf(path, kPathSeparators);
  return at == kNone ? std::string() : std::string(path.substr(0, at + 1));
}

std::string FileNamePart(std::string_view path) {
  size_t at = LastOf(path, kPathSeparators);
  return std::string(at == kNone ? path : path.substr(at + 1));
}

std::string ExtensionPart(std::string_view path) {
  size_t sep = LastOf(path, kPathSeparators);
  size_t dot = LastOf(path, ".", sep == kNone ? 0 : sep + 1);
  return dot == kNone ? std::string() : std::string(path.substr(dot));
}

std::string ResolveUrl(std::string_view relative, std::string_view base) {
  size_t slash = FirstOf(relative, "/");
  if (slash != kNone && relative.substr(slash, 2) == "//") return std::string(relative);
  if (slash == 0) return RootRelativeUrl(relative, Segments(base, "/"));
  return Join(Segments(base, "/"), Segments(relative, "/"), '/');
}

std::string ResolvePath(std::string_view relative, std::string_view base) {
  if (IsAbsolutePath(relative)) return std::string(relative);
  return Join(Segments(base, "\\/"), Segments(relative, "\\/"), SeparatorOf(base, relative));
}

}  // namespace miro::strlib
