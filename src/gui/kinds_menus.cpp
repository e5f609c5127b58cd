// Menu kinds: メニュー (a QAction, made by the menu commands) and
// ポップアップ (a QMenu attached to parts as their context menu).
#include <QAction>
#include <QMenu>

#include "gui/parts.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

class MenuItemKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string& caption) override {
    auto* a = new QAction(ToQString(caption), parent);
    int id = p.id;
    QObject::connect(a, &QAction::triggered, a, [id] { PartsEvent(id, kSlotClick); });
    return a;
  }
  static QAction* A(Part& p) { return qobject_cast<QAction*>(p.object.data()); }
  std::optional<std::string> Text(Part& p) override { return FromQString(A(p)->text()); }
  bool SetText(Part& p, const std::string& t) override {
    A(p)->setText(ToQString(t));
    return true;
  }
  std::optional<int> Value(Part& p) override { return A(p)->isChecked() ? 1 : 0; }
  bool SetValue(Part& p, int v) override {
    A(p)->setCheckable(true);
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
