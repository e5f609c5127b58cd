/*
 * Keeps the interpreter's table of parts, where each part is a widget or action tagged with a
 * "miroPart" property that holds its id. It creates parts with their default size, font and
 * placement, and gives each one a global word. It binds event slots to labels or inline code,
 * queues or runs those events, destroys parts together with their children, and docks children
 * inside their container. Parts are indexed by id in m.Objects; slot 0 is the main window, which
 * Get turns into a Part when first asked. g_parts points at the live Parts so that widget signals
 * can reach Fire.
 */
#include "gui/parts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenu>
#include <QScreen>
#include <algorithm>

#include "core/control.h"
#include "core/number.h"
#include "core/sjis.h"
#include "gui/browser_api.h"
#include "gui/part_coords.h"
#include "gui/part_input.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"
#include "gui/tray.h"

namespace miro {
namespace {

// Indexed by kind value in KindOf and KindName, so the order follows PartKind; the names are UTF-8
// here and are converted to Shift-JIS in KindName.
const char* const kKindNames[kPartKindCount] = {
    "ボタン", "エディタ", "イメージ", "バー", "コンボ", "リスト", "メモ", "フォーム",
    "グリッド", "ラベル", "チェック", "トラック", "アニメ", "メニュー", "ブラウザ", "パネル",
    "Tエディタ", "ラジオ", "スクロール", "タブページ", "ツリー", "リッチエディタ",
    "スプリッター", "ポップアップ"};

// Each family is asked in turn and the first non-null answer wins; a null result makes Create
// raise that the kind is undefined.
KindImpl* ImplOf(PartKind kind) {
  for (auto family : {ButtonKinds, TextKinds, ListKinds, ImageKinds, MenuKinds, BrowserKinds})
    if (KindImpl* impl = family(kind)) return impl;
  return nullptr;
}

// The kinds' first size, as the classic controls have it.
QSize DefaultSize(PartKind kind) {
  // Kinds not listed here (label, menu, menu item, popup) get 0x0, which Create treats as "don't
  // resize"; a label takes its sizeHint instead.
  switch (kind) {
    case kPartButton: return {75, 25};
    case kPartEdit: return {121, 21};
    case kPartImage: return {105, 105};
    case kPartBar: return {121, 17};
    case kPartCombo: return {145, 21};
    case kPartList: return {121, 97};
    case kPartMemo: return {185, 89};
    case kPartForm: return {320, 240};
    case kPartGrid: return {320, 120};
    case kPartCheck: return {97, 17};
    case kPartTrack: return {100, 100};
    case kPartAnime: return {100, 100};
    case kPartBrowser: return {300, 200};
    case kPartPanel: return {185, 41};
    case kPartTextEditor: return {185, 89};
    case kPartRadio: return {185, 105};
    case kPartScrollBox: return {300, 200};
    case kPartTabs: return {289, 193};
    case kPartTree: return {121, 97};
    case kPartRichEdit: return {185, 89};
    case kPartSplitter: return {5, 5};
    default: return {0, 0};
  }
}

// The unsigned cast keeps Shift-JIS bytes of 0x80 and above from reading as negative, so only
// controls and spaces are cut; " \tab\r\n" gives "ab".
std::string Trimmed(std::string s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Id 0 always reports as a form, whatever its kind field holds.
std::string Part::kindName() const { return id == 0 ? SJ("フォーム") : KindName(kind); }

const KindEntry& KindOf(PartKind kind) {
  static const std::vector<KindEntry> table = [] {
    std::vector<KindEntry> t;
    for (int k = 0; k < kPartKindCount; ++k) t.push_back({kKindNames[k], ImplOf(PartKind(k))});
    return t;
  }();
  // kind must lie in 0..kPartKindCount-1; it indexes the table directly.
  return table[kind];
}

const std::string& KindName(PartKind kind) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const char* name : kKindNames) n.push_back(Utf8ToSjis(name));
    return n;
  }();
  return names[kind];
}

// name must be Shift-JIS, since it is compared byte for byte with KindName; an unknown name gives
// -1.
int KindByName(const std::string& name) {
  for (int k = 0; k < kPartKindCount; ++k)
    if (KindName(PartKind(k)) == name) return k;
  return -1;
}

// ---- the registry ----

namespace {
// Set by the Parts constructor and cleared by the destructor only while it still points at that
// object.
Parts* g_parts = nullptr;  // the one interpreter's parts, for widget signals
}  // namespace

Parts* CurrentParts() { return g_parts; }

