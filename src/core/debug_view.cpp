/*
 * Takes a plain-data picture of the interpreter for the debug dialog, filters and searches its
 * variable rows, and carries out the user's choice. TakeDebugView gathers the line, numbered
 * run-control labels, global and local words with their values, and the first prepared text.
 * VisibleRows and FindRow work only on that copy. RunDebugDialog passes the view to the host and
 * maps the answer onto LineStop, and DebugOrClose also closes the main window on a stop.
 */
#include "core/debug_view.h"

#include <array>
#include <climits>

#include "core/interp.h"
#include "core/sjis.h"

namespace miro {
namespace {

// The run-control labels in CP932, converted once.
const std::string& RunLabel(uint8_t type) {
  // Every type above kRunBlock shares the single label stored at index kOther.
  constexpr int kOther = kRunBlock + 1;
  static const auto labels = [] {
    std::array<std::string, kOther + 1> out;
    for (int t = 0; t <= kOther; ++t) out[t] = Utf8ToSjis(RunTypeLabel(static_cast<uint8_t>(t)));
    return out;
  }();
  return labels[type < kOther ? type : kOther];
}

bool Shown(uint8_t kind) { return kind == kVariable || kind == kPart || kind == kDictionary; }

std::string ValueOf(TMiroBase& m, THashNode& w) {
  if (w.Kind == kDictionary) return w.Dict ? w.Dict->ToText() : std::string();
  if (w.Kind != kPart || !m.partValue) return w.GetValue();
  // Reading a part asks the window side; a failure shows as an empty value
  // and leaves the interpreter as it was.
  std::string savedType = m.curType;
  std::string value;
  try {
    value = m.partValue(m, &w);
  } catch (...) {
  }
  m.curType = savedType;
  return value;
}

void AddRows(TMiroBase& m, const THash& table, bool local, std::vector<DebugRow>& out) {
  for (THashNode* w : table.Enumerate()) {
    if (!Shown(w->Kind)) continue;
    out.push_back(DebugRow{w->Name, ValueOf(m, *w), w->TypeTag, w->Id, w->Kind, local});
  }
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

DebugView TakeDebugView(TMiroBase& m, const std::string& find) {
  DebugView view;
  view.line = m.LineNo;
  view.find = find;
  const auto& records = m.RunControl.Records();
  for (size_t i = 0; i < records.size(); ++i)
    view.runControl.push_back(std::to_string(i + 1) + ":" + RunLabel(records[i].type));
  AddRows(m, m.Words.global, false, view.rows);
  for (const auto& scope : m.Words.scopes)
    if (scope) AddRows(m, *scope, true, view.rows);
  // When no prepared text exists yet, the raw source is shown instead.
  view.code = "0:" + (m.Texts.empty() ? m.Source : static_cast<const std::string&>(*m.Texts[0]));
  return view;
}

int LevelOf(const std::string& levelBox) {
  std::string_view s = Trimmed(levelBox);
  bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  // At most nine digits keeps std::stoi from overflowing. A lone "-" or a leading "+" gives -1,
  // which cannot be told apart from an entered "-1".
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string_view::npos)
    return -1;
  int n = std::stoi(std::string(s));
  return negative ? -n : n;
}

std::vector<const DebugRow*> VisibleRows(const DebugView& view, const DebugFilter& filter) {
  // A blank level box shows every level. An unreadable one gives -1, so only system variables and
  // above pass.
  int minLevel = Trimmed(filter.level).empty() ? INT_MIN : LevelOf(filter.level);
  const std::string& sore = SJ("それ");
  std::vector<const DebugRow*> out;
  for (const DebugRow& row : view.rows) {
    if (row.local && !filter.locals) continue;
    if (!Shown(row.kind) || (row.kind == kPart && !filter.parts)) continue;
    // "それ" passes the level filter whatever its level.
    if (row.name != sore && row.level < minLevel) continue;
    out.push_back(&row);
  }
  return out;
}

int FindRow(const std::vector<const DebugRow*>& rows, const std::string& text) {
  std::string_view want = Trimmed(text);
  if (want.empty()) return -1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (std::string_view(rows[i]->name).starts_with(want)) return static_cast<int>(i);
  return -1;
}

const std::string& DebugHelpText() {
  return SJ("デバッグダイアログ\r\n\r\nこれは、プログラムに不具合が起こったときに、\r\n"
            "プログラムを一行ずつ実行したり、\r\n実行中の変数の値を調べたりするのに便利です。");
}

bool RunDebugDialog(TMiroBase& m, const std::string& find) {
  DebugChoice choice = m.host.ShowDebugDialog(TakeDebugView(m, find));
  switch (choice) {
    case DebugChoice::kContinue:
      m.LineStop = false;
      return false;
    case DebugChoice::kLineByLine:
      m.LineStop = true;
      return false;
    case DebugChoice::kStop:
      return true;
    case DebugChoice::kClosed:
      // Closing the dialog leaves LineStop as it was.
      return false;
  }
  return false;
}

void DebugOrClose(TMiroBase& m, const std::string& find) {
  if (RunDebugDialog(m, find)) m.host.CloseMainWindow();
}

void LineStopDialog(TMiroBase& m) { DebugOrClose(m); }

}  // namespace miro
