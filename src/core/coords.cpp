#include "core/coords.h"

#include <cmath>
#include <vector>

#include "core/number.h"
#include "core/sjis.h"

namespace miro {
namespace {

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The index of the ")" that closes the "(" at 0, or npos.
size_t MatchingParen(std::string_view s) {
  int depth = 0;
  const char* p = s.data();
  const char* end = p + s.size();
  for (const char* q = p; q < end; q += CharLen(q, end)) {
    if (*q == '(') ++depth;
    if (*q == ')' && --depth == 0) return static_cast<size_t>(q - p);
  }
  return std::string_view::npos;
}

std::vector<std::string_view> TopLevelValues(std::string_view s) {
  std::vector<std::string_view> out;
  int depth = 0;
  const char* p = s.data();
  const char* end = p + s.size();
  const char* start = p;
  for (const char* q = p; q < end; q += CharLen(q, end)) {
    if (*q == '(') ++depth;
    if (*q == ')') --depth;
    if (*q == ',' && depth == 0) {
      out.emplace_back(start, static_cast<size_t>(q - start));
      start = q + 1;
    }
  }
  out.emplace_back(start, static_cast<size_t>(end - start));
  return out;
}

int RoundedValue(TMiroBase& m, std::string_view text) {
  std::string tag;
  long double v = StrToValue(m.EvalExpression(TrimSpaces(text), tag));
  v = std::nearbyint(v);  // halves to even
  if (v > 2147483647.0L) return 2147483647;
  if (v < -2147483648.0L) return -2147483647 - 1;
  return static_cast<int>(v);
}

}  // namespace

std::pair<int, int> ParsePoint(TMiroBase& m, const std::string& text) {
  std::string value = text;
  if (THashNode* w = m.Lookup(value, false); w && w->Kind == kVariable) value = w->GetValue();
  std::string_view s = TrimSpaces(value);
  if (s.size() >= 2 && s.front() == '`' && s.back() == '`') s = TrimSpaces(s.substr(1, s.size() - 2));
  if (!s.empty() && s.front() == '(') {
    size_t close = MatchingParen(s);
    if (close != std::string_view::npos && TrimSpaces(s.substr(close + 1)).empty()) s = s.substr(1, close - 1);
  }
  std::vector<std::string_view> values = TopLevelValues(s);
  if (values.size() != 2) m.Raise(SJ("座標の指定エラー"));
  return {RoundedValue(m, values[0]), RoundedValue(m, values[1])};
}

}  // namespace miro
