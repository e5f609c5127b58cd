#include "text/masks.h"

#include <string>
#include <vector>

#include "core/paths.h"
#include "core/sjis.h"

namespace miro::masks {
namespace {

std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (const char *p = text.data(), *end = p + text.size(); p < end;) {
    int len = CharLen(p, end);
    out.emplace_back(p, len);
    p += len;
  }
  return out;
}

bool HasDot(std::string_view name) {
  for (std::string_view c : Characters(name))
    if (c == ".") return true;
  return false;
}

}  // namespace

// The usual star-backtracking walk: on a mismatch the latest "*" takes one
// more character. A "?" past the end of the text matches, so the mask's tail
// may be any mix of "*" and "?" once the text is used up.
bool MaskMatch(std::string_view text, std::string_view mask) {
  std::vector<std::string_view> t = Characters(text), m = Characters(mask);
  size_t ti = 0, mi = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (mi < m.size() && m[mi] == "*") {
      star = mi++;
      mark = ti;
    } else if (mi < m.size() && (m[mi] == "?" || m[mi] == t[ti])) {
      ++ti;
      ++mi;
    } else if (star != std::string_view::npos) {
      mi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (mi < m.size() && (m[mi] == "*" || m[mi] == "?")) ++mi;
  return mi == m.size();
}

bool FileNameMatches(std::string_view name, std::string_view mask) {
  if (mask.empty()) return false;
  std::string n = UpperAscii(name), m = UpperAscii(mask);
  std::vector<std::string_view> chars = Characters(m);
  size_t count = chars.size();
  if (count >= 2 && chars[count - 2] == "." && chars[count - 1] == "*")
    return MaskMatch(n, m) || MaskMatch(n, std::string_view(m).substr(0, m.size() - 2));
  if (chars.back() == ".")
    return !HasDot(n) && MaskMatch(n, std::string_view(m).substr(0, m.size() - 1));
  return MaskMatch(n, m);
}

}  // namespace miro::masks
