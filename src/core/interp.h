// TMiroBase: the interpreter state and the statement executor.
#pragma once
#include <algorithm>
#include <array>
#include <deque>
#include <csignal>
#include <functional>
#include <optional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "core/runcontrol.h"
#include "core/words.h"

namespace miro {

class TMiroBase;
// Set by SIGINT and SIGTERM: the run stops at the next statement.
extern volatile std::sig_atomic_t g_stopSignal;

// Deep recursion of the program (nested calls, nested expressions) ends in
// an interpreter error while the native stack still has room.
void SetStackLimit(const void* base, size_t usable);
bool StackNearlyFull();
using Handler = void (*)(TMiroBase&);

// The interpreter's own error: its message is already decorated with the
// program file and line, and it was appended to the error log when made.
class EMiro : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One command name of a family's registration table. Names, argspecs and
// variable values in the tables are UTF-8; the registry converts them once.
// The summary is one line of English for the command reference.
struct CommandDef {
  const char* name;
  const char* args;
  int id;
  Handler handler;
  const char* summary = nullptr;
};

struct VariableDef {
  int number;
  const char* name;
  const char* value;
  const char* tag;
  bool readOnly;
  // A default read from the system at registration; returns CP932.
  std::string (*compute)(TMiroBase&) = nullptr;
  const char* summary = nullptr;  // one line of English for the reference
};

struct CommandFamily {
  const char* name;
  std::span<const CommandDef> commands;
  std::span<const VariableDef> variables;
};

inline constexpr int kMaxHandlerId = 600;
inline constexpr int kMaxValueStack = 5000;
inline constexpr int kMaxRunRecords = 65535;
inline constexpr int kMaxTexts = 50;
inline constexpr int kMaxNesting = 20000;   // nested runs and expression depth
inline constexpr int kMaxExpressionDepth = 1000;  // within one run
inline constexpr int kMaxBodyNesting = 10000;     // bodies and blocks inside each other
inline constexpr int kMaxTextNesting = 1000;      // program texts run from program texts

// An event waiting for a safe point: the label to run and how.
struct PendingEvent {
  TextPos label;
  std::string fileName;
  bool scopeWhenIdle = true;  // part events run in a scope of their own even when idle
  std::function<void(TMiroBase&)> before;  // sets イベントオブジェクト and the like
  // False when what raised the event is gone by the time it would run.
  std::function<bool()> alive;
};

// The execution cursor: a position in a shared program text.
struct Cursor {
  TextRef text;
  const char* p = nullptr;
  const char* end = nullptr;

  bool IsNil() const { return p == nullptr; }
  bool AtEnd() const { return p >= end; }
  void Set(const TextRef& t, size_t offset, size_t stop = SIZE_MAX) {
    text = t;
    p = t->data() + offset;
    end = t->data() + std::min(stop, t->size());
  }
  void Clear() { text.reset(); p = end = nullptr; }
  TextPos Pos() const {
    if (!p) return {};
    return {text, static_cast<size_t>(p - text->data()), static_cast<size_t>(end - text->data())};
  }
  void Go(const TextPos& pos) { if (pos.text) Set(pos.text, pos.offset, pos.end); else Clear(); }
};

// A cursor over a value or token (not program text): readers stop at end.
struct Scan {
  const char* p;
  const char* end;
  bool AtEnd() const { return p >= end; }
  char Peek(int k = 0) const { return p + k < end ? p[k] : '\0'; }
};

class TMiroBase {
 public:
  TMiroBase(Host& host, std::vector<const CommandFamily*> families);
  ~TMiroBase();
  TMiroBase(const TMiroBase&) = delete;
  TMiroBase& operator=(const TMiroBase&) = delete;

  Host& host;

  // ---- program ----
  std::string FileName;
  std::string Source;
  bool RuntimeMode = false, Packed = false, DefaultFile = false, DebugMode = false;
  bool LineStop = false;
  int SecurityLevel = -1;
  std::vector<TextRef> Texts;
  std::string ProgramFolder, ProgramPath;  // ProgramFolder ends in "/"
  std::string RuntimeFolder;               // folder of the executable, ends in "/"
  std::vector<std::string> Arguments;      // argv, CP932; [0] is the runtime
  int ArgumentIndex = 0;                   // index of the program path in Arguments

