// Labels, calls and returns, jumps, local blocks and variables, included
// files, program text given at run time, ending and waiting.
#include <time.h>

#include <chrono>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "core/control.h"
#include "core/families.h"
#include "core/lexer.h"
#include "core/number.h"
#include "core/prepare.h"
#include "core/prepared.h"
#include "core/sjis.h"
#include "core/startup.h"

namespace miro {

namespace {


// Strips only spaces and tabs, not CR or LF; " \tfoo " gives "foo", and an all-blank view gives an
// empty string.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Reads *p unconditionally, so the caller must ensure p < end; "@@" counts only when both bytes
// lie before end.
bool AtLiteral(const char* p, const char* end) {
  return *p == '"' || *p == '`' || (*p == '@' && p + 1 < end && p[1] == '@');
}

// Marked noreturn, so callers can go on using the label pointer after this check as if it were a
// valid label.
[[noreturn]] void UndefinedLabel(TMiroBase& m, const std::string& name) {
  m.Raise(SJ("未定義のラベル\"") + name + SJ("\"に、ジャンプしようとしました。"));
}

}  // namespace

// Blanks before the star are skipped; the star then counts if it opens a line, or follows a line
// marker of digits and ':' that itself opens a line. "\n12:  *top" passes: k stops after ':', j
// walks back over "12" to the newline. "x:*top" fails because no digit precedes the ':'.
bool IsLabelStar(std::string_view text, size_t at) {
  if (at >= text.size() || text[at] != '*') return false;
  size_t k = at;
  while (k > 0 && (text[k - 1] == ' ' || text[k - 1] == '\t')) --k;
  if (k == 0 || text[k - 1] == '\n' || text[k - 1] == '\r') return true;
  if (text[k - 1] != ':') return false;
  size_t j = k - 1;
  while (j > 0 && text[j - 1] >= '0' && text[j - 1] <= '9') --j;
  // j < k - 1 requires at least one digit before the ':'.
  return j < k - 1 && (j == 0 || text[j - 1] == '\n' || text[j - 1] == '\r');
}

// Registers every label line of a text as a global word whose position is the start of the line
// after it, so the labels exist before any statement of the text runs.
void ScanLabels(TMiroBase& m, const TextRef& text, const std::string& fileName) {
  const std::string& s = *text;
  const char* begin = s.data();
  const char* p = begin;
  const char* end = begin + s.size();
  while (p < end) {
    if (AtLiteral(p, end)) {
      try {
        ReadLiteral(p, end);
      } catch (const std::runtime_error&) {
        p = end;
      }
      continue;
    }
    // Stepping by CharLen keeps a trail byte that equals '*' from being taken as a label mark.
    if (*p != '*' || !IsLabelStar(s, p - begin)) {
      p += CharLen(p, end);
      continue;
    }
    // The name is the trimmed text before the first '(' and the arguments are the trimmed text up
    // to the next ')'. "*add(?,?) " gives name "add" and args "?,?"; with no ')', the rest of the
    // line is used.
    const char* lineStart = ++p;
    while (p < end && *p != '\r' && *p != '\n') p += CharLen(p, end);
    std::string_view line(lineStart, p - lineStart);
    std::string name, args;
    size_t paren = std::string_view::npos;
    for (size_t i = 0; i < line.size(); i += CharLen(line.data() + i, line.data() + line.size()))
      if (line[i] == '(') { paren = i; break; }
    if (paren == std::string_view::npos) {
      name = Trimmed(line);
    } else {
      name = Trimmed(line.substr(0, paren));
      std::string_view rest = line.substr(paren + 1);
      args = Trimmed(rest.substr(0, rest.find(')')));
    }
    const char* q = p;
    // Also skips the next line's marker, so a jump lands on that line's first statement rather
    // than on its number.
    ReadLineMarker(q, end);
    if (q > end) q = end;
    // Any word already in the global table refuses the label, so a second label line with an
    // existing label's name also raises.
    if (m.Words.global.Find(name, false))
      m.Raise(SJ("ラベル\"") + name + SJ("\"の定義に失敗しました。既に単語として使われています。"));
    auto label = std::make_shared<THashNode>(name, args, "", fileName, 0, kLabel, true);
    label->Label = TextPos{text, static_cast<size_t>(q - begin)};
    m.AddWord(m.Words.global, std::move(label));
  }
}

// Pushes a call record holding the caller's file, cursor and line, opens a new word scope, then
// moves the cursor to the label; Return later stops at this record by its type. Arguments are
// taken only when the label has an argument spec.
void TMiroBase::CallLabel(THashNode* label) {
  TRunControl r;
  r.type = kRunCall;
  if (!label->Args.empty()) {
    BindArguments(label);
    // One argument per '?' in the spec, limited to what Values holds. With spec "?,?" and three
    // pushed values, the top two are taken in push order and evaluated left to right.
    size_t n = static_cast<size_t>(std::count(label->Args.begin(), label->Args.end(), '?'));
    n = std::min(n, Values.items.size());
    std::vector<std::string> tokens(std::make_move_iterator(Values.items.end() - n),
                                    std::make_move_iterator(Values.items.end()));
    Values.items.resize(Values.items.size() - n);
    std::vector<std::string> arguments;
    arguments.reserve(n);
    for (auto& t : tokens) arguments.push_back(EvaluateValue(t));
    // The caller's arguments go into the record before the new ones replace them, so a nested call
    // does not lose the outer ones.
    r.callerArguments = std::move(callArguments);
    r.callerHadArguments = hasCallArguments;
    r.restoresArguments = true;
    callArguments = std::move(arguments);
    hasCallArguments = true;
  }
  r.fileName = FileName;
  r.start = cursor.Pos();
  r.lineAtStart = LineNo;
  r.cont = label->Label;
  // Runs under the label's type tag as file name when it has one; the previous name is already
  // saved in r.fileName.
  if (!label->TypeTag.empty()) FileName = label->TypeTag;
  Words.PushScope();
  r.ownsScope = true;
  // The record is pushed before the jump, after r.start captured the caller's cursor.
  RunControl.Push(std::move(r));
  GoLabel(label->Label);
}

// ---- other program texts ----

TextRef PrepareProgramText(TMiroBase& m, const std::string& source) {
  try {
    return MakeText(PrepareText(source));
  } catch (const PrepareError& e) {
    // The function has no return after this, so it relies on Raise not returning.
    m.Raise(e.message);
  }
}

// Runs a prepared text from its start in a level of its own under the given
// file name; the caller's file name comes back afterwards.
void RunTextAs(TMiroBase& m, const TextRef& text, const std::string& fileName) {
  // Each nested run adds one level; the limit is checked before any state changes.
  if (m.textNesting >= kMaxTextNesting)
    m.Raise(SJ("プログラムの入れ子が深すぎます。みろそかするや取り込むの入れ子は") +
            std::to_string(kMaxTextNesting) + SJ("段までです。"));
  // The guard lowers the count on both normal and exceptional exit, so the count stays balanced
  // when the nested text raises.
  struct Level {
    int& n;
    explicit Level(int& c) : n(c) { ++n; }
    ~Level() { --n; }
  } level(m.textNesting);
  std::string savedFile = m.FileName;
  try {
    m.RunNested([&] {
      m.FileName = fileName;
      m.cursor.Set(text, 0);
      m.LineNo = 0;
    });
  } catch (...) {
    // The caller's file name is put back on both paths, since the nested text may have changed it.
    m.FileName = savedFile;
    throw;
  }
  m.FileName = savedFile;
}

namespace {

// ---- jumps, calls and returns ----

void GlobalJump(TMiroBase& m, const std::string& name) {
  // A missing name and a word that is not a label both end in the same error.
  THashNode* label = m.Lookup(name, false);
  if (!label || label->Kind != kLabel) UndefinedLabel(m, name);
  m.GoLabel(label->Label);
  if (!label->TypeTag.empty()) m.FileName = label->TypeTag;
}

// Where "*name" stands as a label line in a body, or npos.
size_t FindLabelLine(std::string_view body, const std::string& name) {
  // The star must be a label mark followed only by blanks and then CR or LF. "*top2" does not
  // match "top"; neither does "*top(?)" or a label on the body's last line with no line end after
  // it.
  std::string needle = "*" + name;
  for (size_t at = body.find(needle); at != std::string::npos; at = body.find(needle, at + 1)) {
    if (!IsLabelStar(body, at)) continue;
    size_t after = at + needle.size();
    while (after < body.size() && (body[after] == ' ' || body[after] == '\t')) ++after;
    if (after < body.size() && (body[after] == '\r' || body[after] == '\n')) return at;
  }
  return std::string::npos;
}

// Searches the bodies of the run records from the innermost outward. A record whose body holds the
// label is pushed back and the cursor moves into that body. Each other record is left through
// ReturnFrom. The first record with no body text is pushed back and ends the search, and only then
// is the label looked up globally. So a label in an enclosing body wins over a global one.
void Jump(TMiroBase& m) {
  std::string name = UnquoteToken(m.PopRawArg());
  TRunControl r;
  while (m.RunControl.Count() > 0) {
    m.RunControl.Pop(r);
    if (!r.body.text) {
      m.RunControl.Push(std::move(r));
      break;
    }
    // The body spans offset to end of the record's text; the match position is relative, hence
    // added to offset.
    std::string_view body(r.body.text->data() + r.body.offset, r.body.end - r.body.offset);
    size_t at = FindLabelLine(body, name);
    if (at != std::string::npos) {
      TextPos target = r.body;
      target.offset += at;
      m.RunControl.Push(std::move(r));
      m.cursor.Go(target);
      return;
    }
    m.ReturnFrom(r);
  }
  GlobalJump(m, name);
}

void Call(TMiroBase& m) {
  std::string name = UnquoteToken(m.PopRawArg());
  THashNode* label = m.Lookup(name, false);
  // A missing name throws a plain runtime_error, while an existing word that is not a label goes
  // through UndefinedLabel.
  if (!label) throw std::runtime_error(SJ("ラベル\"") + name + SJ("\"はありません。"));
  if (label->Kind != kLabel) UndefinedLabel(m, name);
  m.CallLabel(label);
}

void Return(TMiroBase& m) {
  // With no records at all, clearing the cursor ends the current run instead of raising.
  if (m.RunControl.Count() == 0) {
    m.cursor.Clear();
    return;
  }
  TRunControl r;
  // Records for blocks and other kinds between here and the nearest call or event are discarded.
  // If records run out first, the error below is raised with all of them gone.
  while (DiscardRecord(m, &r)) {
    if (r.type == kRunCall || r.type == kRunEvent) {
      m.GoReturn(r);
      m.ResumeBelow(r);
      return;
    }
  }
  m.Raise(SJ("「戻る」べき場所がありません。"));
}

// ---- functions and their arguments ----

void DefineFunction(TMiroBase& m) {
  std::string argspec = TConvToHalf::Get().All(m.GetArgString());
  std::string name = UnquoteToken(m.PopRawArg());
  THashNode* label = m.Lookup(name, false);
  if (!label)
    m.Raise("\"" + m.lastCommand->Name + SJ("\"命令の引数に誤りがあります。ラベルが定義されていません。"));
  // The spec is set on the label before copying, so a folded-name copy carries it too.
  label->Args = argspec;
  std::string stem = FoldName(label->Name);
  // When FoldName changes the name, the label is reachable under the folded name too: an existing
  // label there gets the spec, a non-label there is left alone, otherwise a copy is added. Copy
  // and original are separate nodes, so later edits to one do not reach the other.
  if (stem == label->Name) return;
  if (THashNode* existing = m.Words.global.Find(stem, false)) {
    if (existing->Kind == kLabel) existing->Args = argspec;
    return;
  }
  auto link = std::make_shared<THashNode>(*label);
  link->Name = stem;
  m.AddWord(m.Words.global, std::move(link));
}

void GetArguments(TMiroBase& m) {
  THashNode* target = m.GetArgWord(true);
  // The type tag of それ is set even when there are no arguments.
  m.Sore->TypeTag = "s";
  if (!m.hasCallArguments) return;
  std::string joined;
  // Each argument is trimmed of bytes up to space and joined with CR; " a " and "b\r\n" give
  // "a\rb".
  for (size_t i = 0; i < m.callArguments.size(); ++i) {
    if (i) joined += '\r';
    std::string_view a = m.callArguments[i];
    while (!a.empty() && static_cast<unsigned char>(a.front()) <= ' ') a.remove_prefix(1);
    while (!a.empty() && static_cast<unsigned char>(a.back()) <= ' ') a.remove_suffix(1);
    joined += a;
  }
  target->SetValue(std::move(joined));
  // The arguments are consumed, so a second call returns early and leaves the target unchanged.
  m.callArguments.clear();
  m.hasCallArguments = false;
}

void GetArgument(TMiroBase& m) {
  long double n = m.GetArgNumber();
  THashNode* target = m.GetArgWord(true);
  std::string value;
  // n counts from 1 and is truncated, so 2.7 picks the second argument. Out-of-range n or no
  // arguments stores an empty string, and the arguments are not consumed.
  if (m.hasCallArguments && n >= 1 && n < static_cast<long double>(m.callArguments.size()) + 1)
    value = m.callArguments[static_cast<size_t>(n) - 1];
  target->SetValue(std::move(value));
}

// ---- local blocks and variables ----

// The record of a block whose words stand from the cursor to `behind`.
void OpenBlock(TMiroBase& m, const char* behind) {
  TRunControl r;
  r.type = kRunBlock;
  r.fileName = m.FileName;
  r.start = m.cursor.Pos();
  r.cont = r.start;
  // The record runs from the cursor to just past the closing word, stored as an offset into the
  // cursor's text.
  r.cont.offset = static_cast<size_t>(behind - m.cursor.text->data());
  m.Words.PushScope();
  r.ownsScope = true;
  m.PushBodyRecord(std::move(r));
}

void BlockStart(TMiroBase& m) {
  const std::string &from = SJ("ここから"), &to = SJ("ここまで");
  const char* p = m.cursor.p;
  const char* end = m.cursor.end;
  const char* data = m.cursor.text->data();
  int64_t known = KnownBlockEnd(*m.cursor.text, static_cast<size_t>(p - data));
  // A non-negative result from KnownBlockEnd that lies within the cursor's range is used directly,
  // without scanning.
  if (known >= 0 && data + known <= end) return OpenBlock(m, data + known);
  // Nested openers raise depth and closers lower it. Opener, opener, closer, closer goes 1, 2, 1,
  // 0, so the block ends after the second closer. Literals are skipped, so the words inside quotes
  // do not count.
  int depth = 1;
  while (p < end) {
    SkipSeparators(p, end);
    if (p >= end) break;
    if (AtLiteral(p, end)) {
      try {
        ReadLiteral(p, end);
      } catch (const std::runtime_error&) {
        // An unclosed literal stops the scan and falls through to the mismatch error.
        break;
      }
      continue;
    }
    std::string_view rest(p, end - p);
    if (rest.starts_with(from)) {
      ++depth;
      p += from.size();
      continue;
    }
    if (rest.starts_with(to)) {
      p += to.size();
      if (--depth == 0) return OpenBlock(m, p);
      continue;
    }
    p += CharLen(p, end);
  }
  throw std::runtime_error(SJ("『ここまで』がないか、『ここから』と対応していません。"));
}

void BlockEnd(TMiroBase& m) {
  TRunControl r;
  // With no records this does nothing; otherwise the record is already discarded before its type
  // is checked.
  if (!DiscardRecord(m, &r)) return;
  if (r.type != kRunBlock)
    throw std::runtime_error(SJ("『ここから』と『ここまで』がうまく対応していません。"));
}

void LocalVariables(TMiroBase& m) {
  std::string token = m.PopRawArg();
  const std::string& refused = SJ("変数『それ』はローカル変数として使えません。");
  // Refused both when それ was inserted as the argument and when the token names それ itself.
  if (m.SoreInserted || UnquoteToken(token) == m.Sore->Name) throw std::runtime_error(refused);
  std::vector<std::string> names;
  // A backquoted literal is evaluated and split at CR or LF; "a\r\nb" yields "a", an empty piece
  // and "b", and the empty piece is dropped. Any other token is used raw, without unquoting.
  if (token.size() >= 2 && token.front() == '`') {
    std::string value = m.EvaluateValue(token);
    size_t i = 0;
    while (i <= value.size()) {
      size_t e = value.find_first_of("\r\n", i);
      if (e == std::string::npos) e = value.size();
      std::string name = Trimmed(std::string_view(value).substr(i, e - i));
      if (!name.empty()) names.push_back(std::move(name));
      i = e + 1;
    }
  } else {
    names.push_back(token);
  }
  for (auto& name : names) {
    // The variable is created for one level below the current run depth.
    auto w = THashNode::MakeVariable(name, false, m.RunDepth() - 1, "");
    try {
      m.Words.AddToCurrentScope(std::move(w));
    } catch (const EReserved& e) {
      m.Raise("\"" + e.name + SJ("\"は予約語なので、登録できません。"));
    }
  }
}

void Include(TMiroBase& m) {
  std::string name = m.GetArgString();
  std::string path = ExtractResource(m, name);  // a member of the program's container first
  // A path from the program's container takes precedence; only an empty result falls back to the
  // file system.
  if (path.empty()) path = ResolveFileName(m, name);
  std::optional<std::string> source = ReadProgramText(path);
  if (!source) m.Raise(SJ("ファイル\"") + path + SJ("\"が、ありません。"));
  // Only included files count toward this limit; texts run by RunText are not stored.
  if (static_cast<int>(m.Texts.size()) >= kMaxTexts)
    throw std::out_of_range(SJ("取り込めるプログラムは") + std::to_string(kMaxTexts) + SJ("個までです。"));
  TextRef text = PrepareProgramText(m, *source);
  // Labels are registered before running, so top-level statements can jump forward within the
  // file. The text stays in Texts, so the positions stored in its labels stay valid.
  ScanLabels(m, text, path);
  m.Texts.push_back(text);
  RunTextAs(m, text, path);
}

void RunText(TMiroBase& m) {
  std::string source = m.GetArgString();
  TextRef text = PrepareProgramText(m, source);
  // Labels in this text are not scanned. The file name built from the current file and line is
  // what messages report.
  RunTextAs(m, text, m.FileName + SJ("の") + std::to_string(m.LineNo) + SJ("行目のみろそか"));
}

// ---- ending and waiting ----

void End(TMiroBase& m) {
  ClearLevel(m);
  m.cursor.Clear();
  // Differs from Idle only by closing the main window.
  m.host.CloseMainWindow();
}

void Idle(TMiroBase& m) {
  ClearLevel(m);
  m.cursor.Clear();
}

int64_t MonotonicMilliseconds() {
  using namespace std::chrono;
  // A steady clock keeps changes to the system time from stretching or cutting short a wait.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Wait(TMiroBase& m) {
  long double seconds = m.GetArgNumber();
  long double ms = seconds * 1000;
  // Waits are limited to under 2^32 ms either way. A zero or negative wait still processes events
  // once.
  if (!(ms > -4294967296.0L && ms < 4294967296.0L))
    throw std::out_of_range(SJ("待ち時間が範囲を超えています。"));
  int64_t end = MonotonicMilliseconds() + static_cast<int64_t>(ms);
  m.host.ProcessEvents();
  while (!m.Stop && !g_stopSignal) {
    int64_t left = end - MonotonicMilliseconds();
    if (left <= 0) break;
    // Sleeps in slices of at most 10 ms with events handled between them, so Stop or the stop
    // signal ends the wait within about one slice. A 0.025 s wait sleeps about 10, 10 and 5 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, 10)));
    m.host.ProcessEvents();
  }
}

// Each entry gives a command name, its argument particles, a number, the handler and optional help
// text; one handler can serve several names.
constexpr CommandDef kCommands[] = {
    {"おわり", "", 2, End, "Ends the program (the end handler runs first)."},
    {"終わり", "", 2, End},
    {"おわる", "", 2, End},
    {"飛ぶ", "?へ", 5, Jump, "Jumps to the label へ."},
    {"呼ぶ", "?を", 6, Call,
     "Calls the label を as a subroutine; 戻る returns to the statement after the call."},
    {"戻る", "", 3, Return, "Returns from the innermost subroutine, function or event."},
    {"待機", "", 13, Idle, "Stops running statements and waits for events."},
    {"ここから", "", 516, BlockStart,
     "Opens a local block (ended by ここまで) whose local variables vanish at its end."},
    {"ここまで", "", 517, BlockEnd, "Closes the local block opened by ここから."},
    {"みろそかする", "?を", 74, RunText, "Runs the を text as a program."},
    {"取り込む", "?を", 55, Include,
     "Loads the program file を, registers its labels and runs its top-level statements."},
    {"ローカル変数", "?を", 518, LocalVariables,
     "Declares the を name (or the names of a literal, one per line) as variables of the innermost local scope."},
    {"関数定義", "?を,?で", 399, DefineFunction,
     "Gives the label を the argument particles で, so it can be called as a command with arguments."},
    {"引数取得", "?に", 400, GetArguments,
     "Puts every argument of the current call, one per line, into the variable に (それ when omitted)."},
    {"引数得る", "?に,?番目の", 519, GetArgument,
     "Puts argument number 番目の (from 1) of the current call into the variable に (それ when omitted)."},
    {"待つ", "?秒", 21, Wait,
     "Pauses the program for 秒 seconds while events and windows go on working."},
};

}  // namespace

const CommandFamily kLabelFamily{"labels", kCommands, {}};

}  // namespace miro
