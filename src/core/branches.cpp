// Branches: bodies, "もし" chains, the question form and the selection form.
#include <optional>
#include <stdexcept>

#include "core/control.h"
#include "core/families.h"
#include "core/lexer.h"
#include "core/number.h"
#include "core/prepared.h"
#include "core/sjis.h"

namespace miro {

// ---- bodies ----

namespace {

// A literal starts at a double quote, a backquote or the two-character @@; the bound check keeps a
// lone @ at the very end from reading past it.
bool AtLiteral(const char* p, const char* end) {
  return *p == '"' || *p == '`' || (*p == '@' && p + 1 < end && p[1] == '@');
}

// Moves past the line end and takes the line number ReadLineMarker returns, so later error
// messages name the right line.
void SkipLineEnd(TMiroBase& m) {
  m.LineNo = ReadLineMarker(m.cursor.p, m.cursor.end);
}

// Skips separators, and at a line end moves to the next line's content.
void SkipToNextPiece(TMiroBase& m) {
  SkipSeparators(m.cursor.p, m.cursor.end);
  if (m.cursor.p < m.cursor.end && (*m.cursor.p == '\r' || *m.cursor.p == '\n')) {
    SkipLineEnd(m);
    SkipSeparators(m.cursor.p, m.cursor.end);
  }
}

}  // namespace

// Reads the body that follows into record without running it: either a parenthesised block, or
// text up to a semicolon or an unjoined line end. Returns false at the end of the text or for an
// empty body. On true, start spans from the body to the end of the text, body spans the body
// alone, and cont is the cursor just after it.
bool ReadBody(TMiroBase& m, TRunControl& record) {
  SkipToNextPiece(m);
  const char*& p = m.cursor.p;
  const char* end = m.cursor.end;
  record.fileName = m.FileName;
  if (p >= end) return false;
  std::string_view body;
  if (*p == '(') {
    const char* data = m.cursor.text->data();
    // A cached position of the matching parenthesis is used when it is known and inside the
    // current text; otherwise ReadParen scans for it.
    int64_t close = KnownParenClose(*m.cursor.text, static_cast<size_t>(p - data));
    if (close >= 0 && data + close < end) {
      body = std::string_view(p + 1, data + close - (p + 1));
      p = data + close + 1;
    } else {
      try {
        body = ReadParen(p, end);
      } catch (const std::runtime_error& e) {
        m.Raise(e.what());
      }
    }
  } else {
    const char* start = p;
    char last = 0;
    // Literals and parenthesised parts are skipped whole, so a semicolon or line break inside them
    // does not end the body.
    while (p < end && *p != ';') {
      if (*p == '\r' || *p == '\n') {
        // A line break continues the body only when the last non-blank character was &; for
        // example 'A &' followed by a new line starting with 'B' reads as one body.
        if (last != '&') break;
        ReadLineMarker(p, end);
        last = 0;
        continue;
      }
      try {
        if (AtLiteral(p, end)) {
          ReadLiteral(p, end);
          last = '"';
          continue;
        }
        if (*p == '(') {
          ReadParen(p, end);
          last = ')';
          continue;
        }
      } catch (const std::runtime_error& e) {
        m.Raise(e.what());
      }
      // Blanks leave last unchanged, so an & followed by spaces still joins the next line.
      if (*p != ' ' && *p != '\t') last = *p;
      p += CharLen(p, end);
    }
    body = std::string_view(start, p - start);
  }
  if (body.empty()) return false;
  size_t begin = static_cast<size_t>(body.data() - m.cursor.text->data());
  size_t stop = static_cast<size_t>(m.cursor.end - m.cursor.text->data());
  record.start = TextPos{m.cursor.text, begin, stop};
  record.lineAtStart = m.LineNo;
  record.body = TextPos{m.cursor.text, begin, begin + body.size()};
  record.cont = m.cursor.Pos();
  return true;
}

// Steps over at most one semicolon and then any number of line ends, leaving the cursor on the
// next word, such as an else keyword.
void SkipAfterBody(TMiroBase& m) {
  const char*& p = m.cursor.p;
  const char* end = m.cursor.end;
  SkipSeparators(p, end);
  if (p < end && *p == ';') {
    ++p;
    SkipSeparators(p, end);
  }
  while (p < end && (*p == '\r' || *p == '\n')) {
    SkipLineEnd(m);
    SkipSeparators(p, end);
  }
}

void TakeBranch(TMiroBase& m, TRunControl record) {
  // A record whose body was never read has no text, and nothing is entered.
  if (!record.body.text) return;
  // cont is reset to the cursor as it stands now, after every part of the construct has been read,
  // instead of the point right after this body.
  record.cont = m.cursor.Pos();
  record.lineAtCont = m.LineNo;
  m.PushBodyRecord(record);
  m.EnterBody(record);
}

// A string result is true when it is non-empty; any other tag converts the value to a number and
// tests it with NumberIsTrue.
bool ConditionTruth(const std::string& value, const std::string& tag) {
  if (tag == "s") return !value.empty();
  return NumberIsTrue(StrToValue(value));
}

// ---- keywords ----

namespace {

// The name a keyword is registered under (commands are stored folded).
std::string KeywordName(TMiroBase& m, const std::string& name) {
  if (THashNode* w = m.Words.global.Find(name, true); w && w->Kind == kCommand) return w->Name;
  return FoldName(name);
}

struct Keywords {
  std::string naraba, nara, chigaeba, denakereba, moshi;
  explicit Keywords(TMiroBase& m)
      : naraba(KeywordName(m, SJ("ならば"))),
        nara(KeywordName(m, SJ("なら"))),
        chigaeba(KeywordName(m, SJ("違えば"))),
        denakereba(KeywordName(m, SJ("でなければ"))),
        moshi(KeywordName(m, SJ("もし"))) {}
};

// The keywords as the word table has them now: found again only when a word
// came or went since the last time (a copy, as conditions may run code that
// changes the table).
Keywords CurrentKeywords(TMiroBase& m) {
  // The cache is also rebuilt when a different interpreter asks, since a keyword's stored form
  // depends on that interpreter's word table.
  static const TMiroBase* owner = nullptr;
  static uint64_t generation = 0;
  static std::optional<Keywords> known;
  if (!known || owner != &m || generation != m.Words.generation) {
    known.emplace(m);
    owner = &m;
    generation = m.Words.generation;
  }
  return *known;
}

// Compares raw bytes at the cursor, so a keyword also matches the start of a longer word; an empty
// keyword never matches.
bool At(const TMiroBase& m, const std::string& word) {
  return !word.empty() &&
         std::string_view(m.cursor.p, m.cursor.end - m.cursor.p).starts_with(word);
}

void ConsumeWord(TMiroBase& m) {
  ReadWord(m.cursor.p, m.cursor.end);
  SkipSeparators(m.cursor.p, m.cursor.end);
}

bool AtTerminator(const TMiroBase& m, const Keywords& k) {
  return At(m, k.naraba) || At(m, k.nara) || At(m, k.chigaeba) || At(m, k.denakereba);
}

// The condition text up to a terminator word; the cursor stops at the word.
std::string ReadCondition(TMiroBase& m, const Keywords& k) {
  const char*& p = m.cursor.p;
  const char* end = m.cursor.end;
  SkipSeparators(p, end);
  const char* start = p;
  const char* stop = nullptr;
  const std::string& failure = SJ("条件分岐の終端文字を認識できませんでした。");
  while (true) {
    if (p >= end) m.Raise(failure);
    if (AtTerminator(m, k)) break;
    // A condition may break its line only right before a terminator word; stop keeps the line end
    // out of the returned text.
    if (*p == '\r' || *p == '\n') {
      stop = p;
      SkipLineEnd(m);
      SkipSeparators(p, end);
      if (!AtTerminator(m, k)) m.Raise(failure);
      break;
    }
    // Literals are skipped whole so that a terminator word inside quotes does not end the
    // condition.
    if (AtLiteral(p, end)) {
      try {
        ReadLiteral(p, end);
      } catch (const std::runtime_error& e) {
        m.Raise(SJ("条件分岐で文字列の取得に失敗。") + e.what());
      }
      continue;
    }
    p += CharLen(p, end);
  }
  return std::string(start, stop ? stop : p);
}

// Splits a condition into pieces at blanks and commas; literals and
// parenthesised parts stay whole.
std::vector<std::string> ConditionPieces(TMiroBase& m, std::string_view text) {
  std::vector<std::string> pieces;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && (*p == ' ' || IsSeparator(*p))) ++p;
    if (p >= end) break;
    const char* start = p;
    while (p < end && !(*p == ' ' || IsSeparator(*p))) {
      if (AtLiteral(p, end)) {
        try {
          ReadLiteral(p, end);
        } catch (const std::runtime_error& e) {
          m.Raise(SJ("条件分岐で文字列の取得に失敗。") + e.what());
        }
      } else if (*p == '(') {
        try {
          ReadParen(p, end);
        } catch (const std::runtime_error& e) {
          m.Raise(SJ("条件分岐で括弧の取得に失敗。") + e.what());
        }
      } else {
        p += CharLen(p, end);
      }
    }
    pieces.emplace_back(start, p);
  }
  return pieces;
}

