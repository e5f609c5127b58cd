// The statement executor: one token per step, the statement end, binding and
// dispatch, assignments.
#include "core/control.h"
#include "core/interp.h"
#include "core/lexer.h"
#include "core/number.h"
#include "core/prepared.h"
#include "core/sjis.h"

namespace miro {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A token's particle fits a parameter's particle.
bool ParticleMatches(std::string_view token, std::string_view particle) {
  // A direct suffix match always fits. Beyond that, only a two-byte particle (one Shift-JIS
  // character) may fit a token whose last character is a related particle.
  if (EndsWith(token, particle)) return true;
  if (particle.size() != 2 || token.size() < 2) return false;
  std::string_view last = token.substr(token.size() - 2);
  const std::string &wo = SJ("を"), &to = SJ("と"), &no = SJ("の"), &he = SJ("へ"), &ni = SJ("に");
  // The pairs are not symmetric. A token ending in を fits a parameter wanting と or の, while one
  // ending in と or の fits only を. へ and に fit each other. So 'ファイルを' binds to '?と' and 'ここへ' binds
  // to '?に'.
  if (last == wo) return particle == to || particle == no;
  if (last == to || last == no) return particle == wo;
  if (last == he) return particle == ni;
  if (last == ni) return particle == he;
  return false;
}

// Turns an argspec into its particle list. For example, '?秒後に,?へ飛ぶ' becomes {'秒後に', 'へ飛ぶ'}: each
// comma-separated piece is trimmed of bytes up to space and loses one leading '?'.
void SplitArgspec(std::string_view argspec, std::vector<std::string>& out) {
  out.clear();
  auto trim = [](std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
  };
  std::string_view all = trim(argspec);
  // A blank spec or '0' gives no parameters. An empty piece between two commas still adds an
  // entry.
  if (all.empty() || all == "0") return;
  size_t i = 0;
  while (true) {
    size_t c = all.find(',', i);
    std::string_view part = trim(all.substr(i, c == std::string_view::npos ? all.npos : c - i));
    if (!part.empty() && part.front() == '?') part.remove_prefix(1);
    out.emplace_back(part);
    if (c == std::string_view::npos) break;
    i = c + 1;
  }
}

// Restores LooseBinding, それ and the caller's pending tokens however a
// function-form call ends.
class FunctionCallScope {
 public:
  // Saves それ's value and type tag and the LooseBinding flag, so the destructor can put back
  // exactly what the caller had.
  explicit FunctionCallScope(TMiroBase& m)
      : m_(m), value_(m.Sore->GetValue()), tag_(m.Sore->TypeTag), loose_(m.LooseBinding) {
    // The swap leaves Values.items empty, and CallWithArguments then fills it with the call's
    // arguments.
    pending_.swap(m.Values.items);
    // Function-form arguments carry no particles, so they are bound by position.
    m.LooseBinding = true;
  }
  ~FunctionCallScope() {
    m_.LooseBinding = loose_;
    m_.Sore->SetValue(std::move(value_));
    m_.Sore->TypeTag = std::move(tag_);
    // Tokens the call did not consume are swapped into pending_ and dropped with the scope.
    // CallWithArguments reads them through Leftover before this runs.
    m_.Values.items.swap(pending_);
  }
  // This is the call's own stack only while the scope lives, so it holds the tokens the callee
  // left unbound.
  std::vector<std::string>& Leftover() { return m_.Values.items; }

 private:
  TMiroBase& m_;
  std::string value_, tag_;
  bool loose_;
  std::vector<std::string> pending_;
};

}  // namespace

// Repeats single steps while a step asks for another, as a 'の' token or a token at the end of the
// text does. The following token is therefore read at once. It stops when the cursor is nil or
// Stop is set.
void TMiroBase::ExecuteStep() {
  do {
    stepAgain_ = false;
    ExecuteOneStep();
  } while (stepAgain_ && !cursor.IsNil() && !Stop);
}