Parts& PartsOf(TMiroBase& m) { return static_cast<QtHost&>(m.host).parts(m); }

// With no live Parts, the event is dropped silently.
void PartsEvent(int id, EventSlot slot, std::function<void(TMiroBase&)> before) {
  if (g_parts) g_parts->Fire(id, slot, std::move(before));
}

void WatchNewChildren(Part& p) {
  if (g_parts) g_parts->Rewatch(p);
}

void SetEventValue(TMiroBase& m, const std::string& value) {
  if (THashNode* w = m.Lookup(SJ("イベントの値"), false)) w->SetValue(value);
}

Parts::~Parts() {
  if (g_parts == this) g_parts = nullptr;
}

void Parts::Rewatch(Part& p) { InstallEvents(p); }

// The main window and its canvas are tagged as id 0 so that their input reports as the main form;
// a client resize first redocks children, then fires the change event of part 0.
Parts::Parts(TMiroBase& m, QtHost& host) : m(m), host(host) {
  g_parts = this;
  MainWindow& w = host.mainWindow();
  Tag(&w, 0);
  Tag(&w.canvas(), 0);
  PartInput::Get().Watch(*this, &w);
  PartInput::Get().Watch(*this, &w.canvas());
  w.onClientResized = [this] {
    Relayout(MainClient());
    Fire(0, kSlotChange);
  };
}

// Get(0) turns the main window's plain entry into a Part again after a restart.
void Parts::Reset() {
  nextX = nextY = 10;
  centring = false;
  lastTopMenu = -1;
  penStyle = brushStyle = 0;
  Get(0);
}

// Returns null for an id out of range, an empty slot, or an entry that is not a Part.
Part* Parts::Get(int id) {
  if (id < 0 || id >= m.Objects.Count()) return nullptr;
  TObjNode* node = m.Objects.Get(id);
  if (id == 0 && node && !dynamic_cast<Part*>(node)) {
    // The core registers the main window as a plain entry at every start.
    auto main = std::make_unique<Part>();
    main->name = node->name;
    main->id = 0;
    main->kind = kPartForm;
    main->object = &host.mainWindow();
    m.Objects.Put(0, std::move(main));
    node = m.Objects.Get(0);
  }
  return dynamic_cast<Part*>(node);
}

Part* Parts::Of(const THashNode* word) {
  if (!word || word->Kind != kPart) return nullptr;
  return Get(word->Id);
}

// A variable's value is taken as the part's name, one level deep: if variable A holds a part's
// name, that part is returned.
Part* Parts::Find(const std::string& name) {
  THashNode* w = m.Lookup(name, false);
  if (w && w->Kind == kVariable) w = m.Lookup(w->GetValue(), false);
  return Of(w);
}

int Parts::IdOf(const QObject* object) {
  if (!object) return -1;
  QVariant v = object->property("miroPart");
  return v.isValid() ? v.toInt() : -1;
}

void Parts::Tag(QObject* object, int id) {
  if (object) object->setProperty("miroPart", id);
}

// Only the first window ancestor counts; if it is neither the main window nor a form, the result
// is null without looking further up.
Part* Parts::WindowOf(QWidget* w) {
  for (QWidget* at = w; at; at = at->parentWidget()) {
    if (!at->isWindow()) continue;
    Part* p = Get(IdOf(at));
    if (p && (p->id == 0 || p->kind == kPartForm)) return p;
    return nullptr;
  }
  return nullptr;
}

// Falls back to 8 when the variable is missing, is not a strict integer, or lies outside int
// range.
int Parts::PlacementGap() {
  THashNode* w = m.Lookup(SJ("部品配置間隔"), false);
  if (!w) return 8;
  auto n = StrictInteger(w->GetValue());
  return n && *n >= INT32_MIN && *n <= INT32_MAX ? static_cast<int>(*n) : 8;
}

QWidget* Parts::MainClient() { return &host.mainWindow().canvas(); }

QWidget* Parts::ClientOf(Part& p) {
  if (p.id == 0) return MainClient();
  KindImpl* impl = KindOf(p.kind).impl;
  return impl ? impl->ClientArea(p) : nullptr;
}

QFont Parts::CurrentFont() {
  THashNode* face = m.Lookup(SJ("文字書体"), false);
  THashNode* size = m.Lookup(SJ("文字サイズ"), false);
  // A missing, zero or negative 文字サイズ gives 12 pt.
  int pt = size ? static_cast<int>(StrToValue(size->GetValue())) : 12;
  if (pt <= 0) pt = 12;
  return FontFromText(face ? face->GetValue() : SJ("ＭＳ ゴシック"), pt);
}

