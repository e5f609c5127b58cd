/*
 * Pops a part argument for the running command and checks it, raising that command's error text on
 * failure. NamedWord looks the token up; when it is a variable whose value names a part, the
 * part's word is used instead. KindArg also requires the given kind, a part other than id 0, and a
 * live object. NamedPartArg accepts any part that has an object.
 */
#include "gui/part_kind_args.h"

#include "core/sjis.h"

namespace miro {
namespace {

// The word the token names, a variable's value followed to the part it
// names; name gets the name as written.
THashNode* NamedWord(TMiroBase& m, std::string& name) {
  name = UnquoteToken(m.PopRawArg());
  THashNode* w = m.Lookup(name, false);
  // A variable whose value names no part is returned as itself, and the caller then finds no part
  // for it.
  if (w && w->Kind == kVariable)
    if (THashNode* named = m.Lookup(w->GetValue(), false); named && named->Kind == kPart) return named;
  return w;
}

}  // namespace

std::string KindArgError(TMiroBase& m) {
  // With no last command the quotes enclose an empty name.
  std::string command = m.lastCommand ? m.lastCommand->Name : std::string();
  return "\"" + command + SJ("\"命令の引数に誤りがあります。");
}

Part& KindArg(TMiroBase& m, PartKind kind, const char* utf8Hint) {
  std::string name;
  THashNode* w = NamedWord(m, name);
  if (!w) m.Raise(KindArgError(m));
  Part* p = PartsOf(m).Of(w);
  if (!p) m.Raise("\"" + name + SJ("\"は、部品ではありません。"));
  if (p->kind != kind || p->id == 0 || !p->object) m.Raise(KindArgError(m) + Utf8ToSjis(utf8Hint));
  return *p;
}

Part& NamedPartArg(TMiroBase& m, const char* notPartUtf8) {
  std::string name;
  THashNode* w = NamedWord(m, name);
  if (!w) m.Raise(SJ("部品\"") + name + SJ("\"が特定できません。"));
  Part* p = PartsOf(m).Of(w);
  if (!p || !p->object)
    m.Raise(notPartUtf8 ? Utf8ToSjis(notPartUtf8) : "\"" + name + SJ("\"は、部品ではありません。"));
  return *p;
}

}  // namespace miro