std::string WithoutSuffix(const std::string& s, const std::string& suffix) {
  return s.substr(0, s.size() - suffix.size());
}

// "かつ", "または" and "Xが、Y以上" and their sisters become operators.
std::string RewriteCondition(TMiroBase& m, std::string_view text) {
  std::vector<std::string> pieces = ConditionPieces(m, text);
  const std::string &katsu = SJ("かつ"), &matawa = SJ("または"), &ga = SJ("が"),
                    &ijou = SJ("以上"), &ika = SJ("以下"), &hitoshii = SJ("と等しい");
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    // A piece starting with かつ or または becomes && or || followed by the rest of the piece, so
    // 'かつB>1' becomes ' && B>1'.
    if (piece.starts_with(katsu)) {
      out += " && " + piece.substr(katsu.size());
    } else if (piece.starts_with(matawa)) {
      out += " || " + piece.substr(matawa.size());
    } else if (EndsWithChar(piece, ga) && i + 1 < pieces.size()) {
      std::string x = WithoutSuffix(piece, ga);
      const std::string& y = pieces[++i];
      if (EndsWithChar(y, ijou)) out += x + ">=" + WithoutSuffix(y, ijou);
      else if (EndsWithChar(y, ika)) out += x + "<=" + WithoutSuffix(y, ika);
      else if (EndsWithChar(y, hitoshii)) out += x + "=" + WithoutSuffix(y, hitoshii);
      else out += x + "=" + y;
    } else {
      out += piece;
    }
  }
  return out;
}

