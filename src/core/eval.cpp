// Values of texts: the operand reader, the value chain and the calculator.
#include <cmath>

#include "core/interp.h"
#include "core/lexer.h"
#include "core/number.h"
#include "core/prepare.h"
#include "core/sjis.h"

namespace miro {

std::string Backquote(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '`';
  for (char c : value) {
    if (c == '`') out += '`';
    out += c;
  }
  out += '`';
  return out;
}

namespace {

// Guards one level of nesting of the evaluator or of nested runs.
class NestGuard {
 public:
  explicit NestGuard(TMiroBase& m) : m_(m) {
    if (++m_.nesting > kMaxNesting || StackNearlyFull()) {
      --m_.nesting;
      throw std::runtime_error(SJ("式や呼び出しの入れ子が深すぎます。再帰呼び出しがないか確認！"));
    }
  }
  ~NestGuard() { --m_.nesting; }

 private:
  TMiroBase& m_;
};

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
    int len = CharLen(p, end);
    std::string_view c(p, len);
    p += len;
    if (c == "n" || c == SJ("ｎ")) out += "\r\n";
    else if (c == "t" || c == SJ("ｔ")) out += '\t';
    else out += c;
  }

  // Takes characters up to the closing delimiter; false when the text ends first.
  bool Body(const char*& p, const char* end, std::string_view close) {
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
      ++p;
      while (p < end) {
        if (*p == '`') {
          if (p + 1 < end && p[1] == '`') { ex.out += '`'; p += 2; continue; }
          ++p;
          break;
        }
        int len = CharLen(p, end);
        ex.out.append(p, len);
        p += len;
      }
      SkipSeparators(p, end);
      if (p < end && *p == '&') ++p;
    } else if (c == '&') {
      ++p;
    } else {
      Scan s{p, end};
      std::string v = EvaluateTerm(s);
      ex.out += v;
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
      std::string expr = "(";
      if (value.empty()) expr += "``";
      else if (curType == "s") expr += Backquote(value);
      else expr += value;
      expr.append(s.p, s.end);
      expr += ')';
      std::string tag;
      value = EvalExpression(expr, tag);
      curType = tag;
      break;
    }
    break;
  }
  return value;
}