void TMiroBase::ExecuteOneStep() {
  const char*& p = cursor.p;
  SkipSeparators(p, cursor.end);
  // Running off the end of the text ends the statement just as ';' does.
  if (p >= cursor.end) return EndStatement();
  char c = *p;
  switch (c) {
    case '\r':
    case '\n':
      return ReadLineMarker();
    case '"':
    case '`':
      return ReadLiteralToken();
    case '#':
      return ReadElementReference();
    case '(':
      return ReadParenToken();
    // '*' starts a comment that runs to the line end. The line marker itself is left for the next
    // step, so the statement still ends there.
    case '*':
      while (p < cursor.end && *p != '\r' && *p != '\n') p += CharLen(p, cursor.end);
      return;
    case ';':
      ++p;
      return EndStatement();
    case '?':
      return QuestionMark();
    // A backslash and a number make a token such as '\263'. At the statement end, EndStatement
    // turns it into a temporary command word with that number as its id.
    case '\\': {
      ++p;
      Values.Push("\\" + ReadNumber(p, cursor.end));
      return;
    }
    default:
      break;
  }
  if (c == '$' || c == '+' || c == '-' || IsDigit(c)) return ReadNumberToken();
  // '@@' opens a literal in the same way as the quote characters.
  if (c == '@' && p + 1 < cursor.end && p[1] == '@') return ReadLiteralToken();
  // A prepared statement is tried only when no tokens are pending, that is, at a statement's
  // start. A true result means nothing more is read in this step.
  if (Values.Empty() && RunPreparedStatement(*this)) return;
  std::string_view w = ReadWord(p, cursor.end);
  // An empty word means the character is a delimiter that cannot start a token.
  if (w.empty()) return RaiseBadDelimiter(*p);
  // The word named by Soshite ends the statement as ';' would, without becoming a token itself.
  if (w == Soshite->Name) return EndStatement();
  AfterToken(std::string(w), true);
}

void TMiroBase::RaiseBadDelimiter(char c) {
  std::string q = Quoted(std::string(1, c));
  std::string msg = q + SJ("は、文法が正しくないため、実行できません。");
  // '&' and operator characters get an extra hint after the basic message.
  if (c == '&') msg += q + SJ("は、文字列との連結に使います。");
  else if (IsOperatorChar(c)) msg += q + SJ("は、計算式で使います。");
  // The cursor is moved past the bad character before the error is raised.
  ++cursor.p;
  Raise(msg);
}

void TMiroBase::QuestionMark() {
  const char*& p = cursor.p;
  ++p;
  SkipSeparators(p, cursor.end);
  // '?' followed by a literal shows the expanded string in a message box and does nothing more.
  // Otherwise '?' needs pending tokens, which QuestionForm handles.
  if (p < cursor.end && (*p == '"' || *p == '`' || (*p == '@' && p + 1 < cursor.end && p[1] == '@'))) {
    std::string v = ExpandString(ReadLiteral(p, cursor.end));
    host.MessageBox(v, "");
    return;
  }
  if (Values.Empty()) Raise(SJ("\"?\"は、文法が正しくないため、実行できません。"));
  miro::QuestionForm(*this);
}

// A line end: the statement ends (unless the line ends in ","), and then the
// marker gives the new line index. The statement ends first, so that its
// errors name the line it stands on.
void TMiroBase::ReadLineMarker() {
  const char* at = cursor.p;
  const std::string* text = cursor.text.get();
  // A ',' just before the line end continues the statement on the next line, so the statement is
  // not ended here.
  bool continued = at > text->data() && at[-1] == ',';
  if (LineStop && lineStop) {
    lineStop(*this);
    if (Stop || cursor.IsNil()) return;  // stopped in the debug dialog
  }
  if (!continued) {
    EndStatement();
    // If ending the statement moved the cursor or switched to another text (for example through a
    // jump), the marker at 'at' is no longer where reading goes on, so it is left unread.
    if (cursor.p != at || cursor.text.get() != text) return;
  }
  LineNo = miro::ReadLineMarker(cursor.p, cursor.end);
}

void TMiroBase::ReadLiteralToken() {
  std::string_view lit = ReadLiteral(cursor.p, cursor.end);
  // The expanded literal is wrapped by Backquote, and any word right after it, such as a particle
  // 'を', is glued on to form one token.
  std::string token = Backquote(ExpandString(lit));
  token += ReadWord(cursor.p, cursor.end);
  AfterToken(std::move(token), false);
}

void TMiroBase::ReadNumberToken() {
  const char*& p = cursor.p;
  const char* end = cursor.end;
  std::string t = ReadNumber(p, end);
  // Operators right after a number are evaluated at once, two operands at a time from the left.
  // For '1+2*3' the first pass evaluates '1+2' to 3, and the second evaluates '3*3', giving 9.
  while (p < end && IsOperatorChar(*p)) {
    std::string expr = t;
    while (p < end && IsOperatorChar(*p)) expr += *p++;
    expr += ReadNumber(p, end);
    std::string tag;
    t = EvalExpression(expr, tag);
  }
  // A trailing word is glued on unless the number is followed by a line end, ',', ';' or the byte
  // 0xA4.
  bool stops = p >= end || *p == '\r' || *p == '\n' || *p == ',' || *p == ';' ||
               static_cast<unsigned char>(*p) == 0xA4;
  if (!stops) t += ReadWord(p, end);
  AfterToken(std::move(t), false);
}

