// Values of texts: the operand reader, the value chain and the calculator.
#include <cmath>
#include <cstring>

#include "core/interp.h"
#include "core/lexer.h"
#include "core/number.h"
#include "core/prepare.h"
#include "core/sjis.h"

namespace miro {

// Wraps the value in backquotes and doubles each inner backquote: memchr finds the next one, the
// text is copied up to and including it, and a second one is added. "a`b" becomes "`a``b`".
std::string Backquote(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '`';
  size_t i = 0;
  while (const void* q = std::memchr(value.data() + i, '`', value.size() - i)) {
    size_t k = static_cast<const char*>(q) - value.data();
    out.append(value.data() + i, k + 1 - i);
    out += '`';
    i = k + 1;
  }
  out.append(value.data() + i, value.size() - i);
  out += '`';
  return out;
}

// Reverses Backquote by dropping the outer quotes and collapsing each doubled backquote: "`a``b`"
// gives "a`b". The i + 2 check keeps the closing quote from being taken as the second of a pair.
std::string UnquoteBackquoted(std::string_view literal) {
  std::string out;
  if (literal.size() < 2) return out;
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    out += literal[i];
    if (literal[i] == '`' && i + 2 < literal.size() && literal[i + 1] == '`') ++i;
  }
  return out;
}

// Only a token that ReadLiteral consumes completely counts as a backquoted literal; an unclosed
// one, or one followed by more text, comes back unchanged.
std::string UnquoteToken(const std::string& token) {
  if (token.size() < 2 || token.front() != '`') return token;
  const char* p = token.data();
  const char* end = p + token.size();
  try {
    ReadLiteral(p, end);
  } catch (const std::runtime_error&) {
    return token;
  }
  return p == end ? UnquoteBackquoted(token) : token;
}

namespace {

// A line break directly after "&" lets the joined chain continue on the next line.
void SkipLineMarkerAfterAmp(Scan& s) {
  SkipSeparators(s.p, s.end);
  if (!s.AtEnd() && (*s.p == '\r' || *s.p == '\n')) {
    ReadLineMarker(s.p, s.end);
    SkipSeparators(s.p, s.end);
  }
}

// Reads an escape-aware, expression-aware literal body for ExpandString.
struct Expander {
  TMiroBase& m;
  std::string out;

  void Escaped(const char*& p, const char* end) {
    // p is behind "\" or "￥".
    if (p >= end) return;
    // "n" or full-width "ｎ" becomes CRLF and "t" or "ｔ" a tab. Any other character stands for
    // itself, so an escaped closing delimiter stays in the text instead of ending the literal.
    int len = CharLen(p, end);
    std::string_view c(p, len);
    p += len;
    if (c == "n" || c == SJ("ｎ")) out += "\r\n";
    else if (c == "t" || c == SJ("ｔ")) out += '\t';
    else out += c;
  }

  // Takes characters up to the closing delimiter; false when the text ends first.
  bool Body(const char*& p, const char* end, std::string_view close) {
    // Characters between "{" and "}" are collected and evaluated after conversion to half-width,
    // so "a{1+2}b" gives "a3b". Inside braces the closing delimiter does not end the literal.
    std::string expr;
    bool inExpr = false;
    while (p < end) {
      int len = CharLen(p, end);
      std::string_view c(p, len);
      if (!inExpr && c == close) {
        p += len;
        return true;
      }
      p += len;
      if (c == "\\" || c == SJ("￥")) {
        Escaped(p, end);
      } else if (!inExpr && (c == "{" || c == SJ("｛"))) {
        inExpr = true;
        expr.clear();
      } else if (inExpr && (c == "}" || c == SJ("｝"))) {
        inExpr = false;
        std::string value = m.EvaluateValue(TConvToHalf::Get().All(expr));
        out += value;
      } else if (inExpr) {
        expr += c;
      } else {
        out += c;
      }
    }
    return false;
  }
};

}  // namespace

ExpressionNesting::ExpressionNesting(TMiroBase& m) : m_(m) {
  ++m_.nesting;
  ++m_.expressionDepth;
  // Both counts are undone before throwing, because a constructor that throws leaves no object
  // whose destructor could undo them.
  if (m_.nesting > kMaxNesting || m_.expressionDepth > kMaxExpressionDepth || StackNearlyFull()) {
    --m_.nesting;
    --m_.expressionDepth;
    throw std::runtime_error(SJ("式や呼び出しの入れ子が深すぎます。再帰呼び出しがないか確認！"));
  }
}

