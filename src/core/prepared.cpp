// Prepared statements and the block structure of a text. See prepared.h.
#include "core/prepared.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "core/interp.h"
#include "core/lexer.h"
#include "core/number.h"
#include "core/sjis.h"

namespace miro {

// ---- the cache ----

bool PreparingEnabled() {
  static const bool enabled = [] {
    const char* off = std::getenv("MIROSOKA_NO_PREPARE");
    return !(off && *off && std::string(off) != "0");
  }();
  return enabled;
}

TextCache& CacheOf(const ProgramText& text) {
  if (!text.cache) text.cache = std::make_shared<TextCache>();
  return *text.cache;
}

namespace {

bool AtLiteral(const char* p, const char* end) {
  return *p == '"' || *p == '`' || (*p == '@' && p + 1 < end && p[1] == '@');
}

// One pass over the text as the parenthesis reader goes: literals skipped,
// every "(" matched with its ")".
void ScanParens(const ProgramText& text, TextCache& cache) {
  cache.parensScanned = true;
  const char* begin = text.data();
  const char* p = begin;
  const char* end = begin + text.size();
  std::vector<uint32_t> open;
  while (p < end) {
    if (AtLiteral(p, end)) {
      try {
        ReadLiteral(p, end);
      } catch (const std::runtime_error&) {
        return;
      }
      continue;
    }
    if (*p == '(') {
      open.push_back(static_cast<uint32_t>(p - begin));
    } else if (*p == ')' && !open.empty()) {
      cache.parenClose.emplace(open.back(), static_cast<uint32_t>(p - begin));
      open.pop_back();
    }
    p += CharLen(p, end);
  }
}

// One pass over the text as the block reader goes, pairing the block words.
void ScanBlocks(const ProgramText& text, TextCache& cache) {
  cache.blocksScanned = true;
  const std::string &from = SJ("ここから"), &to = SJ("ここまで");
  const char* begin = text.data();
  const char* p = begin;
  const char* end = begin + text.size();
  std::vector<int32_t> open;
  auto& words = cache.blockWords;
  while (p < end) {
    SkipSeparators(p, end);
    if (p >= end) break;
    if (AtLiteral(p, end)) {
      try {
        ReadLiteral(p, end);
      } catch (const std::runtime_error&) {
        break;
      }
      continue;
    }
    std::string_view rest(p, end - p);
    bool opens = rest.starts_with(from);
    if (opens || rest.starts_with(to)) {
      p += opens ? from.size() : to.size();
      words.push_back({static_cast<uint32_t>(p - begin), -1, opens});
      int32_t index = static_cast<int32_t>(words.size() - 1);
      if (opens) {
        open.push_back(index);
      } else if (!open.empty()) {
        words[open.back()].match = index;
        open.pop_back();
      }
      continue;
    }
    p += CharLen(p, end);
  }
}

}  // namespace

TextCache::TextCache() = default;
TextCache::~TextCache() = default;

int64_t KnownParenClose(const ProgramText& text, size_t open) {
  TextCache& cache = CacheOf(text);
  if (!cache.parensScanned) ScanParens(text, cache);
  auto it = cache.parenClose.find(static_cast<uint32_t>(open));
  return it == cache.parenClose.end() ? -1 : it->second;
}

int64_t KnownBlockEnd(const ProgramText& text, size_t from) {
  TextCache& cache = CacheOf(text);
  if (!cache.blocksScanned) ScanBlocks(text, cache);
  const auto& words = cache.blockWords;
  auto after = std::upper_bound(words.begin(), words.end(), from,
                                [](size_t f, const TextCache::BlockWord& w) { return f < w.behind; });
  if (after == words.begin()) return -1;
  const TextCache::BlockWord& opener = *(after - 1);
  if (!opener.opens || opener.match < 0) return -1;
  return words[opener.match].behind;
}

// ---- prepared assignments ----
//
// "X=expression" where the expression holds only numbers, literals without
// embedded expressions, variables, parentheses and operators: nothing in it
// can run a command, so it can be evaluated from its prepared form and, when
// anything is not as expected, be read again from its text with the same
// outcome.

namespace {

enum NodeKind : uint8_t {
  kNumberToken,  // a number as written: its text and value
  kLiteral,      // a literal's text
  kWord,         // a name: a variable's value, or the name itself
  kGroup,        // "(" expression ")": calculated, written as a number
  kMinusTerm,    // "-" before a term: the term's text with its sign turned
  kNegated,      // the calculator's unary "-": the term's value negated
  kPlusNumber,   // the calculator's unary "+" before a number
  kOperand,      // a term read by the calculator
  kBinary,       // two operands and an operator
  kFirst,        // the value so far, which a calculation continues from
};

enum ValueKind : uint8_t { kText = 0, kNumber = 1 };

constexpr uint16_t Op(char a, char b = 0) {
  return static_cast<uint16_t>(static_cast<unsigned char>(a) << 8 | static_cast<unsigned char>(b));
}

struct Node {
  NodeKind kind;
  uint16_t op = 0;
  int a = -1, b = -1;
  std::string text;
  long double number = 0;
  // A word's lookup, valid while the word table's generation is unchanged.
  THashNode* word = nullptr;
  uint64_t generation = 0;
};

// A term's value: its text and type tag as the term reader gives them.
struct TermValue {
  const std::string* text = nullptr;  // borrowed, or &own
  std::string own;
  const std::string* tag = nullptr;
  bool numberKept = false;  // a variable holding a number: text not written yet
  long double number = 0;