QColor Parts::CurrentColor() {
  THashNode* c = m.Lookup(SJ("文字色"), false);
  return ColorFromValue(c ? c->GetValue() : "0");
}

// ---- creation ----

Part& Parts::Create(PartKind kind, const std::string& name, const std::string* position) {
  // Any existing word with this name blocks creation, not just another part.
  if (m.Lookup(name, false))
    m.Raise(SJ("部品\"") + name + SJ("\"は、既に存在するので、作成できません。"));
  int x = nextX, y = nextY;
  if (position) {
    auto point = PartPoint(m, *position);
    if (!point)
      m.Raise(SJ("部品\"") + name + SJ("\"は、未定義なので、作成できません。座標指定に誤りがあります。\"") +
              *position + "\"");
    x = point->first;
    y = point->second;
  }
  KindImpl* impl = KindOf(kind).impl;
  if (kind == kPartBrowser && !BrowserFactory())
    m.Raise(SJ("ブラウザ部品を作成できません。ブラウザのライブラリ(libmiro_browser.so、Qt WebEngine)がありません。"));
  if (!impl || kind == kPartMenuItem)
    m.Raise(SJ("部品\"") + KindName(kind) + SJ("\"は、未定義なので、作成できません。"));
  const std::string& kindName = KindName(kind);
  std::string caption = name;
  // A name ending in its kind's name drops that suffix for the caption: "OKボタン" gives "OK", while
  // "ボタン" alone keeps "ボタン".
  if (EndsWith(name, kindName)) {
    caption = name.substr(0, name.size() - kindName.size());
    if (caption.empty()) caption = kindName;
  }
  auto part = std::make_unique<Part>();
  part->name = name;
  // The id is the count before Add, so the part lands at that index.
  part->id = m.Objects.Count();
  part->kind = kind;
  bool topLevel = kind == kPartForm || kind == kPartPopup;
  // Forms and popups are top-level windows; every other part starts on the main client.
  QWidget* parent = topLevel ? nullptr : MainClient();
  QObject* object = impl->Create(*part, parent, caption);
  part->object = object;
  Tag(object, part->id);
  QWidget* w = qobject_cast<QWidget*>(object);
  if (w && kind != kPartPopup) {
    QSize size = DefaultSize(kind);
    if (kind == kPartLabel) size = w->sizeHint();
    if (impl->TakesFont() || kind == kPartButton || kind == kPartCheck || kind == kPartTrack || kind == kPartLabel) {
      w->setFont(CurrentFont());
      // The label's hint changes with its font, so it is measured again after setFont.
      if (kind == kPartLabel) size = w->sizeHint();
    }
    if (kind == kPartLabel || kind == kPartForm) {
      QPalette pal = w->palette();
      // A label takes 文字色 as its text colour; a form gets a white background.
      pal.setColor(kind == kPartLabel ? QPalette::WindowText : QPalette::Window,
                   kind == kPartLabel ? CurrentColor() : QColor(Qt::white));
      w->setPalette(pal);
    }
    if (!size.isEmpty()) w->resize(size);
    // For example, with 'W' 11 px wide and the caption "OK" (2 bytes), the button is at least 22
    // px wide; a double-byte character counts twice, and the main window's font is used, not the
    // button's.
    if (kind == kPartButton) {
      // Wide enough for the caption: the width of "W" per byte.
      int want = QFontMetrics(host.mainWindow().font()).horizontalAdvance(QLatin1Char('W')) *
                 static_cast<int>(caption.size());
      if (w->width() < want) w->resize(want, w->height());
    }
  }
  Part& p = *part;
  m.Objects.Add(std::move(part));
  // Forms are centred on the primary screen's available area and leave nextX and nextY untouched.
  if (kind == kPartForm && w) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect area = screen->availableGeometry();
      w->move(area.x() + (area.width() - w->width()) / 2,
              area.y() + (area.height() - w->height()) / 2);
    }
    w->show();
  } else if (w && kind != kPartPopup) {
    // Centring overrides x only; parts stack downward, e.g. y 10, height 25 and gap 8 give nextY
    // 43, while nextX never moves.
    if (centring) x = (MainClient()->width() - w->width()) / 2;
    w->move(x, y);
    w->show();
    nextY = y + w->height() + PlacementGap();
  }
  InstallEvents(p);
  // Parts live in the global table: a part made inside a handler or a
  // subroutine keeps its name after it returns, as its window stays.
  auto word = std::make_shared<THashNode>(name, "", "", kindName, p.id, kPart, false);
  m.AddWord(m.Words.global, word);
  if (m.So) m.So->CopyFrom(*word);
  return p;
}