// Walks a chain of "..." literals, "@@" literals, backquoted literals and other terms, optionally
// joined by "&", and concatenates their values. A backquoted literal is taken raw, without escapes
// or braces.
std::string TMiroBase::ExpandString(std::string_view chain) {
  Expander ex{*this, {}};
  const char* p = chain.data();
  const char* end = p + chain.size();
  auto unclosed = [&] {
    return SJ("文字列\"") + ex.out + SJ("\"の最後に」がありません。");
  };
  while (p < end) {
    char c = *p;
    if (c == '"') {
      ++p;
      if (!ex.Body(p, end, "\"")) Raise(unclosed());
      SkipSeparators(p, end);
      if (p < end && *p == '&') ++p;
    } else if (c == '@' && p + 1 < end && p[1] == '@') {
      p += 2;
      if (p >= end) Raise(unclosed());
      int dlen = CharLen(p, end);
      std::string delim(p, dlen);
      p += dlen;
      if (!ex.Body(p, end, delim)) Raise(unclosed());
    } else if (c == '`') {
      const char* start = p;
      try {
        ReadLiteral(p, end);
        ex.out += UnquoteBackquoted(std::string_view(start, p - start));
      } catch (const std::runtime_error&) {
        ex.out += UnquoteBackquoted(std::string_view(start, end - start + 1));
        p = end;
      }
      SkipSeparators(p, end);
      if (p < end && *p == '&') ++p;
    } else if (c == '&') {
      ++p;
    } else {
      Scan s{p, end};
      std::string v = EvaluateTerm(s);
      ex.out += v;
      // When the term consumed nothing, one character is skipped so the loop always advances.
      if (s.p == p && s.p < end) s.p += CharLen(s.p, end);
      p = s.p;
    }
  }
  curType = "s";
  return std::move(ex.out);
}

std::string TMiroBase::EvaluateValue(std::string_view text) {
  Scan s{text.data(), text.data() + text.size()};
  SkipSeparators(s.p, s.end);
  std::string value = EvaluateTerm(s);
  // One term is read first. A single "&" joins the next term as text. The first arithmetic,
  // comparison or "&&"/"||" operator hands the value and the whole rest of the text to
  // ContinueCalculation. Anything else ends the value and leaves the rest unread.
  while (!s.AtEnd()) {
    SkipSeparators(s.p, s.end);
    if (s.AtEnd()) break;
    char c = *s.p;
    if (c == '&' && s.Peek(1) != '&') {
      ++s.p;
      SkipLineMarkerAfterAmp(s);
      std::string tagBefore = curType;
      value += EvaluateTerm(s);
      curType = "s";
      continue;
    }
    bool logical = (c == '&' && s.Peek(1) == '&') || (c == '|' && s.Peek(1) == '|');
    if (IsOperatorChar(c) || logical) {
      value = ContinueCalculation(value, std::string_view(s.p, s.end - s.p));
      break;
    }
    break;
  }
  return value;
}