  const std::string& Text(THashNode* w) {
    if (!text) text = &w->GetValue();
    return *text;
  }
};

// An operand or result of the calculator. Its text is borrowed (ref) or its
// own; a computed number gets its text only when something reads it.
struct CalcValue {
  uint8_t kind = kText;
  long double number = 0;
  const std::string* ref = nullptr;
  std::string own;
  bool pending = false;

  const std::string& Text() {
    if (pending) {
      own = FormatNumber(number);
      pending = false;
      ref = nullptr;
    }
    return ref ? *ref : own;
  }
  static CalcValue Num(long double n) {
    CalcValue v;
    v.kind = kNumber;
    v.number = n;
    v.pending = true;
    return v;
  }
};

// Thrown inside evaluation when the statement must be read from its text.
struct Decline {};

const std::string kTagS = "s", kTagE = "e";
inline const std::string& TagS() { return kTagS; }
inline const std::string& TagE() { return kTagE; }
// Sets a type tag, skipping the copy when it already holds it.
inline void SetTag(std::string& to, const std::string& tag) {
  if (to.size() != tag.size() || to.compare(tag) != 0) to = tag;
}

// The value a calculation's group result gives when read again.
long double Reread(long double n) { return KeepsNumber(n) ? n : StrToValue(FormatNumber(n)); }

}  // namespace

struct PreparedStatement {
  std::string targetName;
  std::vector<Node> nodes;
  int first = -1;             // the first term
  std::vector<int> concat;    // terms joined by "&"
  int calc = -1;              // the calculation continuing from the value, or -1
  bool appends = false;       // target=target&...: grows the target in place
  // target=name(arguments): a call, run as the function form runs it; once
  // it has started nothing declines any more.
  bool calls = false;
  Node callee{kWord};
  std::string callArguments;
  // The arguments as terms, when each one is a single term.
  bool argumentsAreTerms = false;
  std::vector<int> argumentTerms;
  // A command statement: the tokens it pushes, the command last, and how
  // it ends. Word tokens are checked not to find "もし" (which would end
  // the statement early).
  bool isCommand = false;
  std::vector<std::string> tokens;
  std::vector<Node> wordTokens;
  Node command{kWord};  // the last token's word, found with folding
  bool readsLiteral = false;  // reading a literal token leaves the text type behind
  enum Ending : uint8_t { kBySemicolon, kByLine, kByEnd } ending = kByEnd;
  uint32_t endAt = 0;  // the ";" or the line end
  uint32_t stop = 0;          // offset where the statement's text ends
  // The line marker right behind it, taken at once when lines are not
  // stopped at: where it ends and the line index it gives (-1: none).
  uint32_t behindMarker = 0;
  int markerLine = -1;
  uint32_t bound = 0;         // the cursor end it was read under, when it stopped there
  bool stoppedAtBound = false;
  mutable THashNode* targetWord = nullptr;
  mutable uint64_t targetGeneration = 0;

  bool Run(TMiroBase& m);
  bool RunCommand(TMiroBase& m);
  // The calculation only adds, subtracts, multiplies, divides, takes
  // remainders and powers of numbers and variables: it is worked out on
  // numbers alone, with the same result as the calculator's values.
  bool IsArithmetic(int index) const;
  bool arithmetic = false;

 private:
  bool RunCall(TMiroBase& m);
  bool EvaluateArguments(TMiroBase& m, std::vector<std::string>& args);
  THashNode* Resolve(TMiroBase& m, Node& n);
  void Term(TMiroBase& m, int index, TermValue& out);
  CalcValue Calc(TMiroBase& m, int index, const CalcValue* firstValue);
  long double Arith(TMiroBase& m, int index, long double first);
  CalcValue Operand(TMiroBase& m, int index);
  static bool Compare(uint16_t op, CalcValue& l, CalcValue& r);
  static long double Apply(char op, long double a, long double b);
  void Store(TMiroBase& m, THashNode* w, const std::string& text, const std::string& tag);
  void StoreNumber(TMiroBase& m, THashNode* w, long double n);
};

namespace {

// Reads a statement's text the way the executor and evaluator would, and
// builds its prepared form; fails (returns false) on anything else.
class Compiler {
 public:
  Compiler(TMiroBase& m, PreparedStatement& st) : m_(m), st_(st) {}