// Called again through Rewatch so that widgets built inside a part later are tagged and watched
// too.
void Parts::InstallEvents(Part& p) {
  QObject* object = p.object.data();
  if (!object) return;
  Tag(object, p.id);
  QWidget* w = qobject_cast<QWidget*>(object);
  if (!w || p.kind == kPartPopup) return;
  PartInput::Get().Watch(*this, w);
  // The inner widgets (viewports, the edit of a combo box, a form's image)
  // report as the part, unless they are parts of their own.
  for (QWidget* child : w->findChildren<QWidget*>()) {
    // A child tagged with another part's id belongs to that part; untagged children (-1) are
    // claimed for this one.
    if (IdOf(child) >= 0 && IdOf(child) != p.id) continue;
    Tag(child, p.id);
    PartInput::Get().Watch(*this, child);
  }
}

// ---- destruction ----

std::vector<int> Parts::ChildrenOf(QWidget* client) {
  std::vector<int> ids;
  if (!client) return ids;
  for (int id = 1; id < m.Objects.Count(); ++id) {
    Part* c = Get(id);
    if (!c) continue;
    QWidget* w = c->widget();
    if (w && w->parentWidget() == client) ids.push_back(id);
  }
  return ids;
}

// Children are destroyed depth first, through each client area, before the part itself.
void Parts::DestroyTree(Part& p, bool removeWord) {
  int id = p.id;
  KindImpl* kind = KindOf(p.kind).impl;
  std::vector<QWidget*> clients;
  if (id == 0) clients.push_back(MainClient());
  else if (kind) clients = kind->ClientAreas(p);
  for (QWidget* client : clients) DestroyOn(client);
  // Looked up again by id after the children are gone; if the slot is already empty, nothing more
  // is done.
  Part* self = Get(id);
  if (!self) return;
  if (KindImpl* impl = KindOf(self->kind).impl) impl->Clear(*self);
  QObject* object = self->object.data();
  if (QWidget* w = qobject_cast<QWidget*>(object)) w->hide();
  if (auto* a = qobject_cast<QAction*>(object)) a->setVisible(false);
  if (object) {
    // Untagging to -1 stops IdOf from mapping any late input from this object to the freed id.
    Tag(object, -1);
    destroyed.push_back(object);
  }
  // The name is copied before the slot is emptied, since self may not outlive the emptied slot.
  std::string name = self->name;
  m.Objects.Put(id, nullptr);
  if (removeWord) {
    THashNode* w = m.Lookup(name, false);
    // The word is removed only while it still names this part's id, so a newer word of the same
    // name survives; global scope first, otherwise every scope.
    if (w && w->Kind == kPart && w->Id == id) {
      if (!m.Words.global.Remove(name, false))
        for (auto& scope : m.Words.scopes) scope->Remove(name, false);
    }
  }
  // Freed from the event loop: a part may be destroyed by its own handler.
  if (object) object->deleteLater();
}

void Parts::Destroy(Part& p) {
  // The main window is never destroyed this way; DestroyAll also starts at id 1.
  if (p.id == 0) return;
  DestroyTree(p, true);
}

void Parts::DestroyOn(QWidget* client) {
  for (int child : ChildrenOf(client))
    if (Part* c = Get(child)) DestroyTree(*c, true);
}

// For a Part built elsewhere with its id, name and object already set.
Part& Parts::Register(std::unique_ptr<Part> part) {
  Part& p = *part;
  Tag(p.object.data(), p.id);
  auto word = std::make_shared<THashNode>(p.name, "", "", KindName(p.kind), p.id, kPart, false);
  m.Objects.Add(std::move(part));
  InstallEvents(p);
  m.AddWord(m.Words.global, word);
  if (m.So) m.So->CopyFrom(*word);
  return p;
}

void Parts::DestroyAll() {
  for (int id = 1; id < m.Objects.Count(); ++id)
    if (Part* p = Get(id)) DestroyTree(*p, true);
}

void Parts::FreeDestroyed() {
  // Entries that have become null are skipped.
  for (auto& o : destroyed)
    if (o) o->deleteLater();
  destroyed.clear();
}

// ---- placement ----