// One arm of a もし chain: its rewritten condition, its bodies, and whether でなければ introduced it, in
// which case its then-body runs when the condition fails.
struct Condition {
  std::string text;
  bool negated = false;
  TRunControl then, otherwise;
};

bool ConditionHolds(TMiroBase& m, const std::string& text) {
  std::string tag;
  std::string v = m.EvalExpression(text, tag);
  return ConditionTruth(v, tag);
}

// Reads the whole chain before evaluating anything: each arm's condition and body, then after 違えば
// or でなければ either another もし or the final else-body. The conditions are then evaluated in order,
// and the first arm whose result differs from its negated flag runs. When none does, the last
// arm's else-body is taken, and it has no text if the chain has no else.
void If(TMiroBase& m) {
  Keywords k = CurrentKeywords(m);
  std::vector<Condition> conditions;
  while (true) {
    Condition c;
    c.text = RewriteCondition(m, ReadCondition(m, k));
    c.then.type = c.otherwise.type = kRunThen;
    if (At(m, k.naraba) || At(m, k.nara)) {
      ConsumeWord(m);
      ReadBody(m, c.then);
      SkipAfterBody(m);
    } else if (At(m, k.denakereba)) {
      ConsumeWord(m);
      ReadBody(m, c.then);
      SkipAfterBody(m);
      c.negated = true;
    }
    conditions.push_back(std::move(c));
    // After an arm, 違えば or でなければ continues the chain; any other word ends it.
    if (!At(m, k.chigaeba) && !At(m, k.denakereba)) break;
    ReadWord(m.cursor.p, m.cursor.end);
    while (m.cursor.p < m.cursor.end) {
      char ch = *m.cursor.p;
      if (ch == '\r' || ch == '\n') SkipLineEnd(m);
      else if (ch == ' ' || ch == '\t' || ch == ',') ++m.cursor.p;
      else break;
    }
    if (!At(m, k.moshi)) {
      ReadBody(m, conditions.back().otherwise);
      SkipAfterBody(m);
      break;
    }
    ConsumeWord(m);
    // A chain of 64 arms cannot take another もし; the 65th arm is refused.
    if (conditions.size() > 63) throw std::runtime_error(SJ("もしの条件が長すぎます。"));
  }
  const TRunControl* chosen = &conditions.back().otherwise;
  for (Condition& c : conditions) {
    bool truth = ConditionHolds(m, c.text);
    // conditionResult holds the latest raw result while the conditions run and while the branch is
    // entered, and is set back to -1 afterwards.
    m.conditionResult = truth ? 1 : 0;
    if (truth != c.negated) {
      chosen = &c.then;
      break;
    }
  }
  TakeBranch(m, *chosen);
  m.conditionResult = -1;
}