  // A statement of plain tokens ending in a command word.
  bool Command(const char* p, const char* end, const char* textBegin) {
    const std::string &no = SJ("の"), &wa = SJ("は"), &kai = SJ("回"), &noToki = SJ("の時"),
                      &te = SJ("て");
    while (true) {
      SkipSeparators(p, end);
      if (p >= end) {
        st_.ending = PreparedStatement::kByEnd;
        break;
      }
      char c = *p;
      if (c == ';' || c == '\r' || c == '\n') {
        if (c != ';' && p > textBegin && p[-1] == ',') return false;
        st_.ending = c == ';' ? PreparedStatement::kBySemicolon : PreparedStatement::kByLine;
        break;
      }
      if (c == '#' || c == '(' || c == '*' || c == '?' || c == '\\') return false;
      std::string token;
      bool isWord = false;
      if (AtLiteral(p, end)) {
        std::string_view lit = ReadLiteral(p, end);
        if (HasEmbeddedExpression(lit)) return false;
        std::string savedType = m_.curType;
        token = Backquote(m_.ExpandString(lit));
        m_.curType = std::move(savedType);
        token += ReadWord(p, end);
        st_.readsLiteral = true;
      } else if (c == '$' || c == '+' || c == '-' || (c >= '0' && c <= '9')) {
        token = ReadNumber(p, end);
        if (p < end && IsOperatorChar(*p)) return false;
        bool stops = p >= end || *p == '\r' || *p == '\n' || *p == ',' || *p == ';' ||
                     static_cast<unsigned char>(*p) == 0xA4;
        if (!stops) token += ReadWord(p, end);
      } else {
        std::string_view w = ReadWord(p, end);
        if (w.empty() || w == m_.Soshite->Name) return false;
        token.assign(w);
        isWord = true;
      }
      const char* q = p;
      SkipSeparators(q, end);
      if (q < end && (*q == '=' || (*q == '&' && !(q + 1 < end && q[1] == '&')))) return false;
      if (!EndsWithChar(token, no)) {
        if (EndsWithChar(token, wa) || EndsWithChar(token, kai) || EndsWithChar(token, noToki) ||
            EndsWithChar(token, te))
          return false;
        if (isWord) {
          std::string folded = FoldName(token);
          if (folded == SJ("繰返") || folded == SJ("反復") || folded == SJ("ループ")) return false;
          if (q < end && *q == '(') return false;
          Node n{kWord};
          n.text = token;
          st_.wordTokens.push_back(std::move(n));
        }
      }
      st_.tokens.push_back(std::move(token));
      if (st_.tokens.size() > 64) return false;
    }
    if (st_.tokens.empty()) return false;
    st_.command.text = st_.tokens.back();
    st_.isCommand = true;
    st_.endAt = static_cast<uint32_t>(p - textBegin);
    st_.stop = st_.endAt;
    st_.stoppedAtBound = p >= end;
    st_.bound = static_cast<uint32_t>(end - textBegin);
    return true;
  }

  bool Statement(const char* p, const char* end, const char* textBegin) {
    const char* start = p;
    std::string_view w = ReadWord(p, end);
    if (w.empty() || w == m_.Soshite->Name) return false;
    SkipSeparators(p, end);
    if (p >= end || *p != '=') return Command(start, end, textBegin);
    ++p;
    st_.targetName.assign(w);
    const char* rest = p;
    const char* stop = StatementEnd(p, end);
    if (!stop) return false;
    st_.stop = static_cast<uint32_t>(stop - textBegin);
    if (stop < end && (*stop == '\r' || *stop == '\n') && stop[-1] != ',') {
      const char* q = stop;
      int line = ReadLineMarker(q, end);
      if (line >= 0) {
        st_.markerLine = line;
        st_.behindMarker = static_cast<uint32_t>(q - textBegin);
      }
    }
    st_.stoppedAtBound = stop >= end;
    st_.bound = static_cast<uint32_t>(end - textBegin);
    (void)start;
    if (CallForm(rest, stop)) return true;
    return Value(rest, stop);
  }

  // "name(arguments)" and nothing else.
  bool CallForm(const char* p, const char* end) {
    SkipSeparators(p, end);
    if (p >= end || AtLiteral(p, end) || *p == '$' || *p == '-' || *p == '(' ||
        (*p >= '0' && *p <= '9'))
      return false;
    std::string_view w = ReadWord(p, end);
    if (w.empty() || p >= end || *p != '(') return false;
    std::string_view arguments = ReadParen(p, end);
    SkipSeparators(p, end);
    if (p < end) return false;
    st_.calls = true;
    st_.callee.text.assign(w);
    st_.callArguments.assign(arguments);
    st_.argumentsAreTerms = ArgumentTerms(arguments);
    if (!st_.argumentsAreTerms) st_.argumentTerms.clear();
    return true;
  }

  // Splits the arguments at their commas as the function form does; true
  // when every one is a single term.
  bool ArgumentTerms(std::string_view arguments) {
    for (std::string_view piece : SplitCallArguments(arguments)) {
      Scan s{piece.data(), piece.data() + piece.size()};
      SkipSeparators(s.p, s.end);
      if (s.AtEnd() || *s.p == '(' || *s.p == '-') return false;
      int t = Term(s);
      if (t < 0) return false;
      SkipSeparators(s.p, s.end);
      if (!s.AtEnd()) return false;
      st_.argumentTerms.push_back(t);
    }
    return true;
  }

 private:
  // Where the assignment's value text ends, as the executor reads it.
  static const char* StatementEnd(const char* p, const char* end) {
    char last = 0;
    try {
      while (p < end) {
        char c = *p;
        if (c == ';') break;
        if (c == '\r' || c == '\n') {
          if (last != '&') break;
          ReadLineMarker(p, end);
          last = 0;
          continue;
        }
        if (AtLiteral(p, end)) {
          ReadLiteral(p, end);
          last = '"';
          continue;
        }
        if (c == '(') {
          ReadParen(p, end);
          last = ')';
          continue;
        }
        if (c != ' ' && c != '\t') last = c;
        p += CharLen(p, end);
      }
    } catch (const std::runtime_error&) {
      return nullptr;
    }
    return p;
  }

  int Add(Node n) {
    st_.nodes.push_back(std::move(n));
    return static_cast<int>(st_.nodes.size() - 1);
  }