void TMiroBase::ReadParenToken() {
  const char*& p = cursor.p;
  const char* group = p;
  std::string_view inner = ReadParen(p, cursor.end);
  std::string token;
  bool hasComma = false;
  for (const char* q = inner.data(); q < inner.data() + inner.size(); q += CharLen(q, inner.data() + inner.size()))
    if (*q == ',') hasComma = true;
  // A group containing a comma is kept as raw text, parentheses included.
  if (hasComma) {
    token.assign(group, p);
  } else if (std::string_view(p, cursor.end - p).starts_with(SJ("で,ループ"))) {
    token = Backquote(inner);
  } else {
    std::string v = EvaluateValue(inner);
    // Otherwise the group is evaluated now. A result of type 'e' is used bare and any other result
    // is backquoted.
    token = curType == "e" ? v : Backquote(v);
  }
  token += ReadWord(p, cursor.end);
  AfterToken(std::move(token), false);
}

// Reads one index of an element reference: a parenthesised group or a word
// (a final は, と or を is left in the text as the particle).
std::string TMiroBase::ReadIndex() {
  const char*& p = cursor.p;
  if (p < cursor.end && *p == '(') {
    const char* start = p;
    ReadParen(p, cursor.end);
    return std::string(start, p);
  }
  std::string_view w = ReadWord(p, cursor.end);
  for (const std::string* particle : {&SJ("は"), &SJ("と"), &SJ("を")}) {
    if (EndsWithChar(w, *particle)) {
      w.remove_suffix(particle->size());
      // The particle is handed back by moving the cursor over it again. In 'a#3は', the index is
      // '3' and 'は' is then read back onto the token, making it an assignment target.
      p -= particle->size();
      break;
    }
  }
  return std::string(w);
}

void TMiroBase::ReadElementReference() {
  const char*& p = cursor.p;
  // The name before '#' was read as the previous token, so it is taken back off the stack.
  std::string name = Values.Pop();
  if (!Lookup(name, false)) {
    // An unknown name becomes a global variable created with depth -1, which keeps the cursor
    // position in its Label.
    THashNode* v = NewGlobalVariable(name, -1);
    v->Label = cursor.Pos();
  }
  ++p;  // "#"
  std::string token = name + "#" + ReadIndex();
  SkipBlanks(p, cursor.end);
  if (p < cursor.end && *p == '#') {
    ++p;
    // The first index stays raw text, while a second index is evaluated at once.
    token += "#" + EvaluateValue(ReadIndex());
  }
  if (p < cursor.end && !IsWordDelimiter(static_cast<unsigned char>(*p)))
    token += ReadWord(p, cursor.end);
  AfterToken(std::move(token), false);
}

bool TMiroBase::TokenNamesCallable(std::string_view token, THashNode*& word) const {
  // word receives the lookup result either way, so it may be set even when the result is false.
  word = Lookup(token, true);
  return word && (word->Kind == kCommand || word->Kind == kLabel || word->Kind == kDllFunction);
}

void TMiroBase::AfterToken(std::string token, bool isWord) {
  const char*& p = cursor.p;
  const char* end = cursor.end;
  SkipSeparators(p, end);
  // '=' after a token makes that token the target of an assignment.
  if (p < end && *p == '=') {
    ++p;
    return Assign(std::move(token));
  }
  // A single '&' starts a concatenation chain, whereas '&&' does not.
  if (p < end && *p == '&' && !(p + 1 < end && p[1] == '&')) {
    Values.Push(ReadConcatChain(std::move(token)));
    return;
  }
  // 'Xの' is pushed and another step is requested, so the following key is read straight away (see
  // PossessiveOwner).
  if (EndsWithChar(token, SJ("の"))) {
    Values.Push(std::move(token));
    stepAgain_ = true;
    return;
  }
  if (EndsWithChar(token, SJ("は"))) {
    // Resizing by 2 strips one Shift-JIS character. A token ending in 'は' is an assignment target,
    // as in 'aは3'.
    token.resize(token.size() - 2);
    return Assign(std::move(token));
  }
  // 'N回' hands the count text 'N' to TimesForm.
  if (EndsWithChar(token, SJ("回"))) {
    token.resize(token.size() - 2);
    return TimesForm(*this, token);
  }
  // 'Xの時' is treated as a case branch only at a statement's start.
  if (Values.Empty() && EndsWithChar(token, SJ("の時"))) {
    token.resize(token.size() - 4);
    return CaseForm(*this, token);
  }
  THashNode* word = nullptr;
  // A callable word ending in 'て' runs at once instead of waiting for the statement end. If '('
  // follows directly, it is called in function form and its value goes through SetResult.
  if (EndsWithChar(token, SJ("て")) && TokenNamesCallable(token, word)) {
    if (p < end && *p == '(') {
      std::string_view args = ReadParen(p, end);
      std::string v = CallFunctionForm(word, args);
      SetResult(std::move(v), curType);
      return;
    }
    return CallWord(word);
  }
  if (isWord) {
    std::string folded = FoldName(token);
    THashNode* w = Words.LookupFolded(token, folded);
    // The if-word Moshi and the loop words, compared in folded form, end the statement at once
    // with themselves as the command.
    if ((w && w == Moshi.get()) || folded == SJ("繰返") || folded == SJ("反復") ||
        folded == SJ("ループ")) {
      Values.Push(std::move(token));
      return EndStatement();
    }
    // For 'f(args)': if nothing else follows on the line, the value becomes the result. Otherwise
    // the value is glued to the next word and handled again; for example, 'f(1)を' re-enters
    // AfterToken as the value plus 'を'.
    if (p < end && *p == '(' && TokenNamesCallable(token, word)) {
      std::string_view args = ReadParen(p, end);
      std::string v = CallFunctionForm(word, args);
      const char* q = p;
      SkipBlanks(q, end);
      if (q >= end || *q == '\r' || *q == '\n' || *q == ';') {
        SetResult(std::move(v), curType);
        return;
      }
      // A string result ('s') is backquoted, and results of other types stay bare.
      std::string t = curType == "s" ? Backquote(v) : v;
      t += ReadWord(p, end);
      return AfterToken(std::move(t), false);
    }
  }
  Values.Push(std::move(token));
  // At the end of the text another step is requested, so that ExecuteOneStep reaches EndStatement.
  if (p >= end) stepAgain_ = true;
}

