// Parts: the windows controls a program creates, names and wires to its
// labels. A part is an entry of the interpreter's parts list (its index is
// its id, 0 being the main window), a word of kind "part" holding the id,
// and a Qt object: a widget, or a QAction / QMenu for the menu kinds.
// Every text here is CP932.
#pragma once
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/interp.h"

class QTabWidget;

namespace miro {

class QtHost;
class TrayIcon;

// The kinds in the order in which their names are compared.
enum PartKind : int {
  kPartButton, kPartEdit, kPartImage, kPartBar, kPartCombo, kPartList, kPartMemo, kPartForm, kPartGrid, kPartLabel, kPartCheck,
  kPartTrack, kPartAnime, kPartMenuItem, kPartBrowser, kPartPanel, kPartTextEditor, kPartRadio, kPartScrollBox, kPartTabs,
  kPartTree, kPartRichEdit, kPartSplitter, kPartPopup, kPartKindCount
};

// The twelve event slots.
enum EventSlot : int {
  kSlotEvent, kSlotClick, kSlotDblClick, kSlotMouseDown, kSlotMouseUp, kSlotKeyDown,
  kSlotKeyUp, kSlotChange, kSlotMouseMove, kSlotDrop, kSlotClose, kSlotOpen, kSlotCount
};

// An event slot: a label's position, or inline program text prepared once.
struct EventBinding {
  std::string text;  // the inline text as the program gave it
  TextPos pos;
  std::string fileName;
  bool IsSet() const { return pos.IsSet(); }
};

struct Part : TObjNode {
  int id = 0;
  PartKind kind = kPartButton;
  QPointer<QObject> object;
  std::array<EventBinding, kSlotCount> events;
  std::string pocket;
  std::string layout;  // "" (none), "なし", "上", "下", "左", "右" or "全体"
  std::string kindName() const;
  QWidget* widget() const { return qobject_cast<QWidget*>(object.data()); }
};

// What one kind does. The content accessors give nothing when the kind lacks
// that content; the writers return false then.
class KindImpl {
 public:
  virtual ~KindImpl() = default;
  // Makes the Qt object and wires the kind's own signals. parent is the
  // client area the part stands on (null for top-level kinds).
  virtual QObject* Create(Part& p, QWidget* parent, const std::string& caption) = 0;

  virtual std::optional<std::string> Text(Part&) { return std::nullopt; }
  virtual bool SetText(Part&, const std::string&) { return false; }
  virtual std::optional<std::string> Items(Part&) { return std::nullopt; }
  virtual bool SetItems(Part&, const std::string&) { return false; }
  virtual std::optional<int> Value(Part&) { return std::nullopt; }
  virtual bool SetValue(Part&, int) { return false; }
  virtual std::optional<std::string> SelText(Part&) { return std::nullopt; }
  virtual bool SetSelText(Part&, const std::string&) { return false; }
  virtual std::optional<int> SelStart(Part&) { return std::nullopt; }
  virtual bool SetSelStart(Part&, int) { return false; }
  virtual std::optional<int> SelLength(Part&) { return std::nullopt; }
  virtual bool SetSelLength(Part&, int) { return false; }
  virtual std::optional<int> Editable(Part&) { return std::nullopt; }
  virtual bool SetEditable(Part&, int) { return false; }
  virtual std::optional<int> Row(Part&) { return std::nullopt; }
  virtual bool SetRow(Part&, int) { return false; }
  virtual std::optional<int> Column(Part&) { return std::nullopt; }
  virtual bool SetColumn(Part&, int) { return false; }
  // Emptied before the part is destroyed.
  virtual void Clear(Part&) {}
  // Chooses item index (0-based) as a click on it would; false when the
  // kind has no items or the index is out of range.
  virtual bool Choose(Part&, int) { return false; }
  // The widget that children of a container part stand on.
  virtual QWidget* ClientArea(Part&) { return nullptr; }
  // Every client area, the hidden pages of a tab part too.
  virtual std::vector<QWidget*> ClientAreas(Part& p) {
    QWidget* w = ClientArea(p);
    return w ? std::vector<QWidget*>{w} : std::vector<QWidget*>{};
  }
  // Items kept sorted (ソート); false when the kind cannot sort.
  virtual bool SetSorted(Part&, bool) { return false; }
  // Whether the kind takes the current text font at creation.
  virtual bool TakesFont() const { return false; }
};

// The table of kinds: name (CP932) and implementation.
struct KindEntry {
  const char* name;  // UTF-8
  KindImpl* impl;
};
const KindEntry& KindOf(PartKind kind);
const std::string& KindName(PartKind kind);
// The kind whose name equals the text, or -1.
int KindByName(const std::string& name);

// Kind implementations, one family per file.
KindImpl* ButtonKinds(PartKind kind);  // kinds_buttons.cpp
KindImpl* TextKinds(PartKind kind);    // kinds_text.cpp
KindImpl* ListKinds(PartKind kind);    // kinds_lists.cpp
KindImpl* ImageKinds(PartKind kind);   // kinds_images.cpp
KindImpl* MenuKinds(PartKind kind);    // kinds_menus.cpp
KindImpl* BrowserKinds(PartKind kind); // kinds_browser.cpp
// Removes a page of a タブページ part with the parts standing on it.
void RemoveTabPage(QTabWidget* tabs, int index);


// The parts of one interpreter and the per-run placement state.
class Parts {
 public:
  Parts(TMiroBase& m, QtHost& host);
  ~Parts();
  void Rewatch(Part& p);

