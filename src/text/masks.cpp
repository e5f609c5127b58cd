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

// The usual star-backtracking walk: on a mismatch the latest "*" takes one
// more character. With questionTakesEnd a "?" past the end of the text
// matches, so the mask's tail may be any mix of "*" and "?" once the text is
// used up; without it a "?" stands for exactly one character.
bool Walk(std::string_view text, std::string_view mask, bool questionTakesEnd) {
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
  while (mi < m.size() && (m[mi] == "*" || (questionTakesEnd && m[mi] == "?"))) ++mi;
  return mi == m.size();
}

}  // namespace

bool MaskMatch(std::string_view text, std::string_view mask) { return Walk(text, mask, true); }

bool FileNameMatches(std::string_view name, std::string_view mask) {
  if (mask.empty()) return false;
  std::string n = UpperAscii(name), m = UpperAscii(mask);
  std::vector<std::string_view> chars = Characters(m);
  size_t count = chars.size();
  if (count >= 2 && chars[count - 2] == "." && chars[count - 1] == "*")
    return Walk(n, m, false) || Walk(n, std::string_view(m).substr(0, m.size() - 2), false);
  if (chars.back() == ".")
    return !HasDot(n) && Walk(n, std::string_view(m).substr(0, m.size() - 1), false);
  return Walk(n, m, false);
}

}  // namespace miro::masks