// Chooses a reading by the first character and sets curType to "e" for a number or "s" for text,
// or to the tag of the value read.
std::string TMiroBase::EvaluateTerm(Scan& s) {
  ExpressionNesting guard(*this);
  SkipSeparators(s.p, s.end);
  if (s.AtEnd()) {
    curType = "s";
    return {};
  }
  char c = *s.p;
  if (c == '"' || c == '`' || (c == '@' && s.Peek(1) == '@')) {
    std::string_view lit = ReadLiteral(s.p, s.end);
    return ExpandString(lit);
  }
  if (c == '$' || (c >= '0' && c <= '9')) {
    std::string n = ReadNumber(s.p, s.end);
    curType = "e";
    return n;
  }
  if (c == '(') {
    std::string_view inner = ReadParen(s.p, s.end);
    std::string tag;
    std::string v = EvalExpression(inner, tag);
    curType = tag;
    return v;
  }
  if (c == '-') {
    // The minus works on the text, not on a number, so it also prefixes a non-numeric value;
    // curType stays as the inner term set it.
    ++s.p;
    std::string v = EvaluateTerm(s);
    // "-" before a negative value takes its minus away instead of doubling it.
    if (!v.empty() && v[0] == '-') return v.substr(1);
    return "-" + v;
  }
  const char* wordStart = s.p;
  std::string_view w = ReadWord(s.p, s.end);
  if (w.empty()) {
    curType = "s";
    return {};
  }
  // Function-call form: the word directly followed by "(".
  if (!s.AtEnd() && *s.p == '(') {
    THashNode* f = Lookup(w, true);
    if (f && (f->Kind == kCommand || f->Kind == kLabel || f->Kind == kDllFunction)) {
      std::string_view args = ReadParen(s.p, s.end);
      return CallFunctionForm(f, args);
    }
  } else {
    const char* q = s.p;
    SkipSeparators(q, s.end);
    // q != s.p means separators stand between the word and "("; for a command, label or library
    // function that is an error, since the call form needs "(" directly after the word.
    if (q < s.end && *q == '(' && q != s.p) {
      THashNode* f = Lookup(w, true);
      if (f && (f->Kind == kCommand || f->Kind == kLabel || f->Kind == kDllFunction))
        Raise(SJ("関数\"") + std::string(w) + SJ("\"の呼び出しで、引数の()は、すぐ後ろに書いてください。"));
    }
  }
  const std::string& no = SJ("の");
  // The possessive form: a word ending in "の" whose stem names a node takes the following literal
  // (expanded) or word as its key.
  if (EndsWithChar(w, no) && w.size() > no.size()) {
    if (THashNode* x = Lookup(w.substr(0, w.size() - no.size()), false)) {
      SkipSeparators(s.p, s.end);
      std::string key;
      if (!s.AtEnd() && (*s.p == '"' || *s.p == '`' || (*s.p == '@' && s.Peek(1) == '@'))) {
        key = ExpandString(ReadLiteral(s.p, s.end));
      } else {
        key = std::string(ReadWord(s.p, s.end));
      }
      return Possessive(x, key);
    }
  }
  THashNode* word = Lookup(w, false);
  // An unknown word evaluates to itself as text.
  if (!word) {
    curType = "s";
    return std::string(w);
  }
  (void)wordStart;
  switch (word->Kind) {
    case kCommand: {
      // A command leaves its result in Sore; Sore's value and tag are saved and restored around
      // the call so evaluating a term does not change Sore for the surrounding code.
      std::string savedValue = Sore->GetValue(), savedTag = Sore->TypeTag;
      CallCommand(word);
      std::string v = std::move(Sore->MutableValue());  // それ is restored just below
      curType = Sore->TypeTag;
      Sore->SetValue(std::move(savedValue));
      Sore->TypeTag = std::move(savedTag);
      return v;
    }
    case kLabel: {
      std::string savedValue = Sore->GetValue(), savedTag = Sore->TypeTag;
      // Sore is cleared first, so a label that sets no result yields empty text.
      Sore->SetValue({});
      RunNested([&] { CallLabel(word); });
      std::string v = std::move(Sore->MutableValue());  // それ is restored just below
      curType = Sore->TypeTag;
      Sore->SetValue(std::move(savedValue));
      Sore->TypeTag = std::move(savedTag);
      return v;
    }
    case kVariable:
      curType = word->TypeTag;
      // "#" after a variable selects a row or cell of its value.
      if (!s.AtEnd() && *s.p == '#') return ElementOf(word, s);
      return word->GetValue();
    case kDictionary:
      curType = "hs";
      return word->Dict ? word->Dict->ToText() : std::string();
    case kPart:
      if (partValue) return partValue(*this, word);
      curType = "s";
      return {};
    case kDllFunction:
      if (dllCall) return dllCall(*this, word);
      curType = "s";
      return {};
    default:
      curType = "s";
      return std::string(w);
  }
}

