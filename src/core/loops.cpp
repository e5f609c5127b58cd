// Loops: N"回", "繰り返す", "反復", "ループ", and leaving them.
#include <stdexcept>

#include "core/control.h"
#include "core/families.h"
#include "core/number.h"
#include "core/prepare.h"
#include "core/sjis.h"

namespace miro {

bool DiscardRecord(TMiroBase& m, TRunControl* out) {
  TRunControl r;
  if (!m.RunControl.Pop(r)) return false;
  m.ReturnFrom(r);
  if (out) *out = std::move(r);
  return true;
}

void ClearLevel(TMiroBase& m) {
  while (DiscardRecord(m)) {
  }
}

namespace {

void SetCount(TMiroBase& m, int32_t n) {
  m.LoopCount->SetValue(std::to_string(n));
  m.LoopCount->TypeTag = "e";
}


std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t i = 0, n = text.size();
  while (i < n) {
    size_t e = text.find_first_of("\r\n", i);
    if (e == std::string_view::npos) e = n;
    lines.emplace_back(text.substr(i, e - i));
    i = e;
    if (i < n && text[i] == '\r') {
      ++i;
      if (i < n && text[i] == '\n') ++i;
    } else if (i < n) {
      ++i;
    }
  }
  return lines;
}

int32_t LoopBound(TMiroBase& m) {
  std::string v = m.GetArgString();
  auto r = StrictReal(v);
  if (!r || !(*r > -2147483649.0L && *r < 2147483648.0L))
    m.Raise("\"" + m.lastCommand->Name + SJ("\"には、数値を指定してください。"));
  return static_cast<int32_t>(*r);
}

void For(TMiroBase& m) {
  int32_t to = LoopBound(m);
  int32_t from = LoopBound(m);
  std::string name = UnquoteToken(m.PopRawArg());
  WordRef counter;
  if (THashNode* w = m.Lookup(name, false)) {
    if (w->Kind != kVariable)
      m.Raise("\"" + m.lastCommand->Name + SJ("\"の実行回数カウンターには、変数を指定してください。"));
    counter = m.Words.LookupRef(name);
  } else {
    counter = THashNode::MakeVariable(name, false, m.RunDepth(), "");
    counter->TypeTag = "e";
    m.Words.AddToCurrentScope(counter);
  }
  TRunControl r;
  r.type = kRunFor;
  if (!ReadBody(m, r) || to < from) return;
  r.counter = from;
  r.limit = to;
  counter->SetValue(std::to_string(from));
  r.counterVar = counter;
  TakeBranch(m, std::move(r));
}

void Each(TMiroBase& m) {
  std::string token = m.PopRawArg();
  std::string value;
  if (THashNode* w = m.Lookup(UnquoteToken(token), false)) {
    value = w->Kind == kDictionary && w->Dict ? w->Dict->KeysText() : w->GetValue();
  } else {
    value = m.EvaluateValue(token);
  }
  auto items = std::make_shared<std::vector<std::string>>(SplitLines(value));
  TRunControl r;
  r.type = kRunEach;
  if (!ReadBody(m, r) || items->empty()) return;
  r.limit = static_cast<int32_t>(items->size());
  r.counter = 1;
  m.Sore->SetValue((*items)[0]);
  m.Sore->TypeTag = "s";
  SetCount(m, 1);
  r.items = std::move(items);
  TakeBranch(m, std::move(r));
}

void While(TMiroBase& m) {
  std::string text;
  try {
    text = PrepareText(TConvToHalf::Get().All(m.PopRawArg()));
  } catch (const PrepareError& e) {
    m.Raise(e.message);
  }
  TRunControl r;
  r.type = kRunWhile;
  if (!ReadBody(m, r) || text.empty() || text == "``") return;
  if (text[0] == '`') {
    std::string inner = text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
    text.clear();
    for (size_t i = 0; i < inner.size(); ++i) {
      text += inner[i];
      if (inner[i] == '`' && i + 1 < inner.size() && inner[i + 1] == '`') ++i;
    }
  }
  std::string tag;
  if (!NumberIsTrue(StrToValue(m.EvalExpression(text, tag)))) return;
  r.counter = 1;
  r.limit = -1;
  r.condition = std::move(text);
  SetCount(m, 1);
  TakeBranch(m, std::move(r));
}

bool IsBranch(uint8_t type) { return type == kRunThen || type == kRunElse || type == kRunCase; }

void Leave(TMiroBase& m) {
  TRunControl r;
  do {
    if (!DiscardRecord(m, &r)) return;
  } while (IsBranch(r.type));
  switch (r.type) {
    case kRunFor:
    case kRunTimes:
    case kRunEach:
    case kRunWhile:
    case kRunBlock:
      m.GoCont(r);
      break;
    case kRunCall:
    case kRunEvent:
      m.GoReturn(r);
      break;
    default:
      break;
  }
}

void Continue(TMiroBase& m) {
  TRunControl r;
  if (!m.RunControl.Pop(r)) {
    m.cursor.Clear();
    return;
  }
  while (IsBranch(r.type) && m.RunControl.Count() > 0) m.RunControl.Pop(r);
  m.FileName = r.fileName;
  m.RunControl.Push(std::move(r));
  m.CheckRunControl();
}

constexpr CommandDef kCommands[] = {
    {"抜ける", "", 215, Leave, "Leaves the innermost loop, block or call."},
    {"続ける", "", 398, Continue, "Goes on with the next iteration of the innermost loop."},
    {"繰り返す", "?を,?から,?まで", 56, For,
     "Counts the を variable up from から to まで in steps of 1, running the body for each value."},
    {"反復", "?を", 71, Each,
     "Runs the body once per line of the を text, with the line in それ and the count in 回数."},
    {"ループ", "?で", 414, While, "Runs the body as long as the condition で holds."},
};

}  // namespace

void TimesForm(TMiroBase& m, const std::string& count) {
  std::string v = m.EvaluateValue(count);
  auto n = StrictInteger(v);
  int64_t times = n ? *n : -1;
  TRunControl r;
  r.type = kRunTimes;
  if (!ReadBody(m, r) || times <= 0) return;
  r.limit = static_cast<int32_t>(std::min<int64_t>(times, INT32_MAX));
  r.counter = 1;
  SetCount(m, 1);
  TakeBranch(m, std::move(r));
}

const CommandFamily kLoopFamily{"loops", kCommands, {}};

}  // namespace miro
