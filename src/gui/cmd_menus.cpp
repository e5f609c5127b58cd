// The menu commands: menus in the main window's menu bar, items under menus
// and pop-up menus, and whole menu paths from lines such as 'ファイル\開く'.
#include "core/sjis.h"
#include "gui/families.h"
#include "gui/menus.h"
#include "gui/parts.h"
#include "gui/qt_host.h"

namespace miro {
namespace {

// These two names are not part names but markers for CreateItem: the menu bar, and the last
// top-level menu.
const char kMainMenu[] = "__MainMenu__";
const char kLastMenuItem[] = "__LastMenuItem__";

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string WithoutSuffix(const std::string& s, const std::string& tail) {
  return EndsWith(s, tail) ? s.substr(0, s.size() - tail.size()) : s;
}

// The caption of item name under parent: the name without "メニュー", and
// under a parent "Xメニュー" also without a leading "X_".
std::string CaptionOf(const std::string& name, const std::string& parent) {
  // For example, "ファイル_開くメニュー" under "ファイルメニュー" gets the caption "開く"; under any other parent it
  // keeps "ファイル_開く".
  const std::string menu = SJ("メニュー");
  std::string caption = WithoutSuffix(name, menu);
  if (EndsWith(parent, menu)) {
    std::string prefix = WithoutSuffix(parent, menu) + "_";
    if (caption.compare(0, prefix.size(), prefix) == 0) caption = caption.substr(prefix.size());
  }
  return caption;
}

// A word of that name is made way for (a variable) or refused.
void ClearName(TMiroBase& m, const std::string& name) {
  // A missing name needs nothing. A protected word or a word of another kind raises, and only a
  // variable is removed.
  THashNode* w = m.Lookup(name, false);
  if (!w) return;
  if (w->Protected) m.Raise("\"" + name + SJ("\"は、読取専用です。"));
  if (w->Kind != kVariable)
    m.Raise(SJ("部品\"") + name + SJ("\"は、既に存在するので、作成できません。"));
  // The variable is removed from the global words, or else from every scope, until the lookup no
  // longer finds this word; the loop stops when no removal succeeds.
  while (m.Lookup(name, false) == w) {
    if (m.Words.global.Remove(name, false)) continue;
    bool removed = false;
    for (auto& scope : m.Words.scopes) removed = removed || scope->Remove(name, false);
    if (!removed) break;
  }
}

Part& CreateItem(TMiroBase& m, const std::string& requested, const std::string& parentName) {
  Parts& parts = PartsOf(m);
  MainWindow& window = parts.host.mainWindow();
  int id = parts.NextId();
  std::string caption = CaptionOf(requested, parentName);
  // A "-" caption gets a name built from the new id, for example split7メニュー, so that repeated
  // separators never clash.
  std::string name = caption == "-" ? "split" + std::to_string(id) + SJ("メニュー") : requested;
  ClearName(m, name);
  // The parent: the menu bar, the last top-level menu, or a menu part.
  QWidget* bar = nullptr;
  QAction* parentItem = nullptr;
  QMenu* parentMenu = nullptr;
  if (parentName == kMainMenu) {
    bar = MenuBarOf(window);
  } else {
    // The "last menu" marker resolves to the part recorded in lastTopMenu.
    Part* parent = parentName == kLastMenuItem ? parts.Get(parts.lastTopMenu) : parts.Find(parentName);
    if (!parent) m.Raise(SJ("部品\"") + parentName + SJ("\"は、作成されていません。"));
    if (parent->kind == kPartMenuItem) parentItem = qobject_cast<QAction*>(parent->object.data());
    else if (parent->kind == kPartPopup) parentMenu = qobject_cast<QMenu*>(parent->object.data());
    else m.Raise(SJ("部品\"") + parentName + SJ("\"は、\"メニュー\"ではありません。"));
    // A menu part whose object is gone counts as not created.
    if (!parentItem && !parentMenu) m.Raise(SJ("部品\"") + parentName + SJ("\"は、作成されていません。"));
  }
  auto part = std::make_unique<Part>();
  part->name = name;
  part->id = id;
  part->kind = kPartMenuItem;
  QAction* item = MakeMenuItem(*part, &window, caption);
  part->object = item;
  // A menu item parent gets its submenu, and a pop-up menu takes the item directly.
  if (bar) bar->addAction(item);
  else if (parentItem) SubmenuOf(parentItem, &window)->addAction(item);
  else parentMenu->addAction(item);
  item->setVisible(true);
  Part& p = parts.Register(std::move(part));
  // Only items placed in the menu bar become the last top-level menu.
  if (bar) parts.lastTopMenu = p.id;
  return p;
}

std::string MenuName(TMiroBase& m, const std::string& token) {
  if (!token.empty() && (token[0] == '"' || token[0] == '`')) return m.EvaluateValue(token);
  return token;
}

void CreateMenu(TMiroBase& m) { CreateItem(m, MenuName(m, m.PopRawArg()), kMainMenu); }

void AddMenu(TMiroBase& m) {
  std::string name = MenuName(m, m.PopRawArg());
  // SoreInserted is read after the name and before the parent, to tell whether the parent argument
  // was omitted.
  bool omitted = m.SoreInserted;
  std::string parent = MenuName(m, m.PopRawArg());
  CreateItem(m, name, omitted ? std::string(kLastMenuItem) : parent);
}

// Stepping by CharLen keeps a second Shift JIS byte equal to '\\' from splitting. For example,
// "A\\B" gives "A" and "B", and a trailing backslash adds an empty last segment.
std::vector<std::string> SplitAtYen(const std::string& line) {
  std::vector<std::string> out(1);
  for (const char *p = line.data(), *end = p + line.size(); p < end;) {
    int len = CharLen(p, end);
    if (len == 1 && *p == '\\') out.emplace_back();
    else out.back().append(p, len);
    p += len;
  }
  return out;
}

void CreateMenuPaths(TMiroBase& m) {
  std::string text = m.GetArgString();
  const std::string menu = SJ("メニュー");
  size_t at = 0;
  // Lines end at CR, LF or CRLF, and empty lines are skipped.
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (line.empty()) continue;
    std::string parent = kMainMenu, stem;
    for (const std::string& segment : SplitAtYen(line)) {
      // For example, "ファイル\\開く" creates "ファイルメニュー" in the menu bar and then "ファイル_開くメニュー" under
      // it, captioned "開く". Names that already exist are skipped, so a repeated path adds only new
      // items.
      stem = stem.empty() ? segment : stem + "_" + segment;
      std::string name = stem + menu;
      if (!m.Lookup(name, false)) CreateItem(m, name, parent);
      parent = name;
    }
  }
}

// Each entry holds the command name, its argument pattern, its number, its handler and a
// description.
constexpr CommandDef kCommands[] = {
    {"メニュー作成", "?を", 261, CreateMenu, "Creates the top-level menu を in the menu bar."},
    {"メニュー追加", "?に,?を", 262, AddMenu,
     "Adds the menu item を under the menu or pop-up menu に (the last top-level menu when omitted)."},
    {"メニューパス作成", "?を", 455, CreateMenuPaths,
     "Creates the menus named by the path lines を (such as ファイル\\開く), one per line."},
};

}  // namespace

const CommandFamily kMenuFamily{"menus", kCommands, {}};

}  // namespace miro