// An index is a parenthesised expression or a single term; a non-integer, or one outside the int
// range, becomes -1. "x#2#3" reads Cell(2, 3), and "x#2" reads Row(2). The type is guessed from
// the first character: "$" or a digit makes "e", empty makes "".
std::string TMiroBase::ElementOf(THashNode* w, Scan& s) {
  auto readIndex = [&]() -> int {
    ++s.p;  // "#"
    std::string v;
    if (!s.AtEnd() && *s.p == '(') {
      std::string_view inner = ReadParen(s.p, s.end);
      std::string tag;
      v = EvalExpression(inner, tag);
    } else {
      v = EvaluateTerm(s);
    }
    auto i = StrictInteger(v);
    return i && *i >= INT32_MIN && *i <= INT32_MAX ? static_cast<int>(*i) : -1;
  };
  int i = readIndex();
  std::string v;
  if (!s.AtEnd() && *s.p == '#') {
    int j = readIndex();
    v = w->Cell(i, j);
  } else {
    v = w->Row(i);
  }
  if (v.empty()) curType = "";
  else curType = (v[0] == '$' || (v[0] >= '0' && v[0] <= '9')) ? "e" : "s";
  return v;
}

// Follows a variable whose value names another node that is not a variable, and the loop ends
// after 16 steps. A dictionary entry takes the last character of its tag as curType. Any other
// variable's value is read as key=value lines.
std::string TMiroBase::Possessive(THashNode* x, std::string_view key) {
  for (int hops = 0; hops < 16; ++hops) {
    switch (x->Kind) {
      case kDictionary: {
        if (!x->Dict)
          Raise(SJ("作成されていないハッシュ\"") + x->Name +
                SJ("\"が、見つかりました。メモリが足りないか、バグの可能性があります。"));
        THashNode* e = x->Dict->Find(key, false);
        if (!e) {
          curType = "s";
          return {};
        }
        curType = e->TypeTag.empty() ? std::string() : std::string(1, e->TypeTag.back());
        return e->GetValue();
      }
      case kPart:
        if (partProperty) return partProperty(*this, x, std::string(key));
        curType = "s";
        return {};
      case kVariable: {
        THashNode* other = Lookup(x->GetValue(), false);
        if (other && other->Kind != kVariable && other != x) {
          x = other;
          continue;
        }
        curType = "s";
        return KeyValueOf(x->GetValue(), key);
      }
      default:
        Raise(SJ("部品\"") + x->Name + SJ("\"から、直接値を得ることは出来ません。"));
    }
  }
  curType = "s";
  return {};
}

// Returns the text after the first "=" of the first line whose part before that "=" equals key
// exactly; lines end at CR, LF or CRLF. "a=1\r\nb=2" with key "b" gives "2"; a missing key gives
// empty text, the same as an empty value.
std::string KeyValueOf(std::string_view lines, std::string_view key) {
  size_t i = 0, n = lines.size();
  while (i < n) {
    size_t e = lines.find_first_of("\r\n", i);
    if (e == std::string_view::npos) e = n;
    std::string_view line = lines.substr(i, e - i);
    size_t eq = line.find('=');
    if (eq != std::string_view::npos && line.substr(0, eq) == key)
      return std::string(line.substr(eq + 1));
    i = e;
    if (i < n && lines[i] == '\r') ++i;
    if (i < n && lines[i] == '\n') ++i;
  }
  return {};
}

// ---- the calculator ----

// The expression as an error message quotes it: a very long one is cut (at a
// character boundary) so that nested failures cannot build huge messages.
static std::string QuotedExpression(std::string_view text) {
  constexpr size_t kLimit = 1024;
  if (text.size() <= kLimit) return std::string(text);
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && static_cast<size_t>(p - text.data()) < kLimit) p += CharLen(p, end);
  return std::string(text.data(), p) + "...";
}

namespace {

// kNone means no token has been read yet; like kOperator, it marks a place where "-" and "+" are
// unary.
enum TokenKind : uint8_t { kText = 0, kNumber = 1, kNone = 2, kOperator = 3 };

// An operator as one code: its one or two characters.
constexpr uint16_t Op(char a, char b = 0) {
  // The first character goes in the high byte, so Op('<') and Op('<', '=') differ and a single
  // character has a zero low byte.
  return static_cast<uint16_t>(static_cast<unsigned char>(a) << 8 | static_cast<unsigned char>(b));
}

// An operand or operator. A number computed by an operator gets its text
// only when something reads it (concatenation, text comparison).
struct TStrNum {
  std::string text;
  long double number = 0;
  uint8_t kind = kNone;
  uint16_t op = 0;
  // Set when number was computed and text has not been formatted yet.
  bool textPending = false;

