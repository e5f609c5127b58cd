// The condition filter: terms "field op value" joined by blanks (or), AND
// and OR (each taking the whole rest of the condition) and parentheses.
#include <stdexcept>
#include <vector>

#include "core/number.h"
#include "core/prepare.h"
#include "core/sjis.h"
#include "text/masks.h"
#include "text/strlib.h"
#include "text/tablefind.h"
#include "text/tablelib.h"

namespace miro::tables {
namespace {

using Flags = std::vector<char>;

enum class Op { kEqual, kNotEqual, kGreater, kGreaterEqual, kLess, kLessEqual };

bool IsOperatorChar(char c) { return c == '<' || c == '=' || c == '>'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Both orders of a two-character operator are accepted, so "=>" and ">=" both mean
// greater-or-equal. Any other run throws the operator error, including "=>=" and an empty run from
// a term that has no operator.
Op ReadOperator(std::string_view op) {
  if (op == "=" || op == "==") return Op::kEqual;
  if (op == "<>" || op == "><") return Op::kNotEqual;
  if (op == ">") return Op::kGreater;
  if (op == ">=" || op == "=>") return Op::kGreaterEqual;
  if (op == "<") return Op::kLess;
  if (op == "<=" || op == "=<") return Op::kLessEqual;
  throw std::runtime_error(SJ("演算子の指定エラー。"));
}

// Only == and < are used, so the same code compares strings by bytes and numbers as long double.
// For example, kGreaterEqual is !(a < b) and kLessEqual is !(b < a).
template <class T>
bool Holds(const T& a, Op op, const T& b) {
  switch (op) {
    case Op::kEqual: return a == b;
    case Op::kNotEqual: return !(a == b);
    case Op::kGreater: return b < a;
    case Op::kGreaterEqual: return !(a < b);
    case Op::kLess: return a < b;
    case Op::kLessEqual: return !(b < a);
  }
  return false;
}

// The text without its first and last characters.
std::string InnerText(std::string_view value) {
  // The first character is skipped by its byte length, and `last` ends at the start of the final
  // character. For "\"abc\"" this gives "abc". A one-character value gives an empty text.
  const char* p = value.data();
  const char* end = p + value.size();
  const char* first = p + CharLen(p, end);
  const char* last = first;
  for (const char* q = first; q < end; q += CharLen(q, end)) last = q;
  return last > first ? std::string(first, last) : std::string();
}

// Holds a reference to the table, which must outlive the filter. The row count is taken once, at
// construction.
class Filter {
 public:
  Filter(const TCsvDb& table) : table_(table), rows_(table.RowCount()) {}

  // Flags start all clear, and each part ORs its rows in. AND or OR takes the whole rest of the
  // condition, so "A=1 AND B=2 OR C=3" means A=1 AND (B=2 OR C=3), while "A=1 B=2" is A=1 or B=2.
  Flags Evaluate(std::string_view q) const {
    Flags flags(rows_, 0);
    const char* p = q.data();
    const char* end = p + q.size();
    while (p < end) {
      if (*p == ' ' || *p == '\t') {
        ++p;
      } else if (*p == '(') {
        // A group is evaluated recursively and ORed in. A group with no closing ")" runs to the
        // end of the condition.
        const char* close = MatchingParen(p + 1, end);
        Or(flags, Evaluate(std::string_view(p + 1, close - p - 1)));
        p = close < end ? close + 1 : end;
      } else if (StartsWith(p, end, "AND ") || StartsWith(p, end, "and ")) {
        And(flags, Evaluate(std::string_view(p + 4, end - p - 4)));
        return flags;
      } else if (StartsWith(p, end, "OR ") || StartsWith(p, end, "or ")) {
        Or(flags, Evaluate(std::string_view(p + 3, end - p - 3)));
        return flags;
      } else {
        p = Term(p, end, flags);
      }
    }
    return flags;
  }

 private:
  static bool StartsWith(const char* p, const char* end, std::string_view word) {
    return static_cast<size_t>(end - p) >= word.size() && std::string_view(p, word.size()) == word;
  }
  static void Or(Flags& a, const Flags& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = a[i] || b[i];
  }
  static void And(Flags& a, const Flags& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = a[i] && b[i];
  }

  // The ")" that closes a group whose inside starts at p, or end; quoted
  // parts are passed over.
  static const char* MatchingParen(const char* p, const char* end) {
    // A quote skips everything up to the same quote. Inside double quotes only, a backslash also
    // skips the next byte, so a ")" inside either kind of quote never closes the group.
    int depth = 1;
    while (p < end) {
      int len = CharLen(p, end);
      char c = len == 1 ? *p : '\0';
      if (c == '"' || c == '\'') {
        for (p += 1; p < end && *p != c; p += CharLen(p, end))
          if (c == '"' && *p == '\\' && p + 1 < end) p += 1;
        if (p < end) ++p;
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) return p;
      p += len;
    }
    return end;
  }

  // One term "field op value"; returns the position behind the value.
  const char* Term(const char* p, const char* end, Flags& flags) const {
    const char* q = p;
    while (q < end && !(CharLen(q, end) == 1 && IsOperatorChar(*q))) q += CharLen(q, end);
    std::string field = TrimBlanks(std::string_view(p, q - p));
    const char* opStart = q;
    while (q < end && IsOperatorChar(*q)) ++q;
    Op op = ReadOperator(std::string_view(opStart, q - opStart));
    while (q < end && IsSpace(*q)) ++q;
    const char* valueStart = q;
    while (q < end && !IsSpace(*q)) q += CharLen(q, end);
    Compare(FieldColumn(field), op, std::string_view(valueStart, q - valueStart), flags);
    return q;
  }

  int FieldColumn(const std::string& field) const {
    // Names in row 0 are compared in half-width form. The field is already half-width, because
    // PrepareCondition converted the whole condition. An empty table or a missing row 0 also
    // throws the not-found error.
    if (rows_ > 0 && table_.rows[0]) {
      const auto& names = table_.rows[0]->cells;
      for (size_t c = 0; c < names.size(); ++c)
        if (Half(names[c]) == field) return static_cast<int>(c);
    }
    throw std::runtime_error(SJ("フィールド名\"") + field + SJ("\"が見つかりません。"));
  }

  static std::string Half(std::string_view text) { return TConvToHalf::Get().All(text); }

  // Row 0 always passes; empty slots never do.
  template <class Test>
  void Mark(Flags& flags, Test test) const {
    // Flags are only set, never cleared, so each term ORs into what is already marked. Row 0 is
    // marked so that the field names stay in the result.
    if (rows_ > 0) flags[0] = 1;
    for (int r = 1; r < rows_; ++r)
      if (table_.rows[r] && test(r)) flags[r] = 1;
  }

  void Compare(int column, Op op, std::string_view value, Flags& flags) const {
    // The kind of value is chosen by its first character, and only when that character is a single
    // byte. A value starting with a double-byte character is compared as a number.
    char first = value.empty() || CharLen(value.data(), value.data() + value.size()) != 1 ? '\0' : value[0];
    // With a " or ` quote, = and <> use mask matching on the half-width cell. The other operators
    // compare the texts by bytes.
    if (first == '"' || first == '`') {
      std::string text = Half(InnerText(value));
      return Mark(flags, [&](int r) {
        std::string cell = Half(CellOf(table_, r, column));
        if (op == Op::kEqual) return masks::MaskMatch(cell, text);
        if (op == Op::kNotEqual) return !masks::MaskMatch(cell, text);
        return Holds(cell, op, text);
      });
    }
    // A row whose cell, or a value whose date, cannot be read as a date never passes, not even for
    // <>.
    if (first == '#') {
      auto date = ReadDate(value.substr(1));
      return Mark(flags, [&](int r) {
        auto cell = ReadDate(CellOf(table_, r, column));
        return date && cell && Holds(*cell, op, *date);
      });
    }
    // For anything else, both the value and each cell are read with StrToValue and compared as
    // numbers.
    long double number = StrToValue(value);
    Mark(flags, [&](int r) { return Holds(StrToValue(CellOf(table_, r, column)), op, number); });
  }

  const TCsvDb& table_;
  int rows_;
};

std::string PrepareCondition(std::string_view condition) {
  // The keyword replacements look for a half-width space after the word, and they run after the
  // half-width conversion.
  std::string q = TConvToHalf::Get().All(condition);
  q = strlib::ReplaceAll(q, ",", " ");
  q = strlib::ReplaceAll(q, SJ("または "), "OR ");
  q = strlib::ReplaceAll(q, SJ("かつ "), "AND ");
  return TrimBlanks(q);
}

}  // namespace

// The cells are compared in their half-width forms, but the rows are
// copied as they stand.
std::string FilterRows(std::string_view text, std::string_view condition) {
  // An empty or all-blank condition gives an empty result, not the table.
  std::string q = PrepareCondition(condition);
  if (q.empty()) return "";
  TCsvDb table, out;
  table.Read(text);
  Flags flags = Filter(table).Evaluate(q);
  for (int r = 0; r < table.RowCount(); ++r)
    if (flags[r]) out.rows.push_back(std::move(table.rows[r]));
  return out.Write();
}

}  // namespace miro::tables