  // ---- execution ----
  Cursor cursor;
  int LineNo = 0;  // the current line index
  THashMi Words;
  TStack Values;
  TRunControlStack RunControl;
  TObjList Objects;
  bool Stop = false;
  int exitCode = 0;      // 1 when an error ended the program
  int eventSources = 0;  // live timers, sockets and servers that can raise events
  bool LooseBinding = false;
  bool SoreInserted = false;
  std::string Selector;
  std::string curType;  // type tag of the value produced last
  THashNode* lastCommand = nullptr;
  WordRef EndHandler;
  int nesting = 0;
  int textNesting = 0;  // "みろそかする" and "取り込む" running inside each other
  int expressionDepth = 0;  // nesting of expressions in the current run
  int runLevel = 0;          // active RunProgram loops; 0 when idle
  int conditionResult = -1;  // truth of the condition just evaluated, -1 none pending
  bool ranPrepared = false;  // the step just run was a whole prepared statement
  // Arguments of the current call of a label with parameters.
  std::vector<std::string> callArguments;
  bool hasCallArguments = false;
  std::deque<PendingEvent> pendingEvents;
  // Work handed over by the event loop, run at a safe point (core/actions.h).
  std::deque<std::function<void(TMiroBase&)>> pendingActions;
  bool runningActions = false;
  TextPos timerLabel;        // label of "タイマー設定"
  std::string timerFile;
  bool timerArmed = false;

  // Words the core reads or writes by identity.
  WordRef Sore, So, Soshite, CannotQuit, LoopCount, ErrorMessage, ErrorLine;
  WordRef Moshi;  // the word of "もし"; a statement ends right behind it

  // ---- errors ----
  std::string errorLog;
  int errorMode = 1;  // 1 warn, 0 ignore
  WordRef errorLabel;
  TextPos resumePos;
  int resumeLine = 0;
  bool inErrorHandler = false;  // between a jump to the error label and "エラーから復帰"

  // ---- debugging ----
  // "ログる": per variable name, the calls counted and the values collected;
  // kept for the life of the interpreter.
  struct VariableLogRecord {
    std::string name;
    int64_t count = 0;
    std::string collected;
  };
  std::vector<VariableLogRecord> variableLog;

  // ---- hooks filled by the parts and external-library subsystems ----
  std::string (*partValue)(TMiroBase&, THashNode* part) = nullptr;
  std::string (*partProperty)(TMiroBase&, THashNode* part, const std::string& name) = nullptr;
  void (*setPartValue)(TMiroBase&, THashNode* part, const std::string& value) = nullptr;
  // The value is the right-hand side as written; each property evaluates it.
  void (*setPartProperty)(TMiroBase&, THashNode* part, const std::string& name,
                          const std::string& value) = nullptr;
  std::string (*dllCall)(TMiroBase&, THashNode* function) = nullptr;
  // The external libraries opened by declarations; closed when the
  // interpreter goes.
  std::vector<std::shared_ptr<void>> Dlls;
  // A part's property read as a statement ("母艦の タイトル").
  void (*propertyStatement)(TMiroBase&, const std::string& part, const std::string& property) = nullptr;
  // Runs at every line end while LineStop is set.
  void (*lineStop)(TMiroBase&) = nullptr;
  // Releases what other subsystems hold for this interpreter.
  void (*onDestroy)(TMiroBase&) = nullptr;

  // ---- registry ----
  std::array<Handler, kMaxHandlerId + 1> handlers{};
  std::vector<const CommandFamily*> families;

  // ---- start and run ----
  void StartProgram();
  void RunProgram();
  void ExecuteStep();
  void EndStatement();
  void DispatchStatement(THashNode* command);
  void EndUnknownStatement(const std::string& cmd);
  void CallWord(THashNode* word);
  void CallCommand(THashNode* word);
  void BindArguments(THashNode* word);
  bool CheckRunControl();
  bool NextIteration(TRunControl& r);
  bool Close();  // FormCloseQuery: runs the end handler; true when closing is allowed

  // ---- values ----
  std::string EvaluateValue(std::string_view text);
  std::string EvaluateTerm(Scan& s);
  std::string EvalExpression(std::string_view text, std::string& tag);
  std::string ContinueCalculation(const std::string& value, std::string_view rest);
  std::string ExpandString(std::string_view chain);