  const std::string& Text() {
    if (textPending) {
      text = FormatNumber(number);
      textPending = false;
    }
    return text;
  }
};

// A recursive-descent parser over one lookahead token, cur_. The levels, lowest first, are: && and
// ||, comparisons, + - &, * / % ^, and the operand. Each level is left-associative, and "^" shares
// the multiplicative level, so "2*3^2" is (2*3)^2 = 36.
class Calculator {
 public:
  Calculator(TMiroBase& m, std::string_view text)
      : m_(m), s_{text.data(), text.data() + text.size()} {}

  // Starts with `first` as the current token instead of reading one.
  TStrNum Run(const TStrNum* first = nullptr) {
    if (first) {
      cur_ = *first;
    } else {
      cur_.kind = kNone;
      Next();
    }
    TStrNum r = Logical();
    // An operator still current after the parse is one that no level accepted.
    if (cur_.kind == kOperator) throw std::runtime_error(SJ("計算結果が不正"));
    return r;
  }

 private:
  void Next() {
    uint8_t prev = cur_.kind;
    cur_.kind = kNone;
    cur_.textPending = false;
    SkipSeparators(s_.p, s_.end);
    // The end of the text becomes an empty text token, so a missing operand reads as "".
    if (s_.AtEnd()) {
      cur_.text.clear();
      cur_.number = 0;
      cur_.kind = kText;
      return;
    }
    char c = *s_.p;
    if (c == '(') {
      std::string_view inner = ReadParen(s_.p, s_.end);
      std::string tag;
      cur_.text = m_.EvalExpression(inner, tag);
      // The whole group is evaluated recursively; its tag decides number or text.
      cur_.kind = tag == "s" ? kText : kNumber;
      return;
    }
    if (IsOperatorChar(c)) {
      ++s_.p;
      char second = 0;
      if (IsPairChar(c) && !s_.AtEnd() && IsPairChar(*s_.p)) second = *s_.p++;
      bool unaryPlace = prev == kOperator || prev == kNone;
      // A unary minus applies to the following term alone, so "-2^2" is (-2)^2 = 4.
      if (unaryPlace && c == '-' && !second) {
        std::string v = m_.EvaluateTerm(s_);
        cur_.number = -StrToValue(v);
        cur_.text = FormatNumber(cur_.number);
        cur_.kind = kNumber;
        return;
      }
      // A unary plus before a digit or "$" just reads the number; elsewhere "+" stays an operator
      // and Factor rejects it.
      if (unaryPlace && c == '+' && !second && !s_.AtEnd() &&
          (*s_.p == '$' || (*s_.p >= '0' && *s_.p <= '9'))) {
        cur_.text = m_.EvaluateTerm(s_);
        cur_.kind = kNumber;
        return;
      }
      cur_.text.assign(1, c);
      if (second) cur_.text += second;
      cur_.op = Op(c, second);
      cur_.kind = kOperator;
      return;
    }
    cur_.text = m_.EvaluateTerm(s_);
    cur_.kind = m_.curType == "e" ? kNumber : kText;
  }

  bool IsOp(std::initializer_list<uint16_t> ops) const {
    if (cur_.kind != kOperator) return false;
    for (uint16_t o : ops)
      if (cur_.op == o) return true;
    return false;
  }

  static TStrNum Num(long double n) { return {{}, n, kNumber, 0, true}; }
  static TStrNum Bool(bool b) { return Num(b ? 1 : 0); }

  TStrNum Logical() {
    TStrNum left = Comparison();
    while (IsOp({Op('&', '&'), Op('|', '|')})) {
      uint16_t op = cur_.op;
      Next();
      TStrNum right = Comparison();
      // Both sides are always evaluated, including any commands they call; a value is true only
      // when its number is above 0, so negatives are false.
      left = op == Op('&', '&') ? Bool(left.number > 0 && right.number > 0)
                                : Bool(left.number > 0 || right.number > 0);
    }
    return left;
  }

