/*
 * Turns a coordinate text into a list of integers. PartCoordinates first evaluates quoted or @
 * text, then resolves a variable or a part property through Resolve. It strips one enclosing pair
 * of parentheses, splits the rest at top-level commas and evaluates each piece, rounding it to an
 * int. A lone expression whose value itself starts with '(' is parsed once more with nesting 1, so
 * a size property read gives its four numbers. PartPoint wraps this, turning exceptions and any
 * count other than two into nothing.
 */
#include "gui/part_coords.h"

#include <cmath>

#include "core/number.h"
#include "core/sjis.h"

namespace miro {
namespace {

// Every byte up to and including space counts as blank, so control characters are trimmed too; an
// all-blank text gives "".
std::string Trim(std::string s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// The text a name stands for: a variable's value, or a part's property.
std::string Resolve(TMiroBase& m, const std::string& text) {
  // A variable is checked before the の split, so a name that is a variable is never read as part
  // plus property.
  if (THashNode* w = m.Lookup(text, false); w && w->Kind == kVariable) return w->GetValue();
  const std::string& no = SJ("の");
  size_t at = text.find(no);
  // The part name before の must be non-empty, and the partProperty hook must be set; otherwise the
  // text is returned as it stands.
  if (at != std::string::npos && at > 0 && m.partProperty) {
    THashNode* part = m.Lookup(text.substr(0, at), false);
    if (part && part->Kind == kPart) return m.partProperty(m, part, Trim(text.substr(at + no.size())));
  }
  return text;
}

}  // namespace

std::optional<std::vector<int>> PartCoordinates(TMiroBase& m, const std::string& raw,
                                                 int nesting) {
  std::string text = Trim(raw);
  // Quoted or @-prefixed text is evaluated first, and its value is what gets resolved and parsed.
  if (!text.empty() && (text[0] == '"' || text[0] == '@')) text = m.EvaluateValue(text);
  text = Trim(Resolve(m, Trim(text)));
  if (text.size() >= 2 && text.front() == '`' && text.back() == '`')
    text = Trim(text.substr(1, text.size() - 2));
  // The outer parentheses are dropped only when their match is the last non-blank character, so
  // "(1,2)" becomes "1,2" while "(1)+(2),3" keeps them.
  if (!text.empty() && text[0] == '(') {
    int depth = 0;
    size_t close = std::string::npos;
    // The loop steps by CharLen, so a trailing byte of a multibyte character is never taken for
    // '(' or ')'.
    for (size_t i = 0; i < text.size(); i += CharLen(&text[i], text.data() + text.size())) {
      if (text[i] == '(') ++depth;
      else if (text[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close != std::string::npos && Trim(text.substr(close + 1)).empty())
      text = text.substr(1, close - 1);
  }
  std::vector<std::string> pieces;
  int depth = 0;
  size_t start = 0;
  // Commas inside nested parentheses do not split: "a(1,2),3" gives the pieces "a(1,2)" and "3".
  for (size_t i = 0; i < text.size(); i += CharLen(&text[i], text.data() + text.size())) {
    char c = text[i];
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (c == ',' && depth == 0) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  std::vector<int> values;
  // The nesting check limits the reparse to one level, so a value that keeps yielding
  // parenthesised text cannot recurse without end.
  if (pieces.size() == 1 && nesting == 0) {
    // One expression whose value is itself a coordinate text ("(X の サイズ)").
    std::string tag;
    std::string v = Trim(m.EvalExpression(Trim(pieces[0]), tag));
    if (!v.empty() && v[0] == '(') return PartCoordinates(m, Backquote(v), 1);
  }
  for (auto& piece : pieces) {
    std::string p = Trim(piece);
    // An empty piece, as in "1,,2" or a trailing comma, fails the whole text rather than counting
    // as 0.
    if (p.empty()) return std::nullopt;
    std::string tag;
    std::string v = m.EvalExpression(p, tag);
    long double n = StrToValue(v);
    // NaN, infinities and values beyond ±1e9 fail, which keeps the rounded value inside int.
    if (!std::isfinite(static_cast<double>(n)) || n > 1e9L || n < -1e9L) return std::nullopt;
    // lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    values.push_back(static_cast<int>(std::lround(static_cast<double>(n))));
  }
  return values;
}

std::optional<std::pair<int, int>> PartPoint(TMiroBase& m, const std::string& text) {
  std::optional<std::vector<int>> v;
  // An exception thrown while evaluating becomes nothing here, so callers can raise their own
  // message.
  try {
    v = PartCoordinates(m, text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // A point needs exactly two values; a four-value size text is rejected.
  if (!v || v->size() != 2) return std::nullopt;
  return std::make_pair((*v)[0], (*v)[1]);
}

}  // namespace miro