  // Calls a command, label or library function with the arguments written
  // in its parentheses, as "name(a, b)"; the result, with curType set.
  std::string CallFunctionForm(THashNode* word, std::string_view argsText);
  // The same call with its arguments already evaluated into value tokens.
  std::string CallWithArguments(THashNode* word, std::vector<std::string> args);
  // Stores an assignment's value (target=value, or target's element).
  void AssignValue(const std::string& target, std::string value, const std::string& type);

  // ---- handler accessors ----
  std::string GetArgString();
  long double GetArgNumber();
  THashNode* GetArgWord(bool create);
  std::string PopRawArg();  // the token as written, particle already removed
  void SetResult(std::string value, std::string_view tag);

  // ---- words ----
  THashNode* Lookup(std::string_view name, bool fold) const { return Words.Lookup(name, fold); }
  THashNode* NewGlobalVariable(std::string_view name, int level, std::string value = {});
  int RunDepth() const { return RunControl.Count(); }
  void AddWord(THash& table, WordRef word);  // raises the reserved-word error

  // ---- errors ----
  std::string Decorate(std::string_view message);
  [[noreturn]] void Raise(std::string_view message);  // decorated EMiro, logged
  EMiro DecoratedError(std::string_view message);    // the same, not thrown
  void Log(std::string_view decorated);
  void HandleError(const std::exception& e);
  // "[注　意] file(N行目): message" into the error log; shown in debug mode.
  void Warn(std::string_view message);
  void SkipFailedStatement();
  std::string CurrentFileShortName() const;

  // ---- nested runs and calls ----
  // Runs a piece of program to completion in a level of its own: start()
  // places the cursor (and may push records); the caller's cursor is restored.
  void RunNested(const std::function<void()>& start);
  void CallLabel(THashNode* label);
  // Cursor moves that keep the current line index right.
  void EnterBody(const TRunControl& r);  // the start of the body copy
  void GoCont(const TRunControl& r);     // behind the construct
  void GoReturn(const TRunControl& r);   // back to a call's return position
  void GoLabel(const TextPos& label);
  // Pushes a body or block record, refusing one nested too deep.
  void PushBodyRecord(TRunControl record);
  void ReturnFrom(TRunControl& record);
  // A returning event record sets up the state of the event below it.
  void ResumeBelow(TRunControl& record);

 private:
  void ExecuteOneStep();
  void RaiseBadDelimiter(char c);
  void QuestionMark();
  std::string ReadIndex();
  bool IsPropertyWord(std::string_view cmd) const;
  void StoreValue(THashNode* w, std::string value, const std::string& type);
  bool AssignElement(const std::string& target, const std::string& value);
  void ReadLineMarker();
  void AfterToken(std::string token, bool isWord);
  void ReadElementReference();
  void ReadNumberToken();
  void ReadParenToken();
  void ReadLiteralToken();
  void Assign(std::string target);
  void AssignProperty(std::string target);
  std::string ReadStatementRest();
  std::string ReadConcatChain(std::string token);
  THashNode* PossessiveOwner() const;
  bool TokenNamesCallable(std::string_view token, THashNode*& word) const;
  std::string Possessive(THashNode* x, std::string_view key);
  std::string ElementOf(THashNode* w, Scan& s);

  bool stepAgain_ = false;
  std::vector<std::string> bindKept_;
};

// Guards one level of nesting of the evaluator or of nested runs.
// Within one run, expressions nest at most kMaxExpressionDepth deep (each
// level reads the rest of its text again); across nested runs the total is
// bounded by kMaxNesting and by the native stack.
class ExpressionNesting {
 public:
  explicit ExpressionNesting(TMiroBase& m);
  ~ExpressionNesting() {
    --m_.nesting;
    --m_.expressionDepth;
  }
  ExpressionNesting(const ExpressionNesting&) = delete;
  ExpressionNesting& operator=(const ExpressionNesting&) = delete;

 private:
  TMiroBase& m_;
};

// Helpers for handlers written in other files.
std::string Backquote(std::string_view value);  // `value` with inner backquotes doubled
// The text of a backquoted literal (quotes included): doubled backquotes made single.
std::string UnquoteBackquoted(std::string_view literal);
// A token that is wholly one backquoted literal gives its text; any other
// token is returned as written.
std::string UnquoteToken(const std::string& token);
// The value of key in lines of the form key=value; "" when absent.
std::string KeyValueOf(std::string_view lines, std::string_view key);
// Lines of the form key=value with key set to value (replaced or appended).
std::string SetKeyValue(std::string_view lines, std::string_view key, std::string_view value);

}  // namespace miro
