// Menu kinds: メニュー (a QAction, made by the menu commands) and
// ポップアップ (a QMenu attached to parts as their context menu).
#include <QAction>
#include <QMenu>

#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parts.h"
#include "gui/qt_text.h"

namespace miro {

// Gives menu items and popup menus their Qt objects. MakeMenuItem builds the QAction for a メニュー
// part and turns its triggers into click events. SubmenuOf gives an item a QMenu on first request
// that lives and dies with it, and the two kinds read and write through these objects. A checkable
// item's mark is stored in the miroChecked property, which SetValue writes and each trigger
// restores.
QMenuBar* MenuBarOf(MainWindow& window) {
  QMenuBar* bar = window.menuBar();
  // Keeps the bar inside the window instead of a native platform menu bar.
  bar->setNativeMenuBar(false);
  return bar;
}

QMenu* SubmenuOf(QAction* item, QWidget* owner) {
  // An item that already has a submenu gets the same one back.
  if (QMenu* menu = item->menu<QMenu*>()) return menu;
  auto* menu = new QMenu(owner);
  menu->setTitle(item->text());
  item->setMenu(menu);
  // The menu goes with its item.
  QObject::connect(item, &QObject::destroyed, menu, &QObject::deleteLater);
  QObject::connect(item, &QAction::changed, menu, [item, menu] { menu->setTitle(item->text()); });
  return menu;
}

QAction* MakeMenuItem(Part& p, QObject* owner, const std::string& caption) {
  auto* a = new QAction(ToQString(caption), owner);
  if (caption == "-") a->setSeparator(true);
  int id = p.id;
  QObject::connect(a, &QAction::triggered, a, [a, id] {
    // A check mark is the program's to set: a choice leaves it as it was.
    if (a->isCheckable()) {
      QSignalBlocker block(a);
      // Qt has already toggled the mark by the time triggered runs; it is put back from
      // miroChecked with signals blocked.
      a->setChecked(a->property("miroChecked").toBool());
    }
    PartsEvent(id, kSlotClick);
  });
  return a;
}

namespace {

class MenuItemKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string& caption) override {
    return MakeMenuItem(p, parent, caption);
  }
  // The part's object is a QAction, not a widget, so it is reached through p.object.
  static QAction* A(Part& p) { return qobject_cast<QAction*>(p.object.data()); }
  std::optional<std::string> Text(Part& p) override { return FromQString(A(p)->text()); }
  bool SetText(Part& p, const std::string& t) override {
    A(p)->setText(ToQString(t));
    return true;
  }
  std::optional<int> Value(Part& p) override { return A(p)->isChecked() ? 1 : 0; }
  bool SetValue(Part& p, int v) override {
    // Setting a value makes the item checkable from then on.
    A(p)->setCheckable(true);
    A(p)->setProperty("miroChecked", v != 0);
    A(p)->setChecked(v != 0);
    return true;
  }
  bool Choose(Part& p, int) override {
    A(p)->trigger();
    return true;
  }
};

class PopupKind : public KindImpl {
 public:
  QObject* Create(Part&, QWidget*, const std::string& caption) override {
    auto* menu = new QMenu;
    menu->setTitle(ToQString(caption));
    return menu;
  }
};

}  // namespace

KindImpl* MenuKinds(PartKind kind) {
  static MenuItemKind item;
  static PopupKind popup;
  switch (kind) {
    case kPartMenuItem: return &item;
    case kPartPopup: return &popup;
    default: return nullptr;
  }
}

}  // namespace miro