void DoNothing(TMiroBase&) {}

void Select(TMiroBase& m) { m.Selector = m.GetArgString(); }

}  // namespace

// ---- the question form ----

void QuestionForm(TMiroBase& m) {
  std::string token = UnquoteToken(m.Values.Pop());
  std::string text = token;
  // When the token names a word, that word's value is evaluated instead of the token itself.
  if (THashNode* w = m.Lookup(token, false)) text = w->GetValue();
  std::string tag;
  std::string v = m.EvalExpression(text, tag);
  m.conditionResult = NumberIsTrue(StrToValue(v)) ? 1 : 0;

  Keywords k = CurrentKeywords(m);
  SkipToNextPiece(m);
  TRunControl then, otherwise;
  then.type = kRunThen;
  otherwise.type = kRunElse;
  // The then-body may follow ならば or なら or stand alone; when the next word is already a terminator
  // there is no then-body.
  if (At(m, k.naraba) || At(m, k.nara)) {
    ConsumeWord(m);
    ReadBody(m, then);
    SkipAfterBody(m);
  } else if (!AtTerminator(m, k)) {
    ReadBody(m, then);
    SkipAfterBody(m);
  }
  if (At(m, k.chigaeba) || At(m, k.denakereba)) {
    ConsumeWord(m);
    // A もし right after the else keyword is refused unless the else-body is parenthesised.
    if (At(m, k.moshi))
      m.Raise(k.moshi + SJ("を多重構造にするときは、()で範囲を括ってください。"));
    ReadBody(m, otherwise);
    SkipAfterBody(m);
  }
  TakeBranch(m, m.conditionResult == 1 ? std::move(then) : std::move(otherwise));
  m.conditionResult = -1;
}

// ---- the selection form ----

void CaseForm(TMiroBase& m, const std::string& choice) {
  TRunControl record;
  record.type = kRunCase;
  // The body is read before any test, so the cursor moves past this case whether or not it
  // matches.
  bool hasBody = ReadBody(m, record);
  const std::string& undefined = SJ("\\~未定義");
  // Selector holding the undefined marker means an earlier case already matched, so this case is
  // skipped.
  if (m.Selector == undefined) return;
  const std::string &ijou = SJ("以上"), &ika = SJ("以下");
  bool match;
  // その他 always matches. Choices ending in 以上 or 以下 compare numerically, so with Selector 5 the
  // choice '3以上' matches. Any other choice matches when its evaluated text equals Selector
  // exactly.
  if (choice == SJ("その他")) {
    match = true;
  } else if (EndsWithChar(choice, ijou)) {
    std::string rest = m.EvaluateValue(WithoutSuffix(choice, ijou));
    match = StrToValue(m.Selector) >= StrToValue(rest);
  } else if (EndsWithChar(choice, ika)) {
    std::string rest = m.EvaluateValue(WithoutSuffix(choice, ika));
    match = StrToValue(m.Selector) <= StrToValue(rest);
  } else {
    match = m.EvaluateValue(choice) == m.Selector;
  }
  if (!match) return;
  // Marking Selector undefined makes every later case of the same selection skip.
  m.Selector = undefined;
  if (hasBody) TakeBranch(m, std::move(record));
}

namespace {
// Each entry holds a name, an argument pattern, a number, the handler and help text. ならば, なら, 違えば
// and でなければ do nothing when run, because もし and the question form read past them while parsing.
constexpr CommandDef kCommands[] = {
    {"もし", "", 102, If,
     "Starts a conditional: runs the then-body when the condition that follows holds, else the else-body."},
    {"ならば", "", 19, DoNothing,
     "Ends the condition of a conditional and marks its then-body; does nothing when run."},
    {"なら", "", 200, DoNothing,
     "Ends the condition of a conditional and marks its then-body; does nothing when run."},
    {"違えば", "", 20, DoNothing,
     "Marks the else-body of a conditional (after a condition: a then-body run when it fails); does nothing when run."},
    {"でなければ", "", 20, DoNothing},
    {"条件分岐", "?で", 369, Select,
     "Starts a multi-way branch on the で value: the body whose case equals it runs."},
};
}  // namespace

const CommandFamily kBranchFamily{"branches", kCommands, {}};

}  // namespace miro
