// The interpreter state: start, the run loop, the run-control records,
// error decoration and handling, and the handler accessors.
#include "core/interp.h"

#include <cstring>
#include <random>

#include "core/actions.h"
#include "core/control.h"
#include "core/debug_view.h"
#include "core/lexer.h"
#include "core/number.h"
#include "core/prepare.h"
#include "core/registry.h"
#include "core/sjis.h"
#include "core/startup.h"

namespace miro {

namespace {
const char* g_stackBase = nullptr;
size_t g_stackUsable = 0;
}  // namespace

void SetStackLimit(const void* base, size_t usable) {
  g_stackBase = static_cast<const char*>(base);
  g_stackUsable = usable;
}

bool StackNearlyFull() {
  if (!g_stackBase) return false;
  char probe;
  const char* here = &probe;
  size_t used = here < g_stackBase ? static_cast<size_t>(g_stackBase - here) : 0;
  return used > g_stackUsable;
}

namespace {
constexpr size_t kMaxErrorLog = 256 * 1024;

std::string FileShortName(const std::string& path) {
  size_t cut = 0;
  const char* p = path.data();
  const char* end = p + path.size();
  for (const char* q = p; q < end; q += CharLen(q, end))
    if (*q == '\\' || *q == '/') cut = q - p + 1;
  return path.substr(cut);
}
}  // namespace

TMiroBase::TMiroBase(Host& h, std::vector<const CommandFamily*> fams)
    : host(h), families(std::move(fams)) {
  Selector = SJ("\\~未定義");
}

TMiroBase::~TMiroBase() {
  RunControl.ClearAll();
  Words.ClearScopes();
  Words.global.Clear();
  if (onDestroy) onDestroy(*this);
  ReleaseResources(*this);
}

// ---- start ----

void TMiroBase::StartProgram() {
  errorLog.clear();
  cursor.Clear();
  LineNo = 0;
  Words.global.Clear();
  RunControl.Clear();
  Values.Clear();
  Selector = SJ("\\~未定義");
  RegisterAll(*this);
  std::string prepared;
  try {
    prepared = PrepareText(Source);
  } catch (const PrepareError& e) {
    LineNo = e.line - 1;
    Raise(e.message);
  }
  Texts.clear();
  Texts.push_back(MakeText(std::move(prepared)));
  conditionResult = -1;
  ScanLabels(*this, Texts[0], FileName);
  Source = *Texts[0];
  if (Source.find(SJ("母艦浮上")) == std::string::npos) {
    host.ShowMainWindow();
    host.ProcessEvents();
  }
  cursor.Set(Texts[0], 0);
}

// ---- the run loop ----

void TMiroBase::RunProgram() {
  ++runLevel;
  struct LevelGuard {
    TMiroBase& m;
    ~LevelGuard() { --m.runLevel; }
  } guard{*this};
  const char* lastStart = nullptr;
  const std::string* lastText = nullptr;
  while (!cursor.IsNil()) {
    try {
      if (cursor.AtEnd()) {
        bool resumed = false;
        while (RunControl.Count() > 0) {
          CheckRunControl();
          if (!cursor.IsNil() && !cursor.AtEnd()) {
            resumed = true;
            break;
          }
          if (cursor.IsNil()) break;
        }
        if (!resumed) break;
        lastStart = nullptr;
        continue;
      }
      if (RunControl.Count() > kMaxRunRecords) {
        ClearLevel(*this);
        cursor.Clear();
        Raise(SJ("実行が無限ループしている可能性があるので終了します。"));
      }
      if (g_stopSignal) Stop = true;
      if (Stop) break;
      if (!pendingActions.empty() && Values.Empty() && !runningActions) {
        RunPendingActions(*this);
        lastStart = nullptr;
        continue;
      }
      if (!pendingEvents.empty() && Values.Empty()) {
        DeliverPendingEvents(*this);
        lastStart = nullptr;
        continue;
      }
      if (cursor.p == lastStart && cursor.text.get() == lastText)
        Raise(SJ("特定できないシステムエラーです(ToT)"));
      lastStart = cursor.p;
      lastText = cursor.text.get();
      ExecuteStep();
      // A prepared statement is one whole step, and may go back to where it
      // started (a call of its own label): that is progress.
      if (ranPrepared) {
        ranPrepared = false;
        lastStart = nullptr;
      }
    } catch (const std::exception& e) {
      HandleError(e);
      lastStart = nullptr;
    } catch (const EReserved& e) {
      HandleError(DecoratedError("\"" + e.name + SJ("\"は予約語なので、登録できません。")));
      lastStart = nullptr;
    }
    if (Stop) break;
  }
}

namespace {

// A loop's body again. The cursor stays on its text (no reference counting
// for the same text), and a body that starts with a line end (the usual "("
// at the end of a line) has its line marker taken here, as the next step
// would take it: a whole step less per round. Not while lines are stopped
// at, whose hook runs there.
void EnterNextRound(TMiroBase& m, const TRunControl& r) {
  Cursor& c = m.cursor;
  if (c.text && c.text == r.body.text) {
    c.p = c.text->data() + r.body.offset;
    c.end = c.text->data() + std::min(r.body.end, c.text->size());
    if (r.lineAtStart >= 0) m.LineNo = r.lineAtStart;
  } else {
    m.EnterBody(r);
  }
  if (m.LineStop || !m.Values.Empty() || c.IsNil()) return;
  const char* p = c.p;
  SkipSeparators(p, c.end);
  if (p >= c.end || (*p != '\r' && *p != '\n')) return;
  c.p = p;
  m.LineNo = ReadLineMarker(c.p, c.end);
}

}  // namespace

// A loop record goes round again in place; anything else is popped.
bool TMiroBase::CheckRunControl() {
  TRunControl* top = RunControl.Top();
  if (!top) return false;
  try {
    if (NextIteration(*top)) return true;
    TRunControl r;
    RunControl.Pop(r);
    switch (r.type) {
      case kRunThen:
      case kRunElse:
      case kRunCase:
      case kRunFor:
      case kRunTimes:
      case kRunEach:
      case kRunWhile:
        GoCont(r);
        break;
      case kRunCall:
      case kRunEvent:
        GoReturn(r);
        ReturnFrom(r);
        ResumeBelow(r);
        break;
      default:
        if (r.ownsScope) Words.PopScope();
        Raise(SJ("特定できないシステムエラーです(ToT)\"CheckRunControl\"で未定義の構文があります。"));
    }
  } catch (const std::exception& e) {
    Raise(SJ("実行制御でエラー。") + e.what() + SJ(".制御スタック：") +
          std::to_string(RunControl.Count()));
  }
  return true;
}

// Starts the next round of a loop record, or returns false when the record
// is done (or is no loop).
bool TMiroBase::NextIteration(TRunControl& r) {
  switch (r.type) {
    case kRunFor:
      if (r.counter >= r.limit) return false;
      ++r.counter;
      if (r.counterVar) r.counterVar->SetNumber(r.counter);
      break;
    case kRunTimes:
      if (r.counter >= r.limit) return false;
      ++r.counter;
      LoopCount->SetNumber(r.counter);
      break;
    case kRunEach:
      if (!r.items || r.counter >= static_cast<int32_t>(r.items->size())) return false;
      ++r.counter;
      Sore->SetValue((*r.items)[r.counter - 1]);
      Sore->TypeTag = "s";
      LoopCount->SetNumber(r.counter);
      LoopCount->TypeTag = "e";
      break;
    case kRunWhile: {
      std::string tag, v;
      std::string condition = r.condition;
      try {
        v = EvalExpression(condition, tag);
      } catch (...) {
        TRunControl dropped;
        RunControl.Pop(dropped);
        throw;
      }
      TRunControl* top = RunControl.Top();
      if (!top || !NumberIsTrue(StrToValue(v))) return false;
      ++top->counter;
      LoopCount->SetNumber(top->counter);
      EnterNextRound(*this, *top);
      return true;
    }
    default:
      return false;
  }
  EnterNextRound(*this, r);
  return true;
}

void TMiroBase::RunNested(const std::function<void()>& start) {
  if (nesting >= kMaxNesting || StackNearlyFull())
    Raise(SJ("式や呼び出しの入れ子が深すぎます。再帰呼び出しがないか確認！"));
  ++nesting;
  Cursor saved = cursor;
  int savedLine = LineNo;
  int savedDepth = expressionDepth;
  expressionDepth = 0;
  RunControl.PushLevel();
  auto restore = [&] {
    ClearLevel(*this);
    RunControl.PopLevel();
    cursor = saved;
    LineNo = savedLine;
    expressionDepth = savedDepth;
    --nesting;
  };
  try {
    cursor.Clear();
    start();
    RunProgram();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TMiroBase::PushBodyRecord(TRunControl record) {
  TRunControl* top = RunControl.Top();
  record.bodyDepth = top ? top->bodyDepth + 1 : 1;
  if (record.bodyDepth > kMaxBodyNesting) {
    if (record.ownsScope) Words.PopScope();
    // The error names the line of the construct, not the one behind it.
    cursor.Go(record.start);
    EMiro error = DecoratedError(SJ("構文の入れ子が深すぎます。ブロックや()の入れ子は") +
                                 std::to_string(kMaxBodyNesting) + SJ("段までです。"));
    // Like a runaway loop, the nesting is given up: this run ends here.
    ClearLevel(*this);
    cursor.Clear();
    throw error;
  }
  RunControl.Push(std::move(record));
}

void TMiroBase::EnterBody(const TRunControl& r) {
  cursor.Go(r.body);
  if (r.lineAtStart >= 0) LineNo = r.lineAtStart;
}

void TMiroBase::GoCont(const TRunControl& r) {
  cursor.Go(r.cont);
  if (r.lineAtCont >= 0) LineNo = r.lineAtCont;
}

void TMiroBase::GoReturn(const TRunControl& r) {
  cursor.Go(r.start);
  FileName = r.fileName;
  if (r.lineAtStart >= 0) LineNo = r.lineAtStart;
}

void TMiroBase::GoLabel(const TextPos& label) {
  cursor.Go(label);
  if (!label.text) return;
  // A label position stands right behind its line's marker "N:".
  const std::string& t = *label.text;
  size_t k = label.offset;
  if (k == 0) {
    LineNo = 0;
    return;
  }
  if (t[k - 1] != ':') return;
  size_t j = k - 1;
  while (j > 0 && t[j - 1] >= '0' && t[j - 1] <= '9') --j;
  if (j == k - 1 || k - 1 - j > 9) return;
  int line = 0;
  for (size_t i = j; i < k - 1; ++i) line = line * 10 + (t[i] - '0');
  LineNo = line;
}

// Closes what a call or event record opened: its scope and, for a call of a
// label with parameters, the arguments, which go back to the caller's.
void TMiroBase::ReturnFrom(TRunControl& r) {
  if (r.ownsScope) {
    Words.PopScope();
    r.ownsScope = false;
  }
  if (r.type == kRunCall && r.restoresArguments) {
    callArguments = std::move(r.callerArguments);
    hasCallArguments = r.callerHadArguments;
    r.restoresArguments = false;
  }
}

void TMiroBase::ResumeBelow(TRunControl& r) {
  if (!r.onReturn) return;
  auto resume = std::move(r.onReturn);
  r.onReturn = nullptr;
  resume(*this);
}

bool TMiroBase::Close() {
  Cursor saved = cursor;
  if (EndHandler) {
    WordRef handler = std::move(EndHandler);
    EndHandler.reset();
    CannotQuit->SetValue("0");
    RunNested([&] { GoLabel(handler->Label); });
  }
  if (CannotQuit->GetValue() == "1") {
    cursor = saved;
    return false;
  }
  cursor.Clear();
  Stop = true;
  return true;
}

// ---- errors ----

std::string TMiroBase::CurrentFileShortName() const { return FileShortName(FileName); }

std::string TMiroBase::Decorate(std::string_view message) {
  int n = -1;
  if (!cursor.IsNil()) {
    const char* q = cursor.p;
    while (q < cursor.end && *q != '\r' && *q != '\n') ++q;
    if (q < cursor.end) {
      while (q < cursor.end && (*q == '\r' || *q == '\n')) ++q;
      int v = 0, digits = 0;
      while (q < cursor.end && *q >= '0' && *q <= '9' && digits < 9) v = v * 10 + (*q++ - '0'), ++digits;
      if (digits > 0 && q < cursor.end && *q == ':') n = v;
    }
  }
  if (n < 0) n = LineNo + 1;
  if (ErrorLine) {
    ErrorLine->SetValue(std::to_string(n));
    ErrorLine->TypeTag = "e";
  }
  std::string out = SJ("[エラー] ") + CurrentFileShortName() + "(" + std::to_string(n) +
                    SJ("行目): ");
  out += message;
  return out;
}

void TMiroBase::Log(std::string_view decorated) {
  errorLog.append(decorated);
  errorLog += "\r\n";
  if (errorLog.size() > kMaxErrorLog) {
    size_t cut = errorLog.find("\r\n", errorLog.size() - kMaxErrorLog / 2);
    errorLog.erase(0, cut == std::string::npos ? errorLog.size() / 2 : cut + 2);
  }
}

EMiro TMiroBase::DecoratedError(std::string_view message) {
  constexpr size_t kMaxMessage = 64 * 1024;
  std::string decorated = Decorate(message.substr(0, kMaxMessage));
  Log(decorated);
  return EMiro(decorated);
}

void TMiroBase::Raise(std::string_view message) { throw DecoratedError(message); }

namespace {
bool IsBlank(const std::string& s) {
  for (unsigned char c : s)
    if (c > ' ') return false;
  return true;
}
}  // namespace

void TMiroBase::HandleError(const std::exception& e) {
  std::string message = e.what();
  Values.Clear();
  bool interpreterError = dynamic_cast<const EMiro*>(&e) != nullptr;
  if (!interpreterError) {
    // Not logged when it was made: log it now, so that no error is lost.
    bool firstInLog = IsBlank(errorLog);
    std::string decorated = Decorate(message);
    if (firstInLog) errorLog = decorated + "\r\n" + SJ("特定できないシステムエラーです(ToT)");
    else Log(decorated);
  }
  if (ErrorMessage) {
    ErrorMessage->SetValue(message);
    ErrorMessage->TypeTag = "s";
  }
  SkipFailedStatement();
  // An error inside the error handler itself is not sent back to it, which
  // would repeat it for ever; it is shown instead.
  if (errorLabel && errorLabel->Kind == kLabel && !inErrorHandler) {
    resumePos = cursor.Pos();
    resumeLine = LineNo;
    inErrorHandler = true;
    GoLabel(errorLabel->Label);
    return;
  }
  if (errorMode == 0) return;
  if (!DebugMode) {
    if (host.ShowErrorDialog(errorLog)) return;
  } else {
    ErrorChoice choice = host.ShowDebuggableErrorDialog(errorLog);
    if (choice == ErrorChoice::kContinue) return;
    if (choice == ErrorChoice::kDebug) {
      if (!RunDebugDialog(*this)) return;
      exitCode = 1;
      host.CloseMainWindow();
      return;
    }
  }
  Stop = true;
  exitCode = 1;
  cursor.Clear();
  host.CloseMainWindow();
}

void TMiroBase::Warn(std::string_view message) {
  std::string decorated = Decorate(message);
  const std::string& error = SJ("[エラー] ");
  decorated.replace(0, error.size(), SJ("[注　意] "));
  Log(decorated);
  if (DebugMode && host.ShowDebuggableErrorDialog(errorLog) == ErrorChoice::kDebug)
    DebugOrClose(*this);
}

// Moves the cursor behind the statement an error interrupted, so that the
// run goes on with the next one instead of failing on the same text again.
void TMiroBase::SkipFailedStatement() {
  if (cursor.IsNil()) return;
  const char*& p = cursor.p;
  if (p > cursor.text->data()) {
    char before = p[-1];
    if (before == ';' || before == ':') return;  // the statement was already ended
  }
  while (p < cursor.end && *p != ';' && *p != '\r' && *p != '\n') {
    if (*p == '"' || *p == '`' || (*p == '@' && p + 1 < cursor.end && p[1] == '@')) {
      try {
        ReadLiteral(p, cursor.end);
      } catch (const std::exception&) {
        p = cursor.end;
      }
      continue;
    }
    p += CharLen(p, cursor.end);
  }
}

// ---- handler accessors ----

std::string TMiroBase::PopRawArg() { return Values.Pop(); }

// A token that is wholly one backquoted literal is its own text: taken out
// in one pass instead of being read as an expression.
// Whether a token is one backquoted literal: every backquote inside it is
// doubled, and none of the pairs uses the closing one.
static bool IsWholeLiteral(std::string_view token) {
  size_t n = token.size();
  if (n < 2 || token[0] != '`' || token[n - 1] != '`') return false;
  size_t i = 1;
  while (const void* q = std::memchr(token.data() + i, '`', n - 1 - i)) {
    size_t k = static_cast<const char*>(q) - token.data();
    if (token[k + 1] != '`' || k + 2 >= n) return false;  // the literal ends early
    i = k + 2;
  }
  return true;
}

// Turns a whole literal into its text where it stands.
static void UnquoteWholeLiteral(std::string& token) {
  char* d = token.data();
  size_t n = token.size(), w = 0, i = 1;
  while (i < n - 1) {
    const void* q = std::memchr(d + i, '`', n - 1 - i);
    size_t stop = q ? static_cast<const char*>(q) - d : n - 1;
    std::memmove(d + w, d + i, stop - i);
    w += stop - i;
    if (stop >= n - 1) break;
    d[w++] = '`';
    i = stop + 2;
  }
  token.resize(w);
}

// A token of decimal digits alone reads as itself, a number.
static bool IsDigits(std::string_view token) {
  if (token.empty()) return false;
  for (char c : token)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string TMiroBase::GetArgString() {
  std::string token = Values.Pop();
  if (expressionDepth < kMaxExpressionDepth && nesting < kMaxNesting) {
    if (IsWholeLiteral(token)) {
      UnquoteWholeLiteral(token);
      curType = "s";
      return token;
    }
    if (IsDigits(token)) {
      curType = "e";
      return token;
    }
  }
  return EvaluateValue(token);
}

long double TMiroBase::GetArgNumber() { return StrToValue(GetArgString()); }

THashNode* TMiroBase::GetArgWord(bool create) {
  std::string token = UnquoteToken(Values.Pop());
  if (THashNode* w = Lookup(token, false)) return w;
  if (!create) Raise(SJ("部品\"") + token + SJ("\"が特定できません。"));
  return NewGlobalVariable(token, RunDepth());
}

void TMiroBase::SetResult(std::string value, std::string_view tag) {
  Sore->SetValue(std::move(value));
  Sore->TypeTag.assign(tag);
  curType.assign(tag);
}

// ---- words ----

void TMiroBase::AddWord(THash& table, WordRef word) {
  try {
    table.Add(std::move(word));
  } catch (const EReserved& e) {
    Raise("\"" + e.name + SJ("\"は予約語なので、登録できません。"));
  }
}

THashNode* TMiroBase::NewGlobalVariable(std::string_view name, int level, std::string value) {
  auto w = THashNode::MakeVariable(std::string(name), false, level, std::move(value));
  THashNode* raw = w.get();
  AddWord(Words.global, std::move(w));
  return raw;
}

}  // namespace miro
