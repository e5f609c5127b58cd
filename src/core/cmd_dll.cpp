// Commands made from functions of external libraries: "DLL宣言" and
// "文字型DLL宣言" pass every argument as a pointer to its text, "DLLを利用"
// converts each to a declared machine type. The word of such a command keeps
// its argspec in Args, its types in Value ("" number result, "P" text
// result, "=" + result code + argument codes) and the function in Data.
#include <cmath>

#include "core/dll.h"
#include "core/families.h"
#include "core/lexer.h"
#include "core/number.h"
#include "core/prepare.h"
#include "core/sjis.h"

namespace miro {
namespace {

// CallSimple raises a definition error when a call brings more arguments than this.
constexpr size_t kMaxSimpleArguments = 5;

// What a declared word's Data holds: the opened library and the address looked up in it. Call
// casts Data back to this type.
struct DllFunction {
  LibraryRef library;
  void* address;
};

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

[[noreturn]] void DefinitionError(TMiroBase& m, const THashNode& f) {
  m.Raise(SJ("DLLからインポートした命令") + Quoted(f.Name) + SJ("の定義が間違っています。"));
}

[[noreturn]] void RangeError() { throw std::range_error(SJ("範囲チェックエラー")); }

// ---- arguments ----

// One argument as the function sees it: a variable's own value, which the
// function may overwrite in place, or a text of this call.
struct ArgumentText {
  // Set only for a writable variable. Value and Pointer then use the variable's own text instead
  // of text.
  WordRef variable;
  std::string text;

