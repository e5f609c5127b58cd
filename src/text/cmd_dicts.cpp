// Dictionaries: listing the keys of a dictionary (or of key=value lines) and
// making a variable a dictionary.
#include "core/sjis.h"
#include "text/families.h"
#include "text/strcmd.h"
#include "text/strlib.h"
#include "text/tablelib.h"

namespace miro {
namespace {

using namespace strcmd;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A dictionary's keys in its enumeration order; for any other word the text
// before the first "=" of every line of its value.
void ListKeys(TMiroBase& m) {
  std::string name = UnquoteToken(m.PopRawArg());
  THashNode* w = m.Lookup(name, false);
  if (!w) m.Raise(SJ("部品") + Quoted(name) + SJ("は、作成されていません。"));
  std::string out;
  if (w->Kind == kDictionary) {
    if (w->Dict)
      for (const THashNode* entry : w->Dict->Enumerate()) out += entry->Name + "\r\n";
    return SetText(m, std::move(out));
  }
  std::string value = w->Kind == kPart && m.partValue ? m.partValue(m, w) : w->GetValue();
  for (const std::string& line : tables::SplitLines(value)) {
    size_t eq = strlib::Find(line, "=");
    if (eq > 0) out.append(line, 0, eq - 1);
    out += "\r\n";
  }
  SetText(m, std::move(out));
}

// それ stays a plain variable: every command writes its result there.
void TreatAsDictionary(TMiroBase& m) {
  std::string name = UnquoteToken(m.PopRawArg());
  THashNode* w = m.Lookup(name, false);
  if (!w) {
    auto word = std::make_shared<THashNode>(name, "", SJ("ハッシュ"), "hs", m.RunDepth(),
                                            kDictionary, false);
    word->Dict = std::make_shared<THash>();
    m.Words.AddToCurrentScope(std::move(word));
    return;
  }
  if (w->Protected) m.Raise(SJ("部品") + Quoted(w->Name) + SJ("は、既に存在するので、作成できません。"));
  if (w->Kind == kVariable && w != m.Sore.get()) {
    auto dict = std::make_shared<THash>();
    dict->FromText(w->GetValue());
    w->Dict = std::move(dict);
    w->Kind = kDictionary;
  } else if (w->Kind == kDictionary) {
    if (!w->Dict) w->Dict = std::make_shared<THash>();
  } else {
    m.Raise(Quoted(w->Name) + SJ("は、文法が正しくないため、実行できません。変更できません！"));
  }
  w->SetValue(SJ("ハッシュ"));
  w->TypeTag = "hs";
}

constexpr CommandDef kCommands[] = {
    {"ハッシュキー列挙", "?の", 211, ListKeys,
     "Returns the keys of a dictionary (or the names of the name=value lines of a text), one per line."},
    {"辞書項目列挙", "?の", 212, ListKeys,
     "Returns the keys of a dictionary (or the names of the name=value lines of a text), one per line."},
    {"辞書として扱う", "?を", 213, TreatAsDictionary,
     "Makes the を variable a dictionary, filled from its key=value lines."},
};

}  // namespace

const CommandFamily kDictionariesFamily{"dictionaries", kCommands, {}};

}  // namespace miro