void Parts::PutOn(Part& child, Part& container) {
  QWidget* w = child.widget();
  QWidget* client = ClientOf(container);
  if (!w || !client) return;
  QPoint at = w->pos();
  // The position and visibility are saved first, because setParent hides the widget.
  bool shown = !w->isHidden();
  w->setParent(client);
  w->move(at);
  if (shown) w->show();  // a widget given a new parent is hidden
  PartInput::Get().WatchClient(*this, client);
  Relayout(client);
}

// Docks children in fixed order: all 上 parts, then 下, 左, 右, then every 全体 part fills what is left.
// On a 300x200 client with a 30-high top part and a 50-wide left part, the top part gets
// (0,0,300,30), the left part gets (0,30,50,170), and a 全体 part gets (50,30,250,170). Parts with
// any other layout value, or hidden ones, stay as they are.
void Parts::Relayout(QWidget* client) {
  if (!client) return;
  QRect free = client->rect();
  std::vector<Part*> clientParts;
  auto place = [&](const char* which) {
    const std::string side = Utf8ToSjis(which);
    for (int id : ChildrenOf(client)) {
      Part* p = Get(id);
      if (!p || p->layout != side) continue;
      QWidget* w = p->widget();
      if (!w || w->isHidden()) continue;
      if (side == SJ("上")) {
        w->setGeometry(free.left(), free.top(), free.width(), w->height());
        free.setTop(free.top() + w->height());
      } else if (side == SJ("下")) {
        // QRect's bottom is top+height-1, hence the +1; the same holds for right below.
        w->setGeometry(free.left(), free.bottom() + 1 - w->height(), free.width(), w->height());
        free.setBottom(free.bottom() - w->height());
      } else if (side == SJ("左")) {
        w->setGeometry(free.left(), free.top(), w->width(), free.height());
        free.setLeft(free.left() + w->width());
      } else if (side == SJ("右")) {
        w->setGeometry(free.right() + 1 - w->width(), free.top(), w->width(), free.height());
        free.setRight(free.right() - w->width());
      } else {
        clientParts.push_back(p);
      }
    }
  };
  for (const char* side : {"上", "下", "左", "右", "全体"}) place(side);
  for (Part* p : clientParts)
    if (QWidget* w = p->widget()) w->setGeometry(free);
}

void Parts::Recenter(Part& p) {
  if (!centring) return;
  QWidget* w = p.widget();
  if (!w || !w->parentWidget() || w->isWindow()) return;
  // Only the horizontal position changes; top-level windows are skipped.
  w->move(static_cast<int>((w->parentWidget()->width() - w->width()) * 0.5), w->y());
}

// ---- events ----

void Parts::Guard(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    try {
      m.HandleError(e);
    } catch (...) {
    }
  } catch (...) {
  }
}

// Queues the event rather than running it. The name is captured by value because the Part may be
// freed before the event runs, and alive drops the event if the id's slot is empty by then. before
// runs first, then イベントオブジェクト gets the part's name as a string.
void Parts::Fire(int id, EventSlot slot, std::function<void(TMiroBase&)> before) {
  Part* p = Get(id);
  if (!p || !p->events[slot].IsSet()) return;
  PendingEvent e;
  e.label = p->events[slot].pos;
  e.fileName = p->events[slot].fileName;
  e.scopeWhenIdle = true;
  std::string name = p->name;
  e.before = [this, id, name, before = std::move(before)](TMiroBase& m) {
    if (before) before(m);
    if (THashNode* obj = m.Lookup(SJ("イベントオブジェクト"), false)) {
      obj->SetValue(name);
      obj->TypeTag = "s";
    }
    if (THashNode* word = m.Lookup(name, false); word && m.So) m.So->CopyFrom(*word);
  };
  e.alive = [this, id] { return Get(id) != nullptr; };
  Guard([&] { PostEvent(m, std::move(e)); });
}

// Runs the handler nested at once, with no alive check and no type tag set on イベントオブジェクト.
void Parts::FireNow(Part& p, EventSlot slot) {
  if (!p.events[slot].IsSet()) return;
  PendingEvent e;
  e.label = p.events[slot].pos;
  e.fileName = p.events[slot].fileName;
  std::string name = p.name;
  e.before = [name](TMiroBase& m) {
    if (THashNode* obj = m.Lookup(SJ("イベントオブジェクト"), false)) obj->SetValue(name);
    if (THashNode* word = m.Lookup(name, false); word && m.So) m.So->CopyFrom(*word);
  };
  RunEventNested(m, std::move(e));
}

