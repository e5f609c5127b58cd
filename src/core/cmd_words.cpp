// Word-table commands: retyping, copying, renaming and listing words, and the
// end handler.
#include "core/families.h"
#include "core/lexer.h"
#include "core/number.h"
#include "core/prepare.h"
#include "core/sjis.h"

namespace miro {
namespace {


std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

[[noreturn]] void ArgumentError(TMiroBase& m, const std::string& command) {
  m.Raise(Quoted(command) + SJ("命令の引数に誤りがあります。"));
}

// The word a "を" argument names, created with the given value when absent.
THashNode* WordToRetype(TMiroBase& m, const char* initial) {
  std::string name = UnquoteToken(m.PopRawArg());
  THashNode* w = m.Lookup(name, false);
  // A missing name becomes a global variable at the current run depth, holding initial.
  if (!w) return m.NewGlobalVariable(name, m.RunDepth(), initial);
  // A protected word is never retyped; the error is raised before any change.
  if (w->Protected) m.Raise(SJ("部品\"") + name + SJ("\"は、既に存在するので、作成できません。"));
  return w;
}

void TreatAsNumber(TMiroBase& m) {
  THashNode* w = WordToRetype(m, "0");
  w->Kind = kVariable;
  w->TypeTag = "e";
  // An existing empty value becomes "0". A nonempty text is kept as it stands, even if it is not a
  // number.
  if (w->GetValue().empty()) w->SetValue("0");
}

void TreatAsText(TMiroBase& m) {
  THashNode* w = WordToRetype(m, "");
  // A dictionary is first flattened to text, so its entries survive as the variable's value. A
  // dictionary without Dict becomes empty.
  if (w->Kind == kDictionary) {
    std::string text = w->Dict ? w->Dict->ToText() : std::string();
    w->Dict.reset();
    w->SetValue(std::move(text));
  }
  w->Kind = kVariable;
  w->TypeTag = "s";
}

void CopyWord(TMiroBase& m) {
  // Arguments come off the stack last first, so the へ target is popped before the から source.
  std::string to = UnquoteToken(m.PopRawArg());
  std::string from = UnquoteToken(m.PopRawArg());
  THashNode* source = m.Lookup(from, false);
  if (!source) m.Raise(SJ("部品\"") + from + SJ("\"は、作成されていません。"));
  THashNode* target = m.Lookup(to, false);
  if (!target) target = m.NewGlobalVariable(to, m.RunDepth());
  // Copying a word onto itself is skipped.
  if (target != source) target->CopyFrom(*source);
}

void RenameCommand(TMiroBase& m) {
  std::string literal = m.PopRawArg();
  std::string commandName = UnquoteToken(m.PopRawArg());
  THashNode* command = m.Lookup(commandName, true);
  if (!command) m.Raise(SJ("部品\"") + commandName + SJ("\"が特定できません。"));
  // The new form must be a backquoted literal. The error names the running command when one is
  // recorded.
  if (literal.size() < 2 || literal.front() != '`' || literal.back() != '`')
    ArgumentError(m, m.lastCommand ? m.lastCommand->Name : command->Name);
  std::string text = TConvToHalf::Get().All(m.EvaluateValue(literal));
  while (!text.empty() && text.back() == ';') text.pop_back();
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    if (c == ' ' || c == ',') {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  size_t params = std::count(command->Args.begin(), command->Args.end(), '?');
  // For example, a command with Args "?を,?に" and the literal `A B newname` gives the pieces A, B,
  // newname. Args becomes "A,B" and the name becomes newname.
  if (pieces.size() != params + 1) ArgumentError(m, command->Name);
  std::string args;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) args += (i ? "," : "") + pieces[i];
  // The renamed word is a new node, so anything still holding the old node sees the old name and
  // particles.
  auto copy = std::make_shared<THashNode>(*command);
  copy->Name = pieces.back();
  copy->Args = args;
  std::string oldName = command->Name;
  m.Words.global.Remove(oldName, false);
  m.AddWord(m.Words.global, std::move(copy));
}

void ListVariables(TMiroBase& m) {
  long double levelValue = m.GetArgNumber();
  // When SoreInserted is set, the given number is ignored and level 0 is used.
  int level = m.SoreInserted ? 0 : static_cast<int>(levelValue);
  std::string out;
  for (THashNode* w : m.Words.global.Enumerate()) {
    // Only variables and dictionaries that are not Protected and whose Id is at least the level
    // are listed.
    if ((w->Kind != kVariable && w->Kind != kDictionary) || w->Protected || w->Id < level) continue;
    out += w->Name;
    out += "\r\n";
  }
  m.SetResult(std::move(out), "s");
}

void SelectWord(TMiroBase& m) {
  std::string token = m.PopRawArg();
  THashNode* w = m.Lookup(UnquoteToken(token), false);
  std::string value;
  if (!w) {
    // A name not found as written is evaluated, and its value is then tried as a name.
    value = m.EvaluateValue(token);
    w = m.Lookup(value, false);
  }
  if (!w) m.Raise(SJ("部品\"") + value + SJ("\"は、作成されていません。"));
  if (w != m.So.get()) m.So->CopyFrom(*w);
}

void SetEndHandler(TMiroBase& m) {
  std::string token = m.PopRawArg();
  std::string name = UnquoteToken(token);
  THashNode* label = m.Lookup(name, false);
  if (label && label->Kind == kLabel) {
    // A label in the global table is shared. A label found only elsewhere is kept as a copy of its
    // node.
    m.EndHandler = m.Words.global.FindRef(name);
    if (!m.EndHandler) m.EndHandler = std::make_shared<THashNode>(*label);
    m.CannotQuit->SetValue("1");
    return;
  }
  // A name that is not a label but evaluates to empty clears the handler; any other value is an
  // error.
  if (m.EvaluateValue(token).empty()) {
    m.EndHandler.reset();
    m.CannotQuit->SetValue("0");
    return;
  }
  m.Raise(SJ("未定義のラベル\"") + name + SJ("\"に、ジャンプしようとしました。"));
}

constexpr CommandDef kCommands[] = {
    {"数値として扱う", "?を", 194, TreatAsNumber,
     "Makes the を variable a number (created as 0 if missing; empty becomes 0)."},
    {"文字列として扱う", "?を", 195, TreatAsText,
     "Makes the を variable (or dictionary) a text variable, created empty if missing."},
    {"単語コピー", "?から,?へ", 294, CopyWord,
     "Copies the から word (value, type, table and all) into the へ word, creating it if needed."},
    {"名義変更", "?を,?に", 51, RenameCommand,
     "Renames the command を to the last word of the literal に, whose other words become its new particles."},
    {"変数名列挙", "?以上の", 393, ListVariables,
     "Returns the names of the writable variables at scope level 以上の or deeper, one per line (-1 adds system variables)."},
    {"その単語に特定", "?を", 141, SelectWord,
     "Makes そ stand for the word named by the を value (the last used part for part commands)."},
    {"終了処理設定", "?に", 161, SetEndHandler,
     "Sets the label に to run when the program is about to end (empty clears it); sets 終了不可能."},
};

}  // namespace

const CommandFamily kWordsFamily{"words", kCommands, {}};

}  // namespace miro