  // The value: a term, terms joined by "&", and a calculation after them.
  bool Value(const char* p, const char* end) {
    Scan s{p, end};
    SkipSeparators(s.p, s.end);
    st_.first = Term(s);
    if (st_.first < 0) return false;
    while (true) {
      SkipSeparators(s.p, s.end);
      if (s.AtEnd()) break;
      char c = *s.p;
      if (c == '&' && s.Peek(1) != '&') {
        ++s.p;
        SkipSeparators(s.p, s.end);
        if (!s.AtEnd() && (*s.p == '\r' || *s.p == '\n')) {
          ReadLineMarker(s.p, s.end);
          SkipSeparators(s.p, s.end);
        }
        int t = Term(s);
        if (t < 0) return false;
        st_.concat.push_back(t);
        continue;
      }
      bool logical = (c == '&' && s.Peek(1) == '&') || (c == '|' && s.Peek(1) == '|');
      if (!IsOperatorChar(c) && !logical) return false;
      std::string_view rest(s.p, s.end - s.p);
      if (!SingleGroup(rest)) return false;
      st_.calc = Calculation(rest, true);
      st_.arithmetic = st_.calc >= 0 && st_.concat.empty() &&
                       st_.nodes[st_.calc].kind == kBinary && st_.IsArithmetic(st_.calc);
      return st_.calc >= 0;
    }
    if (st_.calc < 0 && !st_.concat.empty()) {
      const Node& f = st_.nodes[st_.first];
      st_.appends = f.kind == kWord && f.text == st_.targetName;
    }
    return true;
  }

  static bool SingleGroup(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    int depth = 0;
    while (p < end) {
      if (AtLiteral(p, end)) {
        ReadLiteral(p, end);
        continue;
      }
      if (*p == '(') ++depth;
      if (*p == ')' && --depth < 0) return false;
      p += CharLen(p, end);
    }
    return depth == 0;
  }

  static bool HasEmbeddedExpression(std::string_view literal) {
    if (literal.size() >= 2 && literal[0] == '@') return true;  // any delimiter: read it from the text
    if (literal.empty() || literal[0] == '`') return false;
    const std::string& wide = SJ("｛");
    const char* p = literal.data();
    const char* end = p + literal.size();
    while (p < end) {
      int len = CharLen(p, end);
      if (*p == '{' || std::string_view(p, len) == wide) return true;
      p += len;
    }
    return false;
  }

  // A term as the term reader reads it; -1 when it is not one of ours.
  int Term(Scan& s) {
    if (++depth_ > 64) return -1;
    struct Depth {
      int& d;
      ~Depth() { --d; }
    } guard{depth_};
    SkipSeparators(s.p, s.end);
    if (s.AtEnd()) return Add({kLiteral});
    char c = *s.p;
    if (AtLiteral(s.p, s.end)) {
      std::string_view lit = ReadLiteral(s.p, s.end);
      if (HasEmbeddedExpression(lit)) return -1;
      std::string savedType = m_.curType;
      Node n{kLiteral};
      n.text = m_.ExpandString(lit);
      m_.curType = std::move(savedType);
      n.number = StrToValue(n.text);
      return Add(std::move(n));
    }
    if (c == '$' || (c >= '0' && c <= '9')) {
      Node n{kNumberToken};
      n.text = ReadNumber(s.p, s.end);
      n.number = StrToValue(n.text);
      return Add(std::move(n));
    }
    if (c == '(') {
      std::string_view inner = ReadParen(s.p, s.end);
      int e = Calculation(inner, false);
      if (e < 0) return -1;
      Node n{kGroup};
      n.a = e;
      return Add(std::move(n));
    }
    if (c == '-') {
      ++s.p;
      int t = Term(s);
      if (t < 0) return -1;
      Node n{kMinusTerm};
      n.a = t;
      return Add(std::move(n));
    }
    std::string_view w = ReadWord(s.p, s.end);
    if (w.empty()) return -1;
    if (!s.AtEnd() && (*s.p == '(' || *s.p == '#')) return -1;
    const char* q = s.p;
    SkipSeparators(q, s.end);
    if (q < s.end && *q == '(') return -1;
    const std::string& no = SJ("の");
    if (EndsWithChar(w, no)) return -1;
    Node n{kWord};
    n.text.assign(w);
    return Add(std::move(n));
  }

  // ---- the calculator's reading, node for node ----

  struct Token {
    uint8_t kind;  // kText, kNumber: an operand; 3: an operator; 2: none yet
    uint16_t op = 0;
    int node = -1;
    bool atEnd = false;
  };
  static constexpr uint8_t kOperatorToken = 3, kNoToken = 2;

  int Calculation(std::string_view text, bool continues) {
    if (++depth_ > 64) return -1;
    struct Depth {
      int& d;
      ~Depth() { --d; }
    } guard{depth_};
    Scan saved = s_;
    Token savedCur = cur_;
    s_ = Scan{text.data(), text.data() + text.size()};
    int result = -1;
    try {
      if (continues) {
        cur_ = Token{kText, 0, Add({kFirst})};
      } else {
        cur_ = Token{kNoToken};
        Next();
      }
      result = Logical();
      if (result >= 0 && (cur_.kind == kOperatorToken || !cur_.atEnd || !s_.AtEnd())) result = -1;
    } catch (const std::runtime_error&) {
      result = -1;
    }
    s_ = saved;
    cur_ = savedCur;
    return result;
  }