std::string TMiroBase::EvaluateTerm(Scan& s) {
  NestGuard guard(*this);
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
    ++s.p;
    std::string v = EvaluateTerm(s);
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
    if (q < s.end && *q == '(' && q != s.p) {
      THashNode* f = Lookup(w, true);
      if (f && (f->Kind == kCommand || f->Kind == kLabel || f->Kind == kDllFunction))
        Raise(SJ("関数\"") + std::string(w) + SJ("\"の呼び出しで、引数の()は、すぐ後ろに書いてください。"));
    }
  }
  const std::string& no = SJ("の");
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
  if (!word) {
    curType = "s";
    return std::string(w);
  }
  (void)wordStart;
  switch (word->Kind) {
    case kCommand: {
      std::string savedValue = Sore->Value, savedTag = Sore->TypeTag;
      CallCommand(word);
      std::string v = Sore->GetValue();
      curType = Sore->TypeTag;
      Sore->SetValue(std::move(savedValue));
      Sore->TypeTag = std::move(savedTag);
      return v;
    }
    case kLabel: {
      std::string savedValue = Sore->Value, savedTag = Sore->TypeTag;
      Sore->SetValue({});
      RunNested([&] { CallLabel(word); });
      std::string v = Sore->GetValue();
      curType = Sore->TypeTag;
      Sore->SetValue(std::move(savedValue));
      Sore->TypeTag = std::move(savedTag);
      return v;
    }
    case kVariable:
      curType = word->TypeTag;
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

namespace {

enum TokenKind : uint8_t { kText = 0, kNumber = 1, kNone = 2, kOperator = 3 };

struct TStrNum {
  std::string text;
  long double number = 0;
  uint8_t kind = kNone;
};

class Calculator {
 public:
  Calculator(TMiroBase& m, std::string_view text)
      : m_(m), s_{text.data(), text.data() + text.size()} {}

  TStrNum Run() {
    cur_.kind = kNone;
    Next();
    TStrNum r = Logical();
    if (cur_.kind == kOperator) throw std::runtime_error(SJ("計算結果が不正"));
    return r;
  }

 private:
  void Next() {
    uint8_t prev = cur_.kind;
    cur_.kind = kNone;
    SkipSeparators(s_.p, s_.end);
    if (s_.AtEnd()) {
      cur_ = {{}, 0, kText};
      return;
    }
    char c = *s_.p;
    if (c == '(') {
      std::string_view inner = ReadParen(s_.p, s_.end);
      std::string tag;
      std::string v = m_.EvalExpression(inner, tag);
      cur_ = {std::move(v), 0, static_cast<uint8_t>(tag == "s" ? kText : kNumber)};
      return;
    }
    if (IsOperatorChar(c)) {
      std::string op(1, c);
      ++s_.p;
      if (IsPairChar(c) && !s_.AtEnd() && IsPairChar(*s_.p)) op += *s_.p++;
      bool unaryPlace = prev == kOperator || prev == kNone;
      if (unaryPlace && op == "-") {
        std::string v = m_.EvaluateTerm(s_);
        long double n = -StrToValue(v);
        cur_ = {FormatNumber(n), n, kNumber};
        return;
      }
      if (unaryPlace && op == "+" && !s_.AtEnd() &&
          (*s_.p == '$' || (*s_.p >= '0' && *s_.p <= '9'))) {
        std::string v = m_.EvaluateTerm(s_);
        cur_ = {v, StrToValue(v), kNumber};
        return;
      }
      cur_ = {std::move(op), 0, kOperator};
      return;
    }
    std::string v = m_.EvaluateTerm(s_);
    cur_ = {std::move(v), 0, static_cast<uint8_t>(m_.curType == "e" ? kNumber : kText)};
  }

  bool IsOp(std::initializer_list<const char*> ops) const {
    if (cur_.kind != kOperator) return false;
    for (const char* o : ops)
      if (cur_.text == o) return true;
    return false;
  }

  static TStrNum Num(long double n) { return {FormatNumber(n), n, kNumber}; }
  static TStrNum Bool(bool b) { return Num(b ? 1 : 0); }

  TStrNum Logical() {
    TStrNum left = Comparison();
    while (IsOp({"&&", "||"})) {
      std::string op = cur_.text;
      Next();
      TStrNum right = Comparison();
      left = op == "&&" ? Bool(left.number > 0 && right.number > 0)
                        : Bool(left.number > 0 || right.number > 0);
    }
    return left;
  }

  TStrNum Comparison() {
    TStrNum left = Additive();
    while (IsOp({"=", "<>", "><", "<", ">", ">=", "=>", "<=", "=<", "=&", "=="})) {
      std::string op = cur_.text;
      Next();
      TStrNum right = Additive();
      left = Bool(Compare(op, left, right));
    }
    return left;
  }

  static bool Compare(const std::string& op, const TStrNum& l, const TStrNum& r) {
    if (op == "=&") return l.text == r.text;
    if (op == "==") return l.number == r.number;
    int c;
    if (r.kind == kNumber) {
      c = l.number < r.number ? -1 : l.number > r.number ? 1 : 0;
    } else {
      c = l.text.compare(r.text);  // unsigned bytes, prefix smaller
      c = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (op == "=") return c == 0;
    if (op == "<>" || op == "><") return c != 0;
    if (op == "<") return c < 0;
    if (op == ">") return c > 0;
    if (op == ">=" || op == "=>") return c >= 0;
    return c <= 0;  // "<=", "=<"
  }

  TStrNum Additive() {
    TStrNum left = Multiplicative();
    while (IsOp({"+", "-", "&"})) {
      std::string op = cur_.text;
      Next();
      TStrNum right = Multiplicative();
      if (op == "&") {
        std::string t = left.text + right.text;
        long double n = StrToValue(t);
        left = {std::move(t), n, kText};
      } else {
        left = Num(op == "+" ? left.number + right.number : left.number - right.number);
      }
    }
    return left;
  }

  TStrNum Multiplicative() {
    TStrNum left = Factor();
    while (IsOp({"*", "/", "%", "^"})) {
      char op = cur_.text[0];
      Next();
      TStrNum right = Factor();
      left = Num(Apply(op, left.number, right.number));
    }
    return left;
  }

  static long double Apply(char op, long double a, long double b) {
    switch (op) {
      case '*': return a * b;
      case '/': return b == 0 ? 0 : a / b;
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
        return b == 0 ? 1 : powl(a, b);
    }
  }

  TStrNum Factor() {
    if (cur_.kind == kOperator)
      throw std::runtime_error(SJ("演算子「") + cur_.text + SJ("」の位置が不正。"));
    TStrNum t = cur_;
    if (t.kind != kNumber || t.text.empty() || t.number == 0) t.number = StrToValue(t.text);
    Next();
    return t;
  }

  TMiroBase& m_;
  Scan s_;
  TStrNum cur_;
};

}  // namespace

std::string TMiroBase::EvalExpression(std::string_view text, std::string& tag) {
  NestGuard guard(*this);
  TStrNum r;
  try {
    r = Calculator(*this, text).Run();
  } catch (const std::exception& e) {
    Raise(SJ("計算式に誤りがあります。") + e.what() + std::string(text));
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

}  // namespace miro
