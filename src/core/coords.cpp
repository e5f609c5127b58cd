/*
 * Turns a coordinate text into integers along one path. Dereferenced first swaps a variable, a
 * part, or part + "の" + property for its value. Inside then strips one enclosing pair of
 * parentheses, and SplitValues cuts the rest at top-level commas. Evaluated runs each piece
 * through the interpreter's expression evaluator and clamps the result to int. ReadPointText and
 * ReadRectText differ only in how many pieces they accept, and ParsePoint merely repackages a
 * point.
 */
#include "core/coords.h"

#include <cmath>
#include <vector>

#include "core/number.h"
#include "core/prepare.h"
#include "core/sjis.h"
#include "core/words.h"

namespace miro {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The value a text stands for: a variable's value, a part's property, or
// the text itself.
std::string Dereferenced(TMiroBase& m, const std::string& text) {
  std::string_view t = TrimBlanks(text);
  // A text that opens with "(" is taken as a literal group, and the caller gets its untrimmed
  // original back without any lookup.
  if (t.empty() || t.front() == '(') return text;
  if (THashNode* w = m.Lookup(t, false); w && (w->Kind == kVariable || w->Kind == kPart)) {
    if (w->Kind == kPart && m.partValue) return m.partValue(m, w);
    return w->GetValue();
  }
  static const std::string& no = SJ("の");
  size_t at = t.find(no);
  // Each "の" is tried from left to right, so the shortest prefix that names a part wins. The loop
  // runs only when a property hook is set.
  while (at != std::string_view::npos && m.partProperty) {
    if (THashNode* part = m.Lookup(t.substr(0, at), false); part && part->Kind == kPart)
      return m.partProperty(m, part, std::string(t.substr(at + no.size())));
    at = t.find(no, at + 1);
  }
  return text;
}

// Position of the ")" that closes the "(" at the start, or npos.
size_t MatchingParen(std::string_view s) {
  int depth = 0;
  const char* b = s.data();
  const char* e = b + s.size();
  char quote = 0;
  // Stepping by CharLen keeps a two-byte character's trail byte from counting as a parenthesis.
  // Inside a quote nothing counts until the same quote character comes back.
  for (const char* q = b; q < e; q += CharLen(q, e)) {
    if (quote) {
      if (*q == quote) quote = 0;
      continue;
    }
    if (*q == '"' || *q == '`') quote = *q;
    else if (*q == '(') ++depth;
    else if (*q == ')' && --depth == 0) return static_cast<size_t>(q - b);
  }
  return std::string_view::npos;
}

std::string_view Inside(std::string_view s) {
  s = TrimBlanks(s);
  if (s.empty() || s.front() != '(') return s;
  size_t close = MatchingParen(s);
  // For "(1,2)+(3,4)" the first group closes at index 4 and "+(3,4)" follows, so the text is kept
  // whole rather than cut to "1,2".
  if (close == std::string_view::npos || !TrimBlanks(s.substr(close + 1)).empty()) return s;
  return s.substr(1, close - 1);
}

std::vector<std::string_view> SplitValues(std::string_view s) {
  std::vector<std::string_view> parts;
  int depth = 0;
  char quote = 0;
  const char* b = s.data();
  const char* e = b + s.size();
  const char* start = b;
  for (const char* q = b; q < e; q += CharLen(q, e)) {
    if (quote) {
      if (*q == quote) quote = 0;
      continue;
    }
    if (*q == '"' || *q == '`') quote = *q;
    else if (*q == '(') ++depth;
    else if (*q == ')') --depth;
    else if (*q == ',' && depth == 0) {
      parts.emplace_back(start, static_cast<size_t>(q - start));
      start = q + 1;
    }
  }
  // The last piece is always added, so an empty text yields one empty piece. A point then fails
  // the two-value check, while a rectangle reads as all zeros.
  parts.emplace_back(start, static_cast<size_t>(e - start));
  return parts;
}

int Evaluated(TMiroBase& m, std::string_view piece) {
  std::string_view t = TrimBlanks(piece);
  if (t.empty()) return 0;
  std::string tag;
  long double v = StrToValue(m.EvalExpression(TConvToHalf::Get().All(std::string(t)), tag));
  // NaN and infinities become 0. Values beyond the int range are clamped, so 3e9 gives 2147483647.
  if (!std::isfinite(v)) return 0;
  v = std::nearbyint(v);
  if (v > 2147483647.0L) return 2147483647;
  // Written as -2147483647 - 1 because 2147483648 does not fit in an int literal.
  if (v < -2147483648.0L) return -2147483647 - 1;
  return static_cast<int>(v);
}

}  // namespace

CoordPoint ReadPointText(TMiroBase& m, std::string text) {
  text = Dereferenced(m, text);
  std::string_view t = TrimBlanks(text);
  // Only point texts lose backquotes; a rectangle text keeps them.
  if (t.size() >= 2 && t.front() == '`' && t.back() == '`') t = t.substr(1, t.size() - 2);
  std::vector<std::string_view> parts = SplitValues(Inside(t));
  if (parts.size() != 2) m.Raise(SJ("座標の指定エラー"));
  return {Evaluated(m, parts[0]), Evaluated(m, parts[1])};
}

std::pair<int, int> ParsePoint(TMiroBase& m, const std::string& text) {
  CoordPoint p = ReadPointText(m, text);
  return {p.x, p.y};
}

CoordRect ReadRectText(TMiroBase& m, std::string text) {
  text = Dereferenced(m, text);
  std::string_view inside = Inside(text);
  std::vector<std::string_view> parts = SplitValues(inside);
  if (parts.size() > 4)
    m.Raise(SJ("座標の指定エラー。引数が多すぎます。") + "\"" + std::string(inside) + "\"");
  int v[4] = {};
  // Values not given keep the 0 from the array's initialiser.
  for (size_t i = 0; i < parts.size(); ++i) v[i] = Evaluated(m, parts[i]);
  return {v[0], v[1], v[2], v[3]};
}

}  // namespace miro