  void Fail() { throw std::runtime_error("unprepared"); }

  void Next() {
    uint8_t prev = cur_.kind;
    cur_ = Token{kNoToken};
    SkipSeparators(s_.p, s_.end);
    if (s_.AtEnd()) {
      cur_ = Token{kText, 0, Add({kLiteral}), true};
      return;
    }
    char c = *s_.p;
    if (c == '(') {
      std::string_view inner = ReadParen(s_.p, s_.end);
      int e = Calculation(inner, false);
      if (e < 0) Fail();
      Node n{kGroup};
      n.a = e;
      cur_ = Token{kNumber, 0, Add(std::move(n))};
      return;
    }
    if (IsOperatorChar(c)) {
      ++s_.p;
      char second = 0;
      if (IsPairChar(c) && !s_.AtEnd() && IsPairChar(*s_.p)) second = *s_.p++;
      bool unaryPlace = prev == kOperatorToken || prev == kNoToken;
      if (unaryPlace && c == '-' && !second) {
        int t = Term(s_);
        if (t < 0) Fail();
        Node n{kNegated};
        n.a = t;
        cur_ = Token{kNumber, 0, Add(std::move(n))};
        return;
      }
      if (unaryPlace && c == '+' && !second && !s_.AtEnd() &&
          (*s_.p == '$' || (*s_.p >= '0' && *s_.p <= '9'))) {
        int t = Term(s_);
        if (t < 0) Fail();
        Node n{kPlusNumber};
        n.a = t;
        cur_ = Token{kNumber, 0, Add(std::move(n))};
        return;
      }
      cur_ = Token{kOperatorToken, Op(c, second)};
      return;
    }
    int t = Term(s_);
    if (t < 0) Fail();
    Node n{kOperand};
    n.a = t;
    cur_ = Token{kText, 0, Add(std::move(n))};
  }

  bool IsOp(std::initializer_list<uint16_t> ops) const {
    if (cur_.kind != kOperatorToken) return false;
    for (uint16_t o : ops)
      if (cur_.op == o) return true;
    return false;
  }

  int Binary(uint16_t op, int l, int r) {
    Node n{kBinary};
    n.op = op;
    n.a = l;
    n.b = r;
    return Add(std::move(n));
  }

  int Logical() {
    int left = Comparison();
    while (IsOp({Op('&', '&'), Op('|', '|')})) {
      uint16_t op = cur_.op;
      Next();
      left = Binary(op, left, Comparison());
    }
    return left;
  }

  int Comparison() {
    int left = Additive();
    while (IsOp({Op('='), Op('<', '>'), Op('>', '<'), Op('<'), Op('>'), Op('>', '='),
                 Op('=', '>'), Op('<', '='), Op('=', '<'), Op('=', '&'), Op('=', '=')})) {
      uint16_t op = cur_.op;
      Next();
      left = Binary(op, left, Additive());
    }
    return left;
  }

  int Additive() {
    int left = Multiplicative();
    while (IsOp({Op('+'), Op('-'), Op('&')})) {
      uint16_t op = cur_.op;
      Next();
      left = Binary(op, left, Multiplicative());
    }
    return left;
  }

  int Multiplicative() {
    int left = Factor();
    while (IsOp({Op('*'), Op('/'), Op('%'), Op('^')})) {
      uint16_t op = cur_.op;
      Next();
      left = Binary(op, left, Factor());
    }
    return left;
  }

  int Factor() {
    if (cur_.kind == kOperatorToken || cur_.kind == kNoToken) Fail();
    int node = cur_.node;
    Next();
    return node;
  }