std::string TMiroBase::ReadConcatChain(std::string token) {
  THashNode* w = Lookup(token, false);
  THashNode* owner = PossessiveOwner();
  std::string out;
  // After 'Xの', the token is a key of X. The 'Xの' token is dropped and the possessive's value
  // starts the chain.
  if (owner) {
    Values.Pop();
    out = Backquote(Possessive(owner, token));
  } else if (w && (w->Kind == kVariable || w->Kind == kDictionary || w->Kind == kPart)) {
    Scan s{token.data(), token.data() + token.size()};
    out = Backquote(EvaluateTerm(s));
  } else {
    out = std::move(token);
  }
  const char*& p = cursor.p;
  const char* end = cursor.end;
  while (true) {
    const char* q = p;
    SkipSeparators(q, end);
    if (!(q < end && *q == '&' && !(q + 1 < end && q[1] == '&'))) break;
    p = q + 1;
    SkipSeparators(p, end);
    // A line end right after '&' is skipped together with its marker, so a chain may span lines.
    if (p < end && (*p == '\r' || *p == '\n')) {
      miro::ReadLineMarker(p, end);
      SkipSeparators(p, end);
    }
    // The pieces are joined into one text with '&' kept between them. For example, 'a & "b"'
    // becomes a's value, '&', then the backquoted b.
    out += '&';
    if (p >= end) break;
    if (*p == '"' || *p == '`' || (*p == '@' && p + 1 < end && p[1] == '@')) {
      out += Backquote(ExpandString(ReadLiteral(p, end)));
      out += ReadWord(p, end);
    } else if (*p == '(') {
      const char* start = p;
      ReadParen(p, end);
      out.append(start, p);
      out += ReadWord(p, end);
    } else {
      out += ReadWord(p, end);
      if (p < end && *p == '(') {  // a function call in the chain
        const char* start = p;
        ReadParen(p, end);
        out.append(start, p);
        out += ReadWord(p, end);
      }
    }
  }
  return out;
}

// The word X when the token on top of the stack is "Xの" and X is a
// dictionary, a part, or a variable whose value names another word: the
// token being read is then the key of a possessive.
THashNode* TMiroBase::PossessiveOwner() const {
  if (Values.Empty()) return nullptr;
  const std::string& top = Values.items.back();
  const std::string& no = SJ("の");
  // 'の' alone, with no X before it, does not count as an owner.
  if (!EndsWithChar(top, no) || top.size() <= no.size()) return nullptr;
  THashNode* x = Lookup(std::string_view(top).substr(0, top.size() - no.size()), false);
  if (!x) return nullptr;
  if (x->Kind == kDictionary || x->Kind == kPart) return x;
  if (x->Kind == kVariable) {
    THashNode* named = Lookup(x->GetValue(), false);
    // A variable counts only when its value names a word that is not itself a variable, such as a
    // variable holding a part's name.
    if (named && named->Kind != kVariable) return x;
  }
  return nullptr;
}

// ---- statement end and dispatch ----

