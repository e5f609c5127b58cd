// Finding in tables: picking rows up, the table search and the condition
// filter.
#include <map>
#include <memory>

#include "core/sjis.h"
#include "text/families.h"
#include "text/strcmd.h"
#include "text/tablecmd.h"
#include "text/tablefind.h"
#include "text/tablelib.h"

namespace miro {
namespace {

using namespace strcmd;
using tablecmd::HeaderOn;

// ---- the search state, one per interpreter ----

// A state belongs to the run whose それ it was made under: a new run, or a
// new interpreter at the same address, starts with an empty state.
struct SearchSlot {
  std::weak_ptr<THashNode> run;
  tables::TFindCsv state;
};

std::map<const TMiroBase*, SearchSlot>& SearchSlots() {
  static auto* slots = new std::map<const TMiroBase*, SearchSlot>;
  return *slots;
}

tables::TFindCsv& SearchState(TMiroBase& m) {
  auto& slots = SearchSlots();
  for (auto it = slots.begin(); it != slots.end();)
    it = it->first != &m && it->second.run.expired() ? slots.erase(it) : std::next(it);
  SearchSlot& slot = slots[&m];
  if (slot.run.lock() != m.Sore) {
    slot.state.Clear();
    slot.run = m.Sore;
  }
  return slot.state;
}

// Wildcard errors end the command with their own message.
template <class F>
auto WithPattern(TMiroBase& m, F f) {
  try {
    return f();
  } catch (const wildcard::WildcardError& e) {
    m.Raise(e.what());
  }
}

void SearchNext(TMiroBase& m) { SetNumber(m, SearchState(m).Next()); }

template <bool Exact>
void StartSearch(TMiroBase& m) {
  std::string key = m.GetArgString();
  int column = tablecmd::ColumnByInteger(m);
  std::string text = m.GetArgString();
  bool header = HeaderOn(m);
  tables::TFindCsv& state = SearchState(m);
  WithPattern(m, [&] { state.Start(text, std::move(key), column, Exact, header); });
  SearchNext(m);
}

void ClearSearch(TMiroBase& m) { SearchState(m).Clear(); }

// ---- picking up ----

void PickUp(TMiroBase& m) {
  std::string key = m.GetArgString();
  int column = tablecmd::ColumnByInteger(m);
  std::string text = m.GetArgString();
  bool header = HeaderOn(m);
  auto result = WithPattern(m, [&] { return tables::PickUp(text, column, key, header); });
  if (result) SetText(m, std::move(*result));
}

// The table argument is taken as written: a variable holding a table view
// is searched in place. The result is kept in それ as a table view too.
void PickUpExact(TMiroBase& m) {
  std::string key = m.GetArgString();
  int column = tablecmd::ColumnByNumber(m);
  std::string token = m.PopRawArg();
  if (column < 0) ArgumentError(m, SJ("列の指定は、0以上を指定する必要があります。"));
  bool header = HeaderOn(m);
  if (tables::TrimBlanks(key).empty()) return;
  std::shared_ptr<TCsvDb> source;
  bool literal = token.empty() || token.front() == '`' || token.front() == '"';
  THashNode* w = literal ? nullptr : m.Lookup(token, false);
  if (w && w->Kind == kVariable && w->Table) {
    source = w->Table;
  } else {
    source = std::make_shared<TCsvDb>();
    source->Read(m.EvaluateValue(token));
  }
  source->header = header;
  std::shared_ptr<TCsvDb> result =
      WithPattern(m, [&] { return tables::PickUpExact(*source, column, key, header); });
  SetText(m, result->Write());
  m.Sore->Table = std::move(result);
}

void FilterRows(TMiroBase& m) {
  std::string condition = m.GetArgString();
  std::string text = m.GetArgString();
  std::string result;
  try {
    result = tables::FilterRows(text, condition);
  } catch (const std::exception& e) {
    m.Raise(SJ("CSVデータベースの解析エラー。") + e.what());
  }
  SetText(m, std::move(result));
}

constexpr CommandDef kCommands[] = {
    {"表検索", "?の,?列目から,?を", 83, StartSearch<true>,
     "Starts an exact search for を in the column 列目から of the table の (-1: any column); returns the first row number or -1."},
    {"表曖昧検索", "?の,?列目から,?を", 86, StartSearch<false>,
     "Starts a search for rows whose column 列目から contains を or matches it as a wildcard; returns the first row number or -1."},
    {"表検索次の値", "", 84, SearchNext,
     "Returns the next row number found by the current table search, or -1."},
    {"表検索クリア", "", 85, ClearSearch, "Clears the state of the table search."},
    {"表ピックアップ", "?の,?列目から,?を", 82, PickUp,
     "Returns the rows of the table の whose column 列目から contains を or matches it as a wildcard."},
    {"表完全一致ピックアップ", "?の,?列目から,?を", 500, PickUpExact,
     "Returns the rows of the table の whose column 列目から equals を exactly or matches it as a wildcard."},
    {"表条件抽出", "?を,?で", 310, FilterRows,
     "Returns the rows of the table を that satisfy the condition で (such as 年齢>=20 かつ 年齢<30)."},
};

}  // namespace

const CommandFamily kTableFindFamily{"tables.find", kCommands, {}};

}  // namespace miro