  TMiroBase& m_;
  PreparedStatement& st_;
  Scan s_{nullptr, nullptr};
  Token cur_{kNoToken};
  int depth_ = 0;
};

}  // namespace

// ---- running a prepared assignment ----

THashNode* PreparedStatement::Resolve(TMiroBase& m, Node& n) {
  if (n.generation != m.Words.generation) {
    n.word = m.Lookup(n.text, false);
    n.generation = m.Words.generation;
  }
  return n.word;
}

// A term's text and tag, as the term reader gives them.
void PreparedStatement::Term(TMiroBase& m, int index, TermValue& out) {
  Node& n = nodes[index];
  switch (n.kind) {
    case kNumberToken:
      out.text = &n.text;
      out.tag = &TagE();
      return;
    case kLiteral:
      out.text = &n.text;
      out.tag = &TagS();
      return;
    case kWord: {
      THashNode* w = Resolve(m, n);
      if (!w) {
        out.text = &n.text;
        out.tag = &TagS();
        return;
      }
      if (w->Kind != kVariable) throw Decline{};
      out.tag = &w->TypeTag;
      if (w->HasNumber()) {
        out.numberKept = true;
        out.number = w->Number();
        return;
      }
      out.text = &w->GetValue();
      return;
    }
    case kGroup: {
      CalcValue r = Calc(m, n.a, nullptr);
      if (r.kind == kNumber) {
        out.own = FormatNumber(r.number);
        out.tag = &TagE();
      } else {
        out.own = r.Text();
        out.tag = &TagS();
      }
      out.text = &out.own;
      return;
    }
    case kMinusTerm: {
      TermValue inner;
      Term(m, n.a, inner);
      std::string v = inner.text ? *inner.text : FormatNumber(inner.number);
      out.own = !v.empty() && v[0] == '-' ? v.substr(1) : "-" + v;
      out.text = &out.own;
      out.tag = inner.tag;
      return;
    }
    default:
      throw Decline{};
  }
}

// An operand as the calculator's factor reads it: its kind, and its value
// read from its text.
CalcValue PreparedStatement::Operand(TMiroBase& m, int index) {
  Node& n = nodes[index];
  CalcValue v;
  switch (n.kind) {
    case kLiteral:  // the end of the text, read as an empty text
      v.ref = &n.text;
      return v;
    case kGroup: {
      CalcValue r = Calc(m, n.a, nullptr);
      if (r.kind == kNumber) {
        v = CalcValue::Num(Reread(r.number));
      } else {
        v.own = r.Text();
        v.number = StrToValue(v.own);
      }
      return v;
    }
    case kNegated: {
      TermValue t;
      Term(m, n.a, t);
      long double x = t.numberKept ? t.number : StrToValue(*t.text);
      v = CalcValue::Num(Reread(-x));
      return v;
    }
    case kPlusNumber: {
      Node& term = nodes[n.a];
      if (term.kind != kNumberToken) throw Decline{};
      v.kind = kNumber;
      v.ref = &term.text;
      v.number = term.number;
      return v;
    }
    case kOperand: {
      Node& term = nodes[n.a];
      if (term.kind == kNumberToken || term.kind == kLiteral) {
        v.kind = term.kind == kNumberToken ? kNumber : kText;
        v.ref = &term.text;
        v.number = term.number;
        return v;
      }
      TermValue t;
      Term(m, n.a, t);
      v.kind = *t.tag == "e" ? kNumber : kText;
      if (t.numberKept) {
        v.number = t.number;
        v.pending = true;
      } else {
        v.ref = t.text;
        v.number = StrToValue(*t.text);
      }
      return v;
    }
    default:
      throw Decline{};
  }
}

bool PreparedStatement::Compare(uint16_t op, CalcValue& l, CalcValue& r) {
  if (op == Op('=', '&')) return l.Text() == r.Text();
  if (op == Op('=', '=')) return l.number == r.number;
  int c;
  if (r.kind == kNumber) {
    c = l.number < r.number ? -1 : l.number > r.number ? 1 : 0;
  } else {
    c = l.Text().compare(r.Text());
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
    default: return c <= 0;
  }
}

long double PreparedStatement::Apply(char op, long double a, long double b) {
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
      if (y == 0) throw Decline{};  // the calculator's own error, read from the text
      if (y == -1) return 0;
      return static_cast<long double>(x % y);
    }
    default:
      return b == 0 ? 1 : powl(a, b);
  }
}

CalcValue PreparedStatement::Calc(TMiroBase& m, int index, const CalcValue* firstValue) {
  Node& n = nodes[index];
  if (n.kind == kFirst) return *firstValue;
  if (n.kind != kBinary) return Operand(m, index);
  CalcValue l = Calc(m, n.a, firstValue);
  CalcValue r = Calc(m, n.b, firstValue);
  switch (n.op) {
    case Op('&', '&'): return CalcValue::Num(l.number > 0 && r.number > 0 ? 1 : 0);
    case Op('|', '|'): return CalcValue::Num(l.number > 0 || r.number > 0 ? 1 : 0);
    case Op('+'): return CalcValue::Num(l.number + r.number);
    case Op('-'): return CalcValue::Num(l.number - r.number);
    case Op('&'): {
      CalcValue v;
      v.own = l.Text();
      v.own += r.Text();
      v.number = StrToValue(v.own);
      return v;
    }
    case Op('*'):
    case Op('/'):
    case Op('%'):
    case Op('^'):
      return CalcValue::Num(Apply(static_cast<char>(n.op >> 8), l.number, r.number));
    default:
      return CalcValue::Num(Compare(n.op, l, r) ? 1 : 0);
  }
}

bool PreparedStatement::IsArithmetic(int index) const {
  const Node& n = nodes[index];
  switch (n.kind) {
    case kFirst:
      return true;
    case kOperand:
      return nodes[n.a].kind == kNumberToken || nodes[n.a].kind == kWord;
    case kBinary:
      switch (n.op) {
        case Op('+'):
        case Op('-'):
        case Op('*'):
        case Op('/'):
        case Op('%'):
        case Op('^'):
          return IsArithmetic(n.a) && IsArithmetic(n.b);
        default:
          return false;
      }
    default:
      return false;
  }
}

// Calc for an arithmetic calculation: the numbers its operands give.
long double PreparedStatement::Arith(TMiroBase& m, int index, long double first) {
  Node& n = nodes[index];
  if (n.kind == kFirst) return first;
  if (n.kind == kBinary) {
    long double l = Arith(m, n.a, first);
    long double r = Arith(m, n.b, first);
    switch (n.op) {
      case Op('+'): return l + r;
      case Op('-'): return l - r;
      default: return Apply(static_cast<char>(n.op >> 8), l, r);
    }
  }
  Node& term = nodes[n.a];
  if (term.kind == kNumberToken) return term.number;
  TermValue t;
  Term(m, n.a, t);
  return t.numberKept ? t.number : StrToValue(*t.text);
}