void TMiroBase::EndStatement() {
  // With no tokens pending there is nothing to run.
  if (Values.Empty()) return;
  std::string cmd = Values.Pop();
  THashNode* w = nullptr;
  std::shared_ptr<THashNode> temporary;
  // A token like '\263' builds a temporary command word whose id is the number; temporary keeps it
  // alive until dispatch returns.
  if (cmd.size() > 1 && cmd[0] == '\\') {
    int id = static_cast<int>(StrToValue(std::string_view(cmd).substr(1)));
    temporary = std::make_shared<THashNode>(cmd, "", "", "", id, kCommand, true);
    w = temporary.get();
  } else {
    w = Lookup(cmd, true);
  }
  if (w) return DispatchStatement(w);
  EndUnknownStatement(cmd);
}

// The statement's command word is w: it runs on the pending tokens, which
// it must all take.
void TMiroBase::DispatchStatement(THashNode* w) {
  CallWord(w);
  // Tokens still pending after the call are joined one per line into the too-many-arguments error.
  // The stack is cleared first, so they do not carry into the next statement.
  if (Values.Empty()) return;
  std::string rest;
  for (auto& t : Values.items) rest += t + "\r\n";
  Values.Clear();
  Raise(Quoted(w->Name) + SJ("命令の引数に誤りがあります。引数が多いです。") + Quoted(rest));
}