void Parts::Bind(Part& p, EventSlot slot, const std::string& raw) {
  EventBinding& b = p.events[slot];
  std::string value = Trimmed(raw);
  // An empty quoted value unbinds the slot.
  if (value == "\"\"" || value == "``") {
    b = {};
    return;
  }
  if (value.size() >= 2 && value.front() == '`' && value.back() == '`')
    value = UnquoteBackquoted(value).substr(1, UnquoteBackquoted(value).size() - 2);
  std::string name = value;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  // The label as named, or without a leading "*" or "●".
  auto findLabel = [&](std::string n) -> THashNode* {
    for (int pass = 0; pass < 2; ++pass) {
      if (n.empty()) return nullptr;
      THashNode* w = m.Lookup(n, false);
      if (w && w->Kind == kLabel) return w;
      if (n.rfind(SJ("●"), 0) == 0) n = n.substr(SJ("●").size());
      else if (n[0] == '*') n = n.substr(1);
      else return nullptr;
    }
    return nullptr;
  };
  if (THashNode* label = findLabel(name)) {
    // A label binding keeps the label's position and takes its file name from the word's TypeTag.
    b.text = value;
    b.pos = label->Label;
    b.fileName = label->TypeTag;
    return;
  }
  if (THashNode* w = m.Lookup(name, false); w && w->Kind == kVariable)
    m.Raise(SJ("計算式に誤りがあります。") +
            SJ("イベントに変数を設定することは出来ません。ラベルを指定してください。"));
  // Otherwise the value is inline code: one pair of outer parentheses is dropped, blank code
  // unbinds, and the rest is prepared as program text that runs from offset 0 in the current file.
  std::string code = value;
  if (code.size() >= 2 && code.front() == '(' && code.back() == ')')
    code = code.substr(1, code.size() - 2);
  if (Trimmed(code).empty()) {
    b = {};
    return;
  }
  b.text = value;
  b.pos = TextPos{PrepareProgramText(m, code), 0};
  b.fileName = m.FileName;
}

void Parts::SetVariable(const char* utf8Name, const std::string& value) {
  if (THashNode* w = m.Lookup(Utf8ToSjis(utf8Name), false)) w->SetValue(value);
}

namespace {

// Names are joined with CRLF in a fixed order; Shift and Ctrl with the left button give
// "Shift\r\nCtrl\r\nLeft".
std::string ModifierList(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons, bool dbl) {
  std::string out;
  auto add = [&](const char* s) {
    if (!out.empty()) out += "\r\n";
    out += s;
  };
  if (mods & Qt::ShiftModifier) add("Shift");
  if (mods & Qt::AltModifier) add("Alt");
  if (mods & Qt::ControlModifier) add("Ctrl");
  if (buttons & Qt::LeftButton) add("Left");
  if (buttons & Qt::RightButton) add("Right");
  if (buttons & Qt::MiddleButton) add("Middle");
  if (dbl) add("Double");
  return out;
}

}  // namespace

void Parts::SetMouse(int x, int y, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons,
                     bool dbl) {
  SetVariable("マウスX", std::to_string(x));
  SetVariable("マウスY", std::to_string(y));
  SetVariable("押された特殊キー", ModifierList(mods, buttons, dbl));
}

void Parts::SetKey(int vk, Qt::KeyboardModifiers mods) {
  SetVariable("押されたキー", std::to_string(vk));
  // The mouse buttons held at the time of the key are read from QApplication.
  SetVariable("押された特殊キー", ModifierList(mods, QApplication::mouseButtons(), false));
}

// ---- fonts and colours ----

QColor ColorFromValue(const std::string& text, bool* ok) {
  if (ok) *ok = true;
  std::string v = Trimmed(text);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (!v.empty() && v[0] == '#') {
    int rgb[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      size_t at = 1 + 2 * i;
      if (at + 1 < v.size() + 0 && at + 1 <= v.size() - 1) {
        int hi = hex(v[at]), lo = hex(v[at + 1]);
        rgb[i] = hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
      }
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
  }
  auto n = StrictInteger(v);
  if (!n) {
    if (ok) *ok = false;
    return QColor(0, 0, 0);
  }
  unsigned u = static_cast<unsigned>(*n);
  return QColor(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF);
}

// The inverse of the integer form of ColorFromValue: red in the low byte, blue in the third; alpha
// is dropped.
unsigned ColorToValue(const QColor& c) {
  return static_cast<unsigned>(c.red()) | static_cast<unsigned>(c.green()) << 8 |
         static_cast<unsigned>(c.blue()) << 16;
}

}  // namespace miro