  TStrNum Comparison() {
    TStrNum left = Additive();
    while (IsOp({Op('='), Op('<', '>'), Op('>', '<'), Op('<'), Op('>'), Op('>', '='),
                 Op('=', '>'), Op('<', '='), Op('=', '<'), Op('=', '&'), Op('=', '=')})) {
      uint16_t op = cur_.op;
      Next();
      TStrNum right = Additive();
      left = Bool(Compare(op, left, right));
    }
    return left;
  }

  // "=&" always compares texts and "==" always numbers. The others compare numbers when the right
  // operand is a number, else texts, whatever the left is: "10" < "9" as texts is true.
  static bool Compare(uint16_t op, TStrNum& l, TStrNum& r) {
    if (op == Op('=', '&')) return l.Text() == r.Text();
    if (op == Op('=', '=')) return l.number == r.number;
    int c;
    if (r.kind == kNumber) {
      c = l.number < r.number ? -1 : l.number > r.number ? 1 : 0;
    } else {
      c = l.Text().compare(r.Text());  // unsigned bytes, a prefix is smaller
      c = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    switch (op) {
      case Op('='): return c == 0;
      case Op('<', '>'):
      case Op('>', '<'): return c != 0;
      case Op('<'): return c < 0;
      case Op('>'): return c > 0;
      case Op('>', '='):
      case Op('=', '>'): return c >= 0;
      default: return c <= 0;  // "<=", "=<"
    }
  }

  TStrNum Additive() {
    TStrNum left = Multiplicative();
    while (IsOp({Op('+'), Op('-'), Op('&')})) {
      uint16_t op = cur_.op;
      Next();
      TStrNum right = Multiplicative();
      if (op == Op('&')) {
        // The joined text stays text, and its number is read from it, so "1" & "2" gives "12" with
        // number 12.
        std::string t = left.Text() + right.Text();
        long double n = StrToValue(t);
        left = {std::move(t), n, kText};
      } else {
        left = Num(op == Op('+') ? left.number + right.number : left.number - right.number);
      }
    }
    return left;
  }

  TStrNum Multiplicative() {
    TStrNum left = Factor();
    while (IsOp({Op('*'), Op('/'), Op('%'), Op('^')})) {
      char op = static_cast<char>(cur_.op >> 8);
      Next();
      TStrNum right = Factor();
      left = Num(Apply(op, left.number, right.number));
    }
    return left;
  }

  static long double Apply(char op, long double a, long double b) {
    switch (op) {
      case '*': return a * b;
      // Division by zero gives 0 instead of an error.
      case '/': return b == 0 ? 0 : a / b;
      // Works on truncated 64-bit integers clamped near the int64 limits. Exact 0 gives 0, while a
      // divisor such as 0.5 that truncates to 0 throws. x % -1 is always 0, so returning it
      // directly skips the INT64_MIN % -1 overflow.
      case '%': {
        if (b == 0) return 0;
        auto trunc64 = [](long double v) -> int64_t {
          if (std::isnan(v)) return 0;
          if (v >= 9.2e18L) return INT64_MAX;
          if (v <= -9.2e18L) return INT64_MIN;
          return static_cast<int64_t>(v);
        };
        int64_t x = trunc64(a), y = trunc64(b);
        if (y == 0) throw std::runtime_error(SJ("0で割り算しました。"));
        if (y == -1) return 0;
        return static_cast<long double>(x % y);
      }
      default:  // '^'
        // Any value to the power 0 is 1, including 0.
        return b == 0 ? 1 : powl(a, b);
    }
  }

  TStrNum Factor() {
    if (cur_.kind == kOperator)
      throw std::runtime_error(SJ("演算子「") + cur_.text + SJ("」の位置が不正。"));
    TStrNum t = cur_;
    // The operand's number is always re-read from its text, whatever it held before.
    t.number = StrToValue(t.Text());
    Next();
    return t;
  }

  TMiroBase& m_;
  Scan s_;
  TStrNum cur_;
};

// The value a number token of exactly this text would have, when the text is
// a plain decimal number ("12", "-3.5"): then it can start a calculation as
// it is, with the same result as reading it again.
bool PlainNumberToken(const std::string& v, TStrNum& out) {
  // Accepts an optional "-", digits, and at most one "." with a digit on each side: "12" and
  // "-3.5" pass, while ".5", "1.", "1e3" and "$10" fail. v is never empty here, since
  // ContinueCalculation sends empty values down the text branch.
  size_t i = v[0] == '-' ? 1 : 0;
  size_t digits = 0;
  bool dot = false;
  for (size_t k = i; k < v.size(); ++k) {
    char c = v[k];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !dot && digits > 0 && k + 1 < v.size()) {
      dot = true;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  out.kind = kNumber;
  if (i == 0) {
    out.text = v;
    return true;
  }
  // A leading "-" is the unary minus: the token is the negated value, written anew.
  out.number = -StrToValue(std::string_view(v).substr(1));
  out.text = FormatNumber(out.number);
  return true;
}

}  // namespace

std::string TMiroBase::EvalExpression(std::string_view text, std::string& tag) {
  ExpressionNesting guard(*this);
  TStrNum r;
  try {
    r = Calculator(*this, text).Run();
  } catch (const std::exception& e) {
    // Any calculator error is raised again with the expression quoted after its message.
    Raise(SJ("計算式に誤りがあります。") + e.what() + QuotedExpression(text));
  }
  if (r.kind == kNumber) {
    tag = "e";
    curType = "e";
    return FormatNumber(r.number);
  }
  tag = "s";
  curType = "s";
  return std::move(r.text);
}

// True when the parentheses of the text balance without ever closing more
// than were opened (literals skipped), so that "(" + value + text + ")" is
// read back as one group holding value + text.
static bool SingleGroup(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  int depth = 0;
  while (p < end) {
    char c = *p;
    if (c == '"' || c == '`' || (c == '@' && p + 1 < end && p[1] == '@')) {
      try {
        ReadLiteral(p, end);
      } catch (const std::exception&) {
        return false;
      }
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
    p += CharLen(p, end);
  }
  return depth == 0;
}

// The value so far, followed by an operator and the rest of the text, is
// calculated as the text "(" + value + rest + ")": the group is evaluated,
// and its result read again as the outer expression's only operand. When the
// value reads back as itself (a text, or a plain number) and the rest forms
// that one group, the calculation starts from the value directly, with the
// same result and the same error messages.
std::string TMiroBase::ContinueCalculation(const std::string& value, std::string_view rest) {
  // A text value starts a calculation as a text token, and a number only when it is plain. Other
  // types always go through the rebuilt text, with an empty value written as "``" so it still
  // reads as an operand.
  TStrNum first;
  bool direct = false;
  std::string quoted;
  if (curType == "s" || value.empty()) {
    first.text = value;
    first.kind = kText;
    quoted = value.empty() ? std::string("``") : Backquote(value);
    direct = true;
  } else if (curType == "e") {
    direct = PlainNumberToken(value, first);
    quoted = value;
  } else {
    quoted = value;
  }
  if (!direct || !SingleGroup(rest)) {
    std::string tag;
    std::string v = EvalExpression("(" + quoted + std::string(rest) + ")", tag);
    curType = tag;
    return v;
  }
  // Two guards count the outer and inner groups of the rebuilt form, so the depth limits trip just
  // as they would on the text path.
  ExpressionNesting outer(*this);
  TStrNum r;
  {
    ExpressionNesting inner(*this);
    try {
      r = Calculator(*this, rest).Run(&first);
    } catch (const std::exception& e) {
      std::string innerText = quoted + std::string(rest);
      std::string message;
      // The inner Raise is caught only to obtain its formatted message; wrapping it again with the
      // parenthesised text reproduces the nested errors of the text path.
      try {
        Raise(SJ("計算式に誤りがあります。") + e.what() + innerText);
      } catch (const EMiro& wrapped) {
        message = wrapped.what();
      }
      Raise(SJ("計算式に誤りがあります。") + message + "(" + innerText + ")");
    }
  }
  if (r.kind == kNumber) {
    // The group's result is written out and read again as the outer operand.
    curType = "e";
    std::string text = FormatNumber(r.number);
    // The text path reads the group's formatted result back and formats it again; that round trip
    // is repeated here for texts with a fraction or exponent and skipped for plain integers.
    if (text.find('.') == std::string::npos && text.find('E') == std::string::npos) return text;
    return FormatNumber(StrToValue(text));
  }
  curType = "s";
  return std::move(r.text);
}

}  // namespace miro