// No word has the statement's last token as its name: a part's property
// read as a statement, or an unknown command.
void TMiroBase::EndUnknownStatement(const std::string& cmd) {
  // This needs a pending owner token and the propertyStatement hook. The owner's 'の' is stripped,
  // so 'ボタンの' is passed as 'ボタン'.
  if (!Values.Empty() && propertyStatement && IsPropertyWord(cmd)) {
    std::string owner = Values.Pop();
    if (EndsWithChar(owner, SJ("の"))) owner.resize(owner.size() - 2);
    return propertyStatement(*this, owner, cmd);
  }
  std::string joined;
  // The message shows the whole statement: the pending tokens and the command joined by commas,
  // trimmed of bytes up to space at both ends.
  for (auto& t : Values.items) joined += t + ",";
  joined += cmd;
  Values.Clear();
  size_t b = 0, e = joined.size();
  while (b < e && static_cast<unsigned char>(joined[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(joined[e - 1]) <= ' ') --e;
  Raise(Quoted(std::string_view(joined).substr(b, e - b)) +
        SJ("は未定義の命令です。(;o;)<綴りミスか、命令の引数に注意！"));
}

bool TMiroBase::IsPropertyWord(std::string_view cmd) const {
  static const char* const kWords[] = {"イベント", "クリックした時", "ダブルクリックした時",
                                       "マウス押した時", "マウス離した時", "キー押した時",
                                       "キー離した時", "変更した時", "マウス動かした時",
                                       "最大値", "最小値", "タイトル"};
  // The names are converted and folded once, on first use. cmd itself is compared as it stands.
  static const std::vector<std::string> folded = [] {
    std::vector<std::string> v;
    for (const char* w : kWords) v.push_back(FoldName(Utf8ToSjis(w)));
    return v;
  }();
  for (auto& f : folded)
    if (cmd == f) return true;
  return false;
}

void TMiroBase::CallWord(THashNode* word) {
  switch (word->Kind) {
    case kCommand:
      return CallCommand(word);
    case kLabel:
      return CallLabel(word);
    case kVariable:
    case kPart:
      Raise(Quoted(word->Name) +
            SJ("は、文法が正しくないため、実行できません。変数を実行することは出来ません。"));
    case kDllFunction:
      try {
        // A throwing DLL call is reported as a system error naming the word. Without a dllCall
        // hook, nothing runs.
        if (dllCall) SetResult(dllCall(*this, word), curType);
      } catch (const std::exception&) {
        Raise(SJ("特定できないシステムエラーです(ToT)DLLの命令\"") + word->Name +
              SJ("\"実行中にエラー。"));
      }
      return;
    default:
      return;
  }
}

void TMiroBase::CallCommand(THashNode* word) {
  BindArguments(word);
  lastCommand = word;
  // Words named with a leading '\', which are the temporary words of EndStatement, stop after
  // binding and run no handler.
  if (!word->Name.empty() && word->Name[0] == '\\') return;
  // An id outside 0..kMaxHandlerId, or one with no handler, is reported as an unknown command.
  Handler h = word->Id >= 0 && word->Id <= kMaxHandlerId ? handlers[word->Id] : nullptr;
  if (!h) Raise(Quoted(word->Name) + SJ("は未定義の命令です。(;o;)<綴りミスか、命令の引数に注意！"));
  try {
    h(*this);
  } catch (const EMiro& e) {
    Raise(SJ("『") + word->Name + SJ("』命令の実行中にエラー。"));
  } catch (const EReserved& e) {
    Raise(SJ("『") + word->Name + SJ("』命令の実行中にエラー。理由は、") + Quoted(e.name) +
          SJ("は予約語なので、登録できません。"));
  } catch (const std::exception& e) {
    Raise(SJ("『") + word->Name + SJ("』命令の実行中にエラー。理由は、") + e.what());
  }
}

void TMiroBase::BindArguments(THashNode* word) {
  // The parsed particles are cached on the word and rebuilt whenever its Args text differs from
  // the one they came from.
  if (!word->parsedArgs || word->parsedArgs->from != word->Args) {
    auto parsed = std::make_shared<THashNode::ParsedArgs>();
    parsed->from = word->Args;
    SplitArgspec(word->Args, parsed->particles);
    word->parsedArgs = std::move(parsed);
  }
  // Held for the binding: a handler may change the word's Args meanwhile.
  std::shared_ptr<const THashNode::ParsedArgs> parsed = word->parsedArgs;
  const std::vector<std::string>& params = parsed->particles;
  auto& stack = Values.items;
  size_t n = params.size();
  // When exactly one argument is missing, それ is inserted first as the implicit first argument.
  // With params {を, に} and only 'Bに' pending, the stack becomes 'それを', 'Bに'; under loose binding
  // it is a bare それ.
  SoreInserted = n == stack.size() + 1;
  if (SoreInserted) {
    std::string sore = Sore->Name;
    if (!LooseBinding) sore += params[0];
    stack.insert(stack.begin(), std::move(sore));
  }
  if (stack.size() < n)
    Raise(Quoted(word->Name) + SJ("命令の引数に誤りがあります。") + Quoted(word->Args) +
          SJ("の形式で指定してください。引数が少ないです。"));
  std::vector<std::string>& kept = bindKept_;
  kept.assign(n, std::string());
  // Parameters are bound from last to first, each taking the nearest matching token from the top.
  // With 'AをBに' against {を, に}, 'Bに' binds to に first and then 'Aを' to を, each losing its
  // particle.
  for (size_t k = n; k-- > 0;) {
    std::string_view particle = params[k];
    size_t found = stack.size();
    // Loose binding takes the top token by position and cuts the particle only when it matches.
    if (LooseBinding) {
      found = stack.size() - 1;
    } else {
      for (size_t i = stack.size(); i-- > 0;)
        if (ParticleMatches(stack[i], particle)) { found = i; break; }
    }
    if (found == stack.size())
      Raise(Quoted(word->Name) + SJ("命令の引数に誤りがあります。") + Quoted(word->Args) +
            SJ("の形式で指定してください。") + Quoted(particle));
    std::string token = std::move(stack[found]);
    stack.erase(stack.begin() + found);
    if (!LooseBinding || ParticleMatches(token, particle))
      token.resize(token.size() >= particle.size() ? token.size() - particle.size() : 0);
    kept[k] = std::move(token);
  }
  // The bound values return to the stack in parameter order, on top of any tokens that were not
  // taken.
  for (auto& t : kept) stack.push_back(std::move(t));
  // Checked after binding, since the inserted それ can make the stack one longer.
  if (stack.size() > static_cast<size_t>(kMaxValueStack))
    Raise(SJ("スタックが一杯になりました。ラベルなどに再帰呼び出しがないか確認！"));
}

std::string TMiroBase::CallFunctionForm(THashNode* word, std::string_view argsText) {
  std::vector<std::string> args;
  for (std::string_view piece : SplitCallArguments(argsText)) {
    std::string v = EvaluateValue(piece);
    // Each comma-separated piece is evaluated on its own. A value of type 'e' stays bare and any
    // other is backquoted.
    args.push_back(curType == "e" ? v : Backquote(v));
  }
  return CallWithArguments(word, std::move(args));
}

std::string TMiroBase::CallWithArguments(THashNode* word, std::vector<std::string> args) {
  FunctionCallScope scope(*this);
  Values.items = std::move(args);  // the scope left the stack empty: the arguments become it
  switch (word->Kind) {
    case kCommand:
      CallCommand(word);
      break;
    case kLabel:
      RunNested([&] { CallLabel(word); });
      break;
    case kDllFunction:
      if (dllCall) SetResult(dllCall(*this, word), curType);
      break;
    default:
      break;
  }
  // Tokens the callee left unbound mean too many arguments were given.
  if (!scope.Leftover().empty()) {
    std::string rest;
    for (auto& t : scope.Leftover()) rest += t + "\r\n";
    Raise(Quoted(word->Name) + SJ("命令の引数に誤りがあります。引数が多いです。") + Quoted(rest));
  }
  // それ gets its value back as the scope closes: the result is taken, not copied.
  std::string result = std::move(Sore->MutableValue());
  curType = Sore->TypeTag;
  return result;
}

// ---- assignment ----

std::string TMiroBase::ReadStatementRest() {
  // Reads up to ';' or a line end. Literals and parentheses are skipped whole, so any ';' or line
  // end inside them does not stop the read.
  const char*& p = cursor.p;
  const char* end = cursor.end;
  const char* start = p;
  char last = 0;
  while (p < end) {
    char c = *p;
    if (c == ';') break;
    if (c == '\r' || c == '\n') {
      // A line end whose last non-blank character was '&' is passed together with its marker, so
      // 'a = "x" &' continues on the next line.
      if (last != '&') break;
      miro::ReadLineMarker(p, end);
      last = 0;
      continue;
    }
    if (c == '"' || c == '`' || (c == '@' && p + 1 < end && p[1] == '@')) {
      ReadLiteral(p, end);
      last = '"';
      continue;
    }
    if (c == '(') {
      ReadParen(p, end);
      last = ')';
      continue;
    }
    // Blanks do not replace last, so '& ' followed by a line end still continues.
    if (c != ' ' && c != '\t') last = c;
    p += CharLen(p, end);
  }
  return std::string(start, p);
}

void TMiroBase::Assign(std::string target) {
  // Pending tokens mean the form is 'Xの keyは value' or 'Xの key = value', which is handled as a
  // property assignment.
  if (!Values.Empty()) return AssignProperty(std::move(target));
  if (!target.empty() && (target[0] == '"' || target[0] == '`' || target[0] == '@'))
    Raise(Quoted(target + SJ("の代入文")) + SJ("は、文法が正しくないため、実行できません。") +
          SJ("『変数名は、「内容」』のように書いてください。"));
  std::string value = EvaluateValue(ReadStatementRest());
  // The value's type is taken from curType immediately after evaluation.
  std::string type = curType;
  AssignValue(target, std::move(value), type);
}

void TMiroBase::AssignValue(const std::string& target, std::string value, const std::string& type) {
  // Element targets such as 'name#i' are tried first. A false result means the text is an ordinary
  // name.
  if (AssignElement(target, value)) return;

  THashNode* w = Lookup(target, false);
  if (!w) {
    // An unknown name is created as a global variable at the current run depth.
    w = NewGlobalVariable(target, RunDepth());
  }
  switch (w->Kind) {
    case kCommand:
      // The one command that may be assigned to. Its value is pushed and the command runs with
      // loose binding, and the old flag is restored even when it throws.
      if (w->Name == SJ("作業フォルダ")) {
        Values.Push(Backquote(value));
        bool loose = LooseBinding;
        LooseBinding = true;
        try {
          CallCommand(w);
        } catch (...) {
          LooseBinding = loose;
          throw;
        }
        LooseBinding = loose;
        return;
      }
      Raise(Quoted(w->Name) + SJ("は") + Quoted(SJ("システム命令")) + SJ("で予約語なので代入できません。"));
    case kVariable:
      if (w->Protected) Raise(Quoted(w->Name) + SJ("は、読取専用です。"));
      return StoreValue(w, std::move(value), type);
    case kDictionary:
      return StoreValue(w, std::move(value), type);
    case kPart:
      if (setPartValue) setPartValue(*this, w, value);
      if (So) So->CopyFrom(*w);
      return;
    default:
      Raise(Quoted(w->Name) + SJ("は、文法が正しくないため、実行できません。代入出来ません。"));
  }
}

void TMiroBase::StoreValue(THashNode* w, std::string value, const std::string& type) {
  // Type 'hs' turns the word into a dictionary built from the text. Any other type makes it a
  // plain variable and drops any dictionary it had.
  if (type == "hs") {
    auto dict = std::make_shared<THash>();
    dict->FromText(value);
    w->SetValue(SJ("ハッシュ"));
    w->TypeTag = SJ("ハッシュ");
    w->Kind = kDictionary;
    w->Dict = std::move(dict);
    return;
  }
  w->Kind = kVariable;
  w->Dict.reset();
  w->SetValue(std::move(value));
  w->TypeTag = type;
}

// name#i or name#i#j; false when the target is not an element reference.
bool TMiroBase::AssignElement(const std::string& target, const std::string& value) {
  size_t h1 = target.find('#');
  if (h1 == std::string::npos || h1 == 0) return false;
  // A '#' at the start, or a '#' that is the second byte of a double-byte character, means the
  // target is not an element reference.
  for (size_t k = 0; k < h1; k += CharLen(target.data() + k, target.data() + target.size()))
    if (k + 1 == h1 && IsLeadByte(static_cast<unsigned char>(target[k]))) return false;
  std::string name = target.substr(0, h1);
  std::string rest = target.substr(h1 + 1);
  size_t h2 = rest.find('#');
  // Each index text, with a final 'は' dropped, is evaluated and must be a strict integer;
  // otherwise the target is not an element.
  auto index = [this](std::string text) -> std::optional<int64_t> {
    if (EndsWithChar(text, SJ("は"))) text.resize(text.size() - 2);
    std::string v = EvaluateValue(text);
    return StrictInteger(v);
  };
  // Evaluating the indexes overwrites curType, so the value's type is saved here and restored
  // afterwards.
  std::string valueType = curType;
  auto i = index(h2 == std::string::npos ? rest : rest.substr(0, h2));
  if (!i) return false;
  std::optional<int64_t> j;
  if (h2 != std::string::npos) j = index(rest.substr(h2 + 1));
  curType = valueType;
  THashNode* w = Lookup(name, false);
  if (!w) w = NewGlobalVariable(name, RunDepth());
  if (w->Kind != kVariable)
    Raise(Quoted(w->Name) + SJ("は、文法が正しくないため、実行できません。代入出来ません。"));
  if (w->Protected) Raise(Quoted(w->Name) + SJ("は、読取専用です。"));
  // Negative indexes are accepted but store nothing, and true is still returned.
  if (*i < 0 || (j && *j < 0)) return true;
  if (*i > kMaxTableIndex || (j && *j > kMaxTableIndex))
    Raise(SJ("表の添字が大きすぎます。"));
  if (j) w->SetCell(static_cast<int>(*i), static_cast<int>(*j), value);
  else w->SetRow(static_cast<int>(*i), value);
  return true;
}

void TMiroBase::AssignProperty(std::string key) {
  std::string owner = Values.Pop();
  // The owner token must end in 'の'.
  if (!EndsWithChar(owner, SJ("の")))
    Raise(SJ("部品への不正な代入(") + owner + "," + key +
          SJ(")。『部品の、項目名は、値』の形式で指定してください。"));
  owner.resize(owner.size() - 2);
  owner = UnquoteToken(owner);
  key = UnquoteToken(key);
  THashNode* x = Lookup(owner, false);
  // An unknown owner is evaluated as a term, for example a variable holding a part's name. If that
  // names nothing either, a new global dictionary is made under the owner's name.
  if (!x) {
    Scan s{owner.data(), owner.data() + owner.size()};
    std::string other = EvaluateTerm(s);
    x = Lookup(other, false);
  }
  if (!x) {
    auto dict = std::make_shared<THashNode>(owner, "", SJ("ハッシュ"), SJ("ハッシュ"), RunDepth(),
                                            kDictionary, false);
    dict->Dict = std::make_shared<THash>();
    AddWord(Words.global, dict);
    x = dict.get();
  }
  std::string rest = ReadStatementRest();
  if (x->Kind == kPart) {
    // Each property evaluates the text as it needs (event properties not at all).
    if (setPartProperty) setPartProperty(*this, x, key, rest);
    return;
  }
  std::string value = EvaluateValue(rest);
  switch (x->Kind) {
    case kVariable: {
      if (x->Protected) Raise(Quoted(x->Name) + SJ("は、読取専用です。"));
      // A variable's value is treated as 'key=value' lines, and SetKeyValue replaces or appends
      // the key.
      x->SetValue(SetKeyValue(x->GetValue(), key, value));
      return;
    }
    case kDictionary: {
      if (!x->Dict) x->Dict = std::make_shared<THash>();
      auto entry = THashNode::MakeVariable(key, false, RunDepth(), value);
      entry->TypeTag = curType;
      x->Dict->Add(entry);
      return;
    }
    default:
      Raise(Quoted(x->Name) + SJ("には代入できません！"));
  }
}

// Rewrites the lines with CRLF after each. The first line whose text before '=' equals key gets
// the new value, and later duplicates stay unchanged. If no line matches, 'key=value' is appended.
// For example, 'a=1\nb=2' with key b and value 5 gives 'a=1\r\nb=5\r\n'.
std::string SetKeyValue(std::string_view lines, std::string_view key, std::string_view value) {
  std::string out;
  bool replaced = false;
  size_t i = 0, n = lines.size();
  while (i < n) {
    size_t e = lines.find_first_of("\r\n", i);
    if (e == std::string_view::npos) e = n;
    std::string_view line = lines.substr(i, e - i);
    size_t eq = line.find('=');
    if (!replaced && eq != std::string_view::npos && line.substr(0, eq) == key) {
      out.append(key).append("=").append(value);
      replaced = true;
    } else {
      out.append(line);
    }
    out += "\r\n";
    i = e;
    // CR, LF and CRLF each end one line. '\n\r' counts as two line ends, yielding an empty line
    // between them.
    if (i < n && lines[i] == '\r') ++i;
    if (i < n && lines[i] == '\n') ++i;
  }
  if (!replaced) out.append(key).append("=").append(value).append("\r\n");
  return out;
}

}  // namespace miro
