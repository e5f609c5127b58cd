// Debugging commands: the debug dialog, a look at one value, and a log of a
// variable's values over several calls.
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "core/debug_view.h"
#include "core/families.h"
#include "core/sjis.h"

namespace miro {
namespace {

// Every `from` in the text, found at character starts only, becomes `to`.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (std::string_view(p, end - p).starts_with(from)) {
      out += to;
      p += from.size();
    } else {
      int n = CharLen(p, end);
      out.append(p, n);
      p += n;
    }
  }
  return out;
}

void Debug(TMiroBase& m) { DebugOrClose(m); }

// "_P": the name of a word opens the debug dialog on its row; anything else
// is shown with its value.
void ShowValue(TMiroBase& m) {
  std::string token = m.PopRawArg();
  if (m.Lookup(token, false)) {
    DebugOrClose(m, token);
    return;
  }
  std::string value = m.EvaluateValue(token);
  m.host.MessageBox(SJ("「") + token + SJ("」の内容は、") + value, "");
}

TMiroBase::VariableLogRecord& LogRecordOf(TMiroBase& m, const std::string& name) {
  for (auto& record : m.variableLog)
    if (record.name == name) {
      ++record.count;
      return record;
    }
  m.variableLog.push_back({name, 1, {}});
  return m.variableLog.back();
}

// "ログる": the variable's value is collected at each call and every N-th
// call shows what was collected in the notepad. Deleting the notepad's text
// opens the debug dialog.
void LogVariable(TMiroBase& m) {
  long double n = std::trunc(m.GetArgNumber());
  if (!(n >= INT32_MIN && n <= INT32_MAX))
    throw std::out_of_range(SJ("回数が整数の範囲を超えています。"));
  const int32_t every = static_cast<int32_t>(n);
  const std::string name = m.PopRawArg();
  const std::string& lineBreak = SJ("~改行_");
  std::string value = ReplaceAll(m.EvaluateValue(name), "\r\n", lineBreak);
  auto& record = LogRecordOf(m, name);
  // What can never be shown is not kept: a count past N never equals it.
  if (record.count > every) return;
  record.collected += lineBreak + "(" + std::to_string(record.count) + ")=" + value;
  if (record.count != every) return;
  std::string text = ReplaceAll(record.collected, lineBreak, "\r\n");
  record.collected.clear();
  record.count = 0;
  MemoResult memo = m.host.ShowMemoDialog(SJ("ログ - \"") + name + "\"", text);
  if (memo.text.empty()) DebugOrClose(m);
}

constexpr CommandDef kCommands[] = {
    {"DEBUG", "", 57, Debug,
     "Opens the debug dialog: the current line, the run-control stack and the variables."},
    {"デバッグ", "", 57, Debug},
    {"_P", "?", 193, ShowValue,
     "Shows a variable or value in the debug dialog; それ is left unchanged."},
    {"ログる", "?を,?で", 347, LogVariable,
     "Collects the values of the を variable and shows them together every で calls."},
};

}  // namespace

const CommandFamily kDebugFamily{"debug", kCommands, {}};

}  // namespace miro