namespace {

// A value that starts a calculation as it is: a text, or a plain decimal
// number ("12", "-3.5"); false when it would be read again as expression text.
bool FirstOperand(const std::string& value, const std::string& tag, CalcValue& out) {
  if (tag == "s" || value.empty()) {
    out.kind = kText;
    out.ref = &value;
    out.number = StrToValue(value);
    return true;
  }
  // A number with another tag is read again as expression text, which for
  // a plain number gives the same as starting from it.
  size_t i = value[0] == '-' ? 1 : 0;
  size_t digits = 0;
  bool dot = false;
  for (size_t k = i; k < value.size(); ++k) {
    char c = value[k];
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.' && !dot && digits > 0 && k + 1 < value.size()) dot = true;
    else return false;
  }
  if (digits == 0) return false;
  out.kind = kNumber;
  if (i == 0) {
    out.ref = &value;
    out.number = StrToValue(value);
  } else {
    out = CalcValue::Num(Reread(-StrToValue(std::string_view(value).substr(1))));
  }
  return true;
}

}  // namespace

// A calculation's number as the target keeps it: as it is, or written out
// and read again as the group's result would be.
void PreparedStatement::StoreNumber(TMiroBase& m, THashNode* w, long double n) {
  w->Kind = kVariable;
  w->Dict.reset();
  if (KeepsNumber(n)) {
    w->SetNumber(n);
  } else {
    std::string text = FormatNumber(n);
    if (text.find('.') != std::string::npos || text.find('E') != std::string::npos)
      text = FormatNumber(StrToValue(text));
    w->SetValue(std::move(text));
  }
  SetTag(w->TypeTag, TagE());
  SetTag(m.curType, TagE());
}

void PreparedStatement::Store(TMiroBase& m, THashNode* w, const std::string& text,
                              const std::string& tag) {
  w->Kind = kVariable;
  w->Dict.reset();
  w->SetValue(text);
  SetTag(w->TypeTag, tag);
  SetTag(m.curType, tag);
}

bool PreparedStatement::Run(TMiroBase& m) {
  if (targetGeneration != m.Words.generation) {
    targetWord = m.Lookup(targetName, false);
    targetGeneration = m.Words.generation;
  }
  if (calls) return RunCall(m);
  THashNode* tw = targetWord;
  if (tw && ((tw->Kind != kVariable && tw->Kind != kDictionary) || tw->Protected))
    return false;
  try {
    if (appends) {
      if (!tw || tw->Kind != kVariable) return false;
      std::string tail;
      for (int t : concat) {
        TermValue v;
        Term(m, t, v);
        if (v.numberKept) tail += FormatNumber(v.number);
        else tail += *v.text;
      }
      tw->AppendValue(tail);
      SetTag(tw->TypeTag, TagS());
      SetTag(m.curType, TagS());
      return true;
    }
    TermValue head;
    Term(m, first, head);
    if (concat.empty() && calc < 0) {
      if (*head.tag == "hs") return false;
      std::string tag = *head.tag;
      if (!tw) tw = m.NewGlobalVariable(targetName, m.RunDepth());
      if (head.numberKept) {
        tw->Kind = kVariable;
        tw->Dict.reset();
        tw->SetNumber(head.number);
        SetTag(tw->TypeTag, tag);
        SetTag(m.curType, tag);
      } else {
        Store(m, tw, *head.text, tag);
      }
      return true;
    }
    if (arithmetic && head.numberKept) {
      long double n = Arith(m, calc, head.number);
      if (!tw) tw = m.NewGlobalVariable(targetName, m.RunDepth());
      StoreNumber(m, tw, n);
      return true;
    }
    CalcValue firstValue;
    std::string value;
    if (concat.empty() && head.numberKept && calc >= 0) {
      if (*head.tag == "s") {
        firstValue.own = FormatNumber(head.number);
        firstValue.number = head.number;
      } else {
        firstValue = CalcValue::Num(head.number);
      }
    } else {
      value = head.numberKept ? FormatNumber(head.number) : *head.text;
      for (int t : concat) {
        TermValue v;
        Term(m, t, v);
        value += v.numberKept ? FormatNumber(v.number) : *v.text;
      }
      const std::string& valueTag = concat.empty() ? *head.tag : TagS();
      if (calc < 0) {
        if (!tw) tw = m.NewGlobalVariable(targetName, m.RunDepth());
        Store(m, tw, value, TagS());
        return true;
      }
      if (!FirstOperand(value, valueTag, firstValue)) return false;
    }
    CalcValue r = Calc(m, calc, &firstValue);
    if (!tw) tw = m.NewGlobalVariable(targetName, m.RunDepth());
    if (r.kind == kNumber) {
      StoreNumber(m, tw, r.number);
    } else {
      Store(m, tw, r.Text(), TagS());
    }
    return true;
  } catch (const Decline&) {
    return false;
  }
}

// The value tokens of single-term arguments, as the function form pushes
// them; false when a term declines and the text must be read.
bool PreparedStatement::EvaluateArguments(TMiroBase& m, std::vector<std::string>& args) {
  if (!argumentsAreTerms) return false;
  args.reserve(argumentTerms.size());
  try {
    for (int t : argumentTerms) {
      TermValue v;
      Term(m, t, v);
      m.curType = *v.tag;
      if (v.numberKept) {
        std::string text = FormatNumber(v.number);
        args.push_back(*v.tag == "e" ? std::move(text) : Backquote(text));
      } else {
        args.push_back(*v.tag == "e" ? *v.text : Backquote(*v.text));
      }
    }
  } catch (const Decline&) {
    args.clear();
    return false;
  }
  return true;
}