  TMiroBase& m;
  QtHost& host;

  // The entry of an id; null when there is none (destroyed or never made).
  Part* Get(int id);
  // The part a word stands for (its id); null when none.
  Part* Of(const THashNode* word);
  // The part whose name (or the name a variable holds) is given.
  Part* Find(const std::string& name);
  // The id a Qt object belongs to, -1 when none.
  static int IdOf(const QObject* object);
  static void Tag(QObject* object, int id);
  // The window part (main window or form) a widget stands on.
  Part* WindowOf(QWidget* w);

  // Creation ("作成"): raises the Part's errors.
  Part& Create(PartKind kind, const std::string& name, const std::string* position);
  // Destruction: entry, word and (deferred) widget; containers take their
  // children along.
  void Destroy(Part& p);
  void DestroyAll();
  // Destroys the parts standing on a client area (a tab page being freed).
  void DestroyOn(QWidget* client);
  // The id the next part gets, and the entry of a part made outside Create
  // (menu items): tag, entry, word and そ.
  int NextId() const { return m.Objects.Count(); }
  Part& Register(std::unique_ptr<Part> part);
  // Frees the widgets of destroyed parts (deferred deletion).
  void FreeDestroyed();

  // Moves a part onto a container part.
  void PutOn(Part& child, Part& container);
  QWidget* ClientOf(Part& p);
  // Where new parts go on the main window.
  QWidget* MainClient();

  // Our own layout pass over the parts standing on a client area.
  void Relayout(QWidget* client);
  // Re-centres a part horizontally when centring is on.
  void Recenter(Part& p);

  // Queues the part's event of the given slot. before() runs right before
  // the handler (at the safe point); it is skipped with the handler when
  // the slot is empty or the part is gone by then.
  void Fire(int id, EventSlot slot, std::function<void(TMiroBase&)> before = nullptr);
  // Runs slot 0 now as a nested run ("イベント" read in an expression).
  void FireNow(Part& p, EventSlot slot);
  // Runs fn and turns any error into the program's error handling; every
  // Qt callback goes through it.
  void Guard(const std::function<void()>& fn);

  // Binding of an event property value to a slot.
  void Bind(Part& p, EventSlot slot, const std::string& value);

  // System variables written by events.
  void SetVariable(const char* utf8Name, const std::string& value);
  void SetMouse(int x, int y, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons, bool dbl);
  void SetKey(int vk, Qt::KeyboardModifiers mods);

  int PlacementGap();
  int nextX = 10, nextY = 10;
  bool centring = false;
  int lastTopMenu = -1;  // the id of the last menu made in the menu bar
  std::unique_ptr<TrayIcon> tray;  // made on first use
  // The style numbers of "ペンスタイル設定" and "塗りスタイル設定".
  int penStyle = 0, brushStyle = 0;
  std::vector<QPointer<QObject>> destroyed;  // waiting for deferred deletion

  // The current text font (文字書体, 文字サイズ) and colour (文字色).
  QFont CurrentFont();
  QColor CurrentColor();

  // Starts a new run: the main window's entry and the per-run state.
  void Reset();

 private:
  void InstallEvents(Part& p);
  void DestroyTree(Part& p, bool removeWord);
  std::vector<int> ChildrenOf(QWidget* client);
};

Parts& PartsOf(TMiroBase& m);
Parts* CurrentParts();
// For the signals of widgets: fires an event of the part with that id in the
// running interpreter's parts.
void PartsEvent(int id, EventSlot slot, std::function<void(TMiroBase&)> before = nullptr);
// イベントの値 := value.
void SetEventValue(TMiroBase& m, const std::string& value);
// Watches the inner widgets a part made after its creation.
void WatchNewChildren(Part& p);
// Sets the interpreter's hooks for part values and properties.
void InstallParts(TMiroBase& m);

// Colours in the platform encoding (red in the low byte) and back.
QColor ColorFromValue(const std::string& value, bool* ok = nullptr);
unsigned ColorToValue(const QColor& c);
// The Windows virtual-key code of a Qt key, 0 when none.
int VirtualKeyOf(int qtKey, const QString& text);
// A font text of 文字書体 with a default size.
QFont FontFromText(const std::string& text, int defaultSize);

}  // namespace miro