  const std::string& Value() const { return variable ? variable->GetValue() : text; }
  // An empty text points at a read-only zero byte: writing into it fails the
  // call instead of corrupting memory.
  const char* Pointer() {
    static const char kEmpty[1] = "";
    if (Value().empty()) return kEmpty;
    return variable ? variable->MutableValue().data() : text.data();
  }
};

bool StartsWithQuote(const std::string& token) {
  return !token.empty() && (token[0] == '"' || token[0] == '`');
}

bool HasConcatenation(const std::string& token) {
  const char* end = token.data() + token.size();
  for (const char* p = token.data(); p < end; p += CharLen(p, end))
    if (*p == '&') return true;
  return false;
}

// Each token is resolved in one of three ways. A writable variable is passed by reference. Any
// other known word, a quoted token, a token with & at a character start, or one whose first word
// is known is evaluated. Anything else is passed as the literal token text.
ArgumentText ResolveArgument(TMiroBase& m, const std::string& token) {
  if (WordRef w = m.Words.LookupRef(token)) {
    if (w->Kind == kVariable && !w->Protected) {
      if (w->Table) w->SetValue(std::string(w->GetValue()));  // the text, not a table view
      return {std::move(w), {}};
    }
    return {nullptr, m.EvaluateValue(token)};
  }
  const char* p = token.data();
  std::string_view first = ReadWord(p, token.data() + token.size());
  bool evaluate = StartsWithQuote(token) || HasConcatenation(token) ||
                  (!first.empty() && m.Lookup(first, false));  // an element or chain
  return {nullptr, evaluate ? m.EvaluateValue(token) : token};
}

size_t CountParameters(std::string_view args) {
  return static_cast<size_t>(std::count(args.begin(), args.end(), '?'));
}

// The n arguments on the value stack, first argument first. Every token is
// resolved before any pointer is taken, so evaluating one cannot move
// another's text.
std::vector<ArgumentText> TakeArguments(TMiroBase& m, size_t n) {
  std::vector<std::string> tokens(n);
  // The last argument is on top of the stack, so filling from the back puts the first argument at
  // index 0. For example, n = 3 fills slots 2, 1, 0.
  for (size_t k = n; k-- > 0;) tokens[k] = m.Values.Pop();
  std::vector<ArgumentText> args;
  for (const std::string& t : tokens) args.push_back(ResolveArgument(m, t));
  return args;
}

// ---- calls ----

int64_t Truncated(const std::string& text, int64_t low, int64_t high) {
  // The value is truncated toward zero before the range test, so "-0.9" gives 0 and passes for
  // 'w'. NaN fails both comparisons and raises the range error.
  long double v = std::trunc(StrToValue(text));
  if (!(v >= low && v <= high)) RangeError();
  return static_cast<int64_t>(v);
}

ForeignArg TypedArgument(char code, ArgumentText& a) {
  ForeignArg f{};
  f.code = code;
  switch (code) {
    case 'w': f.word = static_cast<uint16_t>(Truncated(a.Value(), 0, 65535)); break;
    case 'd': f.dword = static_cast<uint32_t>(Truncated(a.Value(), 0, 4294967295LL)); break;
    case 'i': f.int32 = static_cast<int32_t>(Truncated(a.Value(), INT32_MIN, INT32_MAX)); break;
    // bool is passed as -1 for any nonzero value and as 0 otherwise.
    case 'b': f.int32 = StrToValue(a.Value()) != 0 ? -1 : 0; break;
    // 'p' and any other code pass the text pointer.
    default: f.text = a.Pointer(); break;
  }
  return f;
}

std::string Call(TMiroBase& m, const THashNode& f, char result, const std::vector<ForeignArg>& args) {
  const auto* function = static_cast<const DllFunction*>(f.Data.get());
  ForeignResult r = CallForeign(function->address, result, args);
  if (r.crashed)
    m.Raise(SJ("外部DLLからの関数") + Quoted(f.Name) + SJ("の呼び出しに失敗しました。"));
  // The result type is text for a 'p' result and a number for every other code, including 'v',
  // whose result text is empty.
  m.curType = result == 'p' ? "s" : "e";
  if (result == 'p') return std::move(r.text);
  if (result == 'v') return {};
  return std::to_string(r.number);
}

std::string CallSimple(TMiroBase& m, const THashNode& f, std::vector<ArgumentText>& args) {
  if (args.size() > kMaxSimpleArguments) DefinitionError(m, f);
  std::vector<ForeignArg> block;
  for (ArgumentText& a : args) {
    ForeignArg p{};
    p.code = 'p';
    p.text = a.Pointer();
    block.push_back(p);
  }
  // Every argument goes as a text pointer. The result is read as text only when the word's Value
  // is "P"; otherwise it is read as an integer.
  return Call(m, f, f.GetValue() == "P" ? 'p' : 'i', block);
}

bool IsTypeCode(char c) { return std::string_view("vpwdbi").find(c) != std::string_view::npos; }

std::string CallTyped(TMiroBase& m, const THashNode& f, std::vector<ArgumentText>& args) {
  // Value is "=", then the result code, then the argument codes. For example, "=ipi" gives result
  // 'i' and arguments 'p' and 'i'.
  std::string_view codes = std::string_view(f.GetValue()).substr(1);
  char result = codes.empty() ? '\0' : codes[0];
  std::vector<ForeignArg> block;
  size_t next = 0;
  // 'v' and unknown argument codes take no argument. A missing argument is passed as an empty
  // text, so a short call still fills every typed slot.
  for (char code : codes.substr(codes.empty() ? 0 : 1)) {
    if (code == 'v' || !IsTypeCode(code)) continue;
    ArgumentText empty;
    block.push_back(TypedArgument(code, next < args.size() ? args[next] : empty));
    ++next;
  }
  // A '?' result from an unknown return type ends here. The arguments have already been converted,
  // and that conversion may have raised a range error, but the function is not called and the
  // result is an empty number.
  if (!IsTypeCode(result)) {
    m.curType = "e";
    return {};
  }
  return Call(m, f, result, block);
}

// Installed as m.dllCall. It binds the call's arguments, then dispatches on the word's Value: ""
// or "P" for the simple declarations, "=" for typed ones, and anything else is a definition error.
std::string CallDllFunction(TMiroBase& m, THashNode* f) {
  m.BindArguments(f);
  std::vector<ArgumentText> args = TakeArguments(m, CountParameters(f->Args));
  // This check comes after the arguments are taken, so the value stack is popped even when the
  // call then fails.
  if (!f->Data) DefinitionError(m, *f);
  const std::string& value = f->GetValue();
  if (value.empty() || value == "P") return CallSimple(m, *f, args);
  if (value[0] == '=') return CallTyped(m, *f, args);
  DefinitionError(m, *f);
}

// ---- declarations ----

std::string Prepared(const std::string& text) {
  // A preparation failure is turned into a runtime_error that carries its message.
  try {
    return PrepareText(text);
  } catch (const PrepareError& e) {
    throw std::runtime_error(e.message);
  }
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

// The text before the first "(" and the text after it without a final ")".
std::pair<std::string, std::string> SplitAtParen(const std::string& text) {
  // For example, "f(a,b)" gives "f" and "a,b", and "f(a)(b)" gives "f" and "a)(b".
  size_t open = text.find('(');
  if (open == std::string::npos) return {Trimmed(text), {}};
  std::string inner = text.substr(open + 1);
  if (!inner.empty() && inner.back() == ')') inner.pop_back();
  return {Trimmed(text.substr(0, open)), inner};
}

char TypeCode(const std::string& typeName) {
  std::string t;
  // Only ASCII capitals are lowered, so "Char*" and "DWORD" match. ArgumentCodes strips spaces
  // before calling, but the result type does not pass through that step.
  for (char c : typeName) t += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (t == "void") return 'v';
  if (t == "char*") return 'p';
  if (t == "word") return 'w';
  if (t == "dword") return 'd';
  if (t == "bool") return 'b';
  if (t == "int") return 'i';
  return '\0';
}

std::string WithoutSpaces(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

// The argument codes of "(type, type, ...)": an empty piece ends the list;
// a type without a code is left out.
std::string ArgumentCodes(const std::string& inner) {
  std::string codes;
  size_t start = 0;
  // For example, "int, char *, foo" gives "ip", because the unknown foo adds nothing. "int,,int"
  // stops at the empty piece and gives "i"; "()" gives "".
  while (start <= inner.size()) {
    size_t comma = inner.find(',', start);
    std::string piece = WithoutSpaces(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (piece.empty()) break;
    if (char c = TypeCode(piece)) codes += c;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return codes;
}

void AddFunction(TMiroBase& m, const std::string& library, const std::string& function,
                 const std::string& name, const std::string& args, const std::string& value) {
  // Both lookups raise before anything is stored, so a failed declaration adds no library and no
  // word.
  LibraryRef lib = OpenLibrary(library, m.ProgramFolder, m.RuntimeFolder);
  if (!lib) m.Raise(SJ("DLL") + Quoted(library) + SJ("が見つかりません。"));
  void* address = FindFunction(lib, function);
  if (!address)
    m.Raise(SJ("DLL") + Quoted(library) + SJ("の関数") + Quoted(function) + SJ("が見つかりません。"));
  // The library is appended first so that size - 1 below is its index in m.Dlls.
  m.Dlls.push_back(lib);
  auto word = std::make_shared<THashNode>(name, args, value, Quoted(library) + function,
                                          static_cast<int32_t>(m.Dlls.size() - 1), kDllFunction,
                                          false);
  word->Data = std::make_shared<DllFunction>(DllFunction{std::move(lib), address});
  m.AddWord(m.Words.global, std::move(word));
  // Every declaration installs the same dispatcher, so calls to any declared function go through
  // CallDllFunction.
  m.dllCall = CallDllFunction;
}

void DeclareSimple(TMiroBase& m, const char* value) {
  std::string name = Trimmed(Prepared(m.GetArgString()));
  std::string text = Prepared(m.GetArgString());
  std::string library = m.GetArgString();
  auto [function, args] = SplitAtParen(text);
  AddFunction(m, library, function, name, args, value);
}

void DeclareNumberFunction(TMiroBase& m) { DeclareSimple(m, ""); }
void DeclareTextFunction(TMiroBase& m) { DeclareSimple(m, "P"); }

// "DLLを利用": a C-like declaration, "int name(int, char*)".
void DeclareTypedFunction(TMiroBase& m) {
  std::string name = Trimmed(Prepared(m.GetArgString()));
  std::string args = Prepared(m.GetArgString());
  std::string declaration = Prepared(m.GetArgString());
  std::string library = m.GetArgString();
  auto [head, inner] = SplitAtParen(declaration);
  // Without "(" there are no argument codes, so the count check below then requires args to have
  // no "?".
  std::string codes = declaration.find('(') == std::string::npos ? "" : ArgumentCodes(inner);
  char result = 'v';
  std::string function = head;
  size_t space = head.find(' ');
  if (space != std::string::npos) {
    std::string type = head.substr(0, space);
    function = Trimmed(head.substr(space + 1));
    // For example, "char *getname" gives type "char*" and function "getname".
    while (!function.empty() && function[0] == '*') {  // "char *name"
      type += '*';
      function = Trimmed(function.substr(1));
    }
    result = TypeCode(type);
    if (!result) result = '?';  // keeps its place: such a function is never called
  }
  // Only non-void argument codes count. "int f(void)" gives codes "v" and so needs zero "?" in
  // args.
  size_t typed = static_cast<size_t>(std::count_if(codes.begin(), codes.end(), [](char c) { return c != 'v'; }));
  if (typed != CountParameters(args))
    m.Raise(Quoted(SJ("DLLを利用")) + SJ("命令の引数に誤りがあります。"));
  // For example, "int add(int, char*)" stores Value "=iip".
  AddFunction(m, library, function, name, args, "=" + std::string(1, result) + codes);
}

constexpr CommandDef kCommands[] = {
    {"DLL宣言", "?の,?を,?で", 49, DeclareNumberFunction,
     "Declares function を of the library の as the new command で, returning a 32-bit integer."},
    {"文字型DLL宣言", "?の,?を,?で", 380, DeclareTextFunction,
     "Declares function を of the library の as the new command で, returning the text at the address it returns."},
    {"DLLを利用", "?の,?を,?の,?として", 390, DeclareTypedFunction,
     "Declares the C-like prototype を of library の as the command として with the argument particles of the second の."},
};

}  // namespace

const CommandFamily kDllFamily{"dll", kCommands, {}};

}  // namespace miro
