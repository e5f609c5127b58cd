/*
 * Fills the interpreter's handler table and global word table from its command families. Handlers
 * go in by id, and every system variable and command becomes a word. Then the main window object
 * is added, and references to frequently used words are cached. RegisterAll runs these steps in
 * that order, and KeepReferences comes last so the words it looks up already exist.
 */
#include "core/registry.h"

#include <mutex>
#include <unordered_map>

#include "core/interp.h"
#include "core/sjis.h"

namespace miro {
namespace {

// Registration tables are UTF-8; each text is converted once per process.
const std::string& Converted(const char* utf8) {
  // Keyed by pointer address, so equal texts at different addresses are converted separately.
  static std::unordered_map<const char*, std::string> cache;
  auto it = cache.find(utf8);
  if (it == cache.end()) it = cache.emplace(utf8, Utf8ToSjis(utf8)).first;
  return it->second;
}

void FillHandlers(TMiroBase& m) {
  // Ids that no command claims keep a null handler.
  m.handlers.fill(nullptr);
  for (const CommandFamily* f : m.families)
    for (const CommandDef& c : f->commands) {
      // Ids must fit the table; a later command with the same id overwrites the earlier handler.
      if (c.id < 0 || c.id > kMaxHandlerId)
        throw std::out_of_range(std::string("command id out of range: ") + c.name);
      m.handlers[c.id] = c.handler;
    }
}

void RegisterVariable(TMiroBase& m, const VariableDef& v, std::array<bool, 256>& used) {
  if (v.number < 0 || v.number > 255)
    throw std::out_of_range(std::string("system variable number out of range: ") + v.name);
  const std::string& name = Converted(v.name);
  // The used array spans all families of one RegisterAll call, so a number repeated in any family
  // throws.
  if (used[v.number])
    throw std::runtime_error(name + SJ("は既に使われている管理番号") + std::to_string(v.number) +
                             SJ("が指定されてます。"));
  used[v.number] = true;
  std::string value = v.compute ? v.compute(m) : Converted(v.value);
  // A tag of "-" means no tag.
  std::string tag = std::string_view(v.tag) == "-" ? "" : v.tag;
  auto word = std::make_shared<THashNode>(name, "", std::move(value), std::move(tag), -1,
                                          kVariable, v.readOnly);
  m.AddWord(m.Words.global, std::move(word));
}

void RegisterCommand(TMiroBase& m, const CommandDef& c) {
  // Command names are folded before entry, while variables keep their converted name unchanged.
  auto word = std::make_shared<THashNode>(FoldName(Converted(c.name)), Converted(c.args), "",
                                          "", c.id, kCommand, true);
  m.AddWord(m.Words.global, std::move(word));
}

void RegisterMainWindow(TMiroBase& m) {
  // Clearing first makes the main window the first object after each registration.
  m.Objects.Clear();
  auto node = std::make_unique<TObjNode>();
  node->name = SJ("母艦");
  m.Objects.Add(std::move(node));
  auto word = std::make_shared<THashNode>(SJ("母艦"), "", "", SJ("メインフォーム"), 0, kPart, true);
  m.AddWord(m.Words.global, std::move(word));
}

void KeepReferences(TMiroBase& m) {
  THash& g = m.Words.global;
  m.Sore = g.FindRef(SJ("それ"));
  m.So = g.FindRef(SJ("そ"));
  m.Soshite = g.FindRef(SJ("そして"));
  m.CannotQuit = g.FindRef(SJ("終了不可能"));
  m.LoopCount = g.FindRef(SJ("回数"));
  m.ErrorMessage = g.FindRef(SJ("エラーメッセージ"));
  m.ErrorLine = g.FindRef(SJ("エラー行"));
  m.Moshi = g.FindRef(SJ("もし"));
  // A word missing from the table gets a fresh variable that is not entered in it, so these
  // references are not left null; もし gets no such fallback.
  auto ensure = [&](WordRef& ref, const char* name) {
    if (ref) return;
    ref = THashNode::MakeVariable(Converted(name), false, -1, "");
  };
  ensure(m.Sore, "それ");
  ensure(m.So, "そ");
  ensure(m.Soshite, "そして");
  ensure(m.CannotQuit, "終了不可能");
  ensure(m.LoopCount, "回数");
  ensure(m.ErrorMessage, "エラーメッセージ");
  ensure(m.ErrorLine, "エラー行");
  m.So->Id = -1;
}

}  // namespace

void RegisterAll(TMiroBase& m) {
  FillHandlers(m);
  std::array<bool, 256> used{};
  for (const CommandFamily* f : m.families) {
    for (const VariableDef& v : f->variables) RegisterVariable(m, v, used);
    for (const CommandDef& c : f->commands) RegisterCommand(m, c);
  }
  RegisterMainWindow(m);
  KeepReferences(m);
}

}  // namespace miro