bool PreparedStatement::RunCall(TMiroBase& m) {
  if (callee.generation != m.Words.generation) {
    callee.word = m.Lookup(callee.text, true);
    callee.generation = m.Words.generation;
  }
  THashNode* f = callee.word;
  if (!f || (f->Kind != kCommand && f->Kind != kLabel && f->Kind != kDllFunction)) return false;
  std::string value;
  {
    ExpressionNesting level(m);
    std::vector<std::string> args;
    if (EvaluateArguments(m, args)) value = m.CallWithArguments(f, std::move(args));
    else value = m.CallFunctionForm(f, callArguments);
  }
  std::string type = m.curType;
  // The target found before the call still stands when no word came or went.
  THashNode* tw = targetGeneration == m.Words.generation ? targetWord : nullptr;
  if (tw && tw->Kind == kVariable && !tw->Protected && type != "hs") {
    tw->Dict.reset();
    tw->SetValue(std::move(value));
    tw->TypeTag = std::move(type);
    return true;
  }
  m.AssignValue(targetName, std::move(value), type);
  return true;
}

// Pushes the tokens and ends the statement where its text ends, as the
// executor would after reading them one by one.
bool PreparedStatement::RunCommand(TMiroBase& m) {
  if (ending == kByLine && m.LineStop) return false;
  for (Node& n : wordTokens) {
    if (n.generation != m.Words.generation) {
      n.word = m.Lookup(n.text, true);
      n.generation = m.Words.generation;
    }
    if (n.word && n.word == m.Moshi.get()) return false;
  }
  if (command.generation != m.Words.generation) {
    command.word = m.Lookup(command.text, true);
    command.generation = m.Words.generation;
  }
  const ProgramText& text = *m.cursor.text;
  const char* at = text.data() + endAt;
  m.cursor.p = ending == kBySemicolon ? at + 1 : at;
  if (readsLiteral) m.curType = "s";
  // As the statement's end would: the command word taken off, found, run.
  for (size_t i = 0; i + 1 < tokens.size(); ++i) m.Values.Push(tokens[i]);
  if (command.word) {
    m.DispatchStatement(command.word);
  } else {
    m.Values.Push(tokens.back());
    m.EndStatement();
  }
  if (ending == kByLine && m.cursor.p == at && m.cursor.text.get() == &text)
    m.LineNo = ReadLineMarker(m.cursor.p, m.cursor.end);
  return true;
}

namespace {

// "X=X&...": read from its text, the statement would copy the whole value of
// X to append a little to it, so that a text grown by such lines costs the
// square of its length. It is prepared the first time, and grows X in place.
bool LooksLikeAppend(const char* p, const char* end) {
  std::string_view target = ReadWord(p, end);
  SkipSeparators(p, end);
  if (target.empty() || p >= end || *p != '=') return false;
  ++p;
  SkipSeparators(p, end);
  if (ReadWord(p, end) != target) return false;
  SkipSeparators(p, end);
  return p < end && *p == '&' && !(p + 1 < end && p[1] == '&');
}

}  // namespace

bool RunPreparedStatement(TMiroBase& m) {
  if (!PreparingEnabled()) return false;
  const ProgramText& text = *m.cursor.text;
  const char* begin = text.data();
  uint32_t offset = static_cast<uint32_t>(m.cursor.p - begin);
  TextCache& cache = CacheOf(text);
  TextCache::Recent& recent = cache.recent[offset % cache.recent.size()];
  std::unique_ptr<PreparedStatement> once;  // prepared for this run only
  PreparedStatement* st;
  if (recent.offset == offset) {
    st = recent.statement;
  } else if (auto it = cache.statements.find(offset); it != cache.statements.end()) {
    st = it->second.get();
    if (st) recent = {offset, st};
  } else {
    bool first = cache.seenOnce.emplace(offset, true).second;
    if (first && !LooksLikeAppend(m.cursor.p, m.cursor.end)) return false;
    auto prepared = std::make_unique<PreparedStatement>();
    Compiler compiler(m, *prepared);
    bool ok = false;
    try {
      ok = compiler.Statement(m.cursor.p, m.cursor.end, begin);
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok) prepared.reset();
    if (first) {
      once = std::move(prepared);
      st = once.get();
    } else {
      st = cache.statements.emplace(offset, std::move(prepared)).first->second.get();
    }
  }
  if (!st) return false;
  uint32_t stop = static_cast<uint32_t>(m.cursor.end - begin);
  if (st->stoppedAtBound ? stop != st->bound : stop <= st->stop) return false;
  if (st->isCommand) {
    if (!st->RunCommand(m)) return false;
    m.ranPrepared = true;
    return true;
  }
  // The cursor stands behind the statement while it runs, as it does when
  // the statement is read from its text.
  const char* start = m.cursor.p;
  m.cursor.p = begin + st->stop;
  if (!st->Run(m)) {
    m.cursor.p = start;
    return false;
  }
  m.ranPrepared = true;
  if (st->calls) return true;
  // The line end ends the statement (nothing is pending after an
  // assignment) and the marker gives the new line index.
  if (st->markerLine >= 0 && !m.LineStop && stop >= st->behindMarker) {
    m.cursor.p = begin + st->behindMarker;
    m.LineNo = st->markerLine;
  }
  return true;
}

}  // namespace miro
