/*
 * Turns Qt input on part widgets into part events. One PartInput object, made on the first Get and
 * never freed, is installed as the event filter of each watched widget. eventFilter relays out
 * client areas when they resize and maps the widget to a part id with Parts::IdOf. It then hands
 * mouse, key and drag events to Mouse, Key and Drop. Each of these records the input state
 * (position and buttons, key, dropped names) and also passes a "before" callback to Parts::Fire
 * that records it again ahead of the handler. Watch and WatchClient store the Parts object; until
 * one of them has run, eventFilter passes everything on.
 */
#include "gui/part_input.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <map>

#include "core/sjis.h"
#include "gui/parts.h"
#include "gui/qt_text.h"
#include "gui/tree_paths.h"

namespace miro {
namespace {

// Kinds whose click and double click come from the mouse itself; the others
// report clicks from their own signals (buttons, check boxes, radio groups,
// combo boxes, menus) or have none.
bool ClicksFromMouse(PartKind k) {
  // The listed kinds take click and double click from mouse events here; every other kind returns
  // false.
  switch (k) {
    case kPartEdit: case kPartImage: case kPartList: case kPartMemo: case kPartForm: case kPartGrid: case kPartLabel:
    case kPartTrack: case kPartAnime: case kPartPanel: case kPartTextEditor: case kPartScrollBox: case kPartTree:
      return true;
    default:
      return false;
  }
}

// A combo box reports its single click from its own signal but its double click from the mouse.
bool DoubleClicksFromMouse(PartKind k) {
  return ClicksFromMouse(k) || k == kPartCombo;
}

}  // namespace

PartInput& PartInput::Get() {
  static PartInput* input = new PartInput;  // lives as long as the application
  return *input;
}

void PartInput::Watch(Parts& parts, QWidget* w) {
  // parts_ is set even when the widget is null or already watched, so the latest Parts passed in
  // is the one used.
  parts_ = &parts;
  // The dynamic property marks widgets that have already been set up, so later calls return early.
  if (!w || w->property("miroWatched").toBool()) return;
  w->setProperty("miroWatched", true);
  w->installEventFilter(this);
  // Mouse tracking makes MouseMove arrive with no button held, which feeds the mouse-move event.
  w->setMouseTracking(true);
}

void PartInput::WatchClient(Parts& parts, QWidget* client) {
  parts_ = &parts;
  if (!client || client->property("miroClient").toBool()) return;
  client->setProperty("miroClient", true);
  client->installEventFilter(this);
}

bool PartInput::eventFilter(QObject* watched, QEvent* event) {
  if (!parts_) return false;
  QWidget* w = qobject_cast<QWidget*>(watched);
  if (!w) return false;
  // A client area's resize lays out the parts on it, inside Guard. Processing then goes on, so a
  // client that is also a part still gets its input handled.
  if (event->type() == QEvent::Resize && w->property("miroClient").toBool()) {
    Parts* parts = parts_;
    // parts_ is copied into a local that the lambda captures by reference.
    parts->Guard([&] { parts->Relayout(w); });
  }
  int id = Parts::IdOf(w);
  // Widgets with no part id pass every event through untouched.
  if (id < 0) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      // Each handler returns false except on release, so the widget still processes its own input.
      return Mouse(w, id, event);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return Key(w, id, event);
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return Drop(w, id, event);
    default:
      return false;
  }
}

bool PartInput::Mouse(QWidget* w, int id, QEvent* event) {
  Parts& parts = *parts_;
  Part* p = parts.Get(id);
  if (!p) return false;
  auto* me = static_cast<QMouseEvent*>(event);
  // An event passed on from a part standing on this one is that part's.
  if (QWidget* child = w->childAt(me->position().toPoint())) {
    int childId = Parts::IdOf(child);
    if (childId >= 0 && childId != id) return false;
  }
  // For the main window (id 0) the watched widget itself is the reference; other parts use their
  // own widget.
  QWidget* partWidget = p->id == 0 ? w : p->widget();
  if (!partWidget) return false;
  // When the watched widget lies inside the part widget (a viewport, for example), the position is
  // mapped into the part widget's coordinates; otherwise it stays local.
  QPoint pos = w == partWidget || !partWidget->isAncestorOf(w)
                   ? me->position().toPoint()
                   : w->mapTo(partWidget, me->position().toPoint());
  if (p->id == 0 && w->isWindow()) return false;  // the main window's frame, not its image
  // Widgets flagged miroNoMouse are skipped for the main window.
  if (p->id == 0 && w->property("miroNoMouse").toBool()) return false;
  bool dbl = event->type() == QEvent::MouseButtonDblClick;
  Qt::MouseButtons buttons = me->buttons();
  // On release, buttons() no longer holds the released button, so it is added back to report which
  // button went up.
  if (event->type() == QEvent::MouseButtonRelease) buttons |= me->button();
  auto setMouse = [pos, mods = me->modifiers(), buttons, dbl](TMiroBase& m, Parts& ps) {
    ps.SetMouse(pos.x(), pos.y(), mods, buttons, dbl);
  };
  // The mouse state is set now and set again by before, which Fire receives along with the event.
  parts.Guard([&] { setMouse(parts.m, parts); });
  auto before = [&parts, setMouse](TMiroBase& m) { setMouse(m, parts); };
  // The main window takes the image kind's mouse rules.
  PartKind kind = p->id == 0 ? kPartImage : p->kind;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      parts.Fire(id, kSlotMouseDown, before);
      // An animation reports its click on the left press; the release path below leaves it out.
      if (kind == kPartAnime && me->button() == Qt::LeftButton) parts.Fire(id, kSlotClick, before);
      return false;
    case QEvent::MouseButtonDblClick:
      // The second press of a double click arrives as a double-click event, so mouse-down is fired
      // here too, after the double click.
      if (DoubleClicksFromMouse(kind)) parts.Fire(id, kSlotDblClick, before);
      parts.Fire(id, kSlotMouseDown, before);
      return false;
    case QEvent::MouseMove:
      parts.Fire(id, kSlotMouseMove, before);
      return false;
    default:
      break;
  }
  // Release: the widget handles it first (a button reports its click),
  // then the click of kinds that take it from the mouse, then mouse up.
  QPointer<QWidget> guard(w);
  // The filter is removed while the event is resent, so the widget handles it without re-entering
  // this filter. The QPointer covers the widget being destroyed by its own handler.
  w->removeEventFilter(this);
  QCoreApplication::sendEvent(w, event);
  if (guard) guard->installEventFilter(this);
  // A click counts only if the release lies inside the part. Pressing and then dragging out still
  // fires mouse-up but no click.
  bool inside = partWidget->rect().contains(pos);
  if (ClicksFromMouse(kind) && kind != kPartAnime && me->button() == Qt::LeftButton && inside) {
    if (auto* tree = qobject_cast<QTreeWidget*>(partWidget); tree && kind == kPartTree) {
      // A tree's click tells the selected node's path.
      std::string path = tree->currentItem() ? TreePathOf(tree->currentItem()) : std::string();
      parts.Fire(id, kSlotClick, [before, path](TMiroBase& m) {
        before(m);
        SetEventValue(m, path);
      });
    } else {
      parts.Fire(id, kSlotClick, before);
    }
  }
  parts.Fire(id, kSlotMouseUp, before);
  // True stops Qt from delivering the release again, because sendEvent has already given it to the
  // widget.
  return true;
}

bool PartInput::Key(QWidget* w, int id, QEvent* event) {
  Parts& parts = *parts_;
  QWidget* focus = QApplication::focusWidget();
  // Only the first delivery counts: keys passed on to parents are not new.
  if (focus ? (focus != w && focus->focusProxy() != w) : !w->isWindow()) return false;
  auto* ke = static_cast<QKeyEvent*>(event);
  // VirtualKeyOf maps the Qt key to a virtual-key code, or 0 when none is known.
  int vk = VirtualKeyOf(ke->key(), ke->text());
  Qt::KeyboardModifiers mods = ke->modifiers();
  auto before = [&parts, vk, mods](TMiroBase&) { parts.SetKey(vk, mods); };
  EventSlot slot = event->type() == QEvent::KeyPress ? kSlotKeyDown : kSlotKeyUp;
  Part* window = parts.WindowOf(w);
  // The part's window receives the key first and the part second. The window is skipped when it is
  // the part itself.
  if (window && window->id != id) parts.Fire(window->id, slot, before);
  parts.Fire(id, slot, before);
  // Returning false lets the widget still type the key.
  return false;
}

bool PartInput::Drop(QWidget* w, int id, QEvent* event) {
  Parts& parts = *parts_;
  Part* p = parts.Get(id);
  QWidget* partWidget = p ? p->widget() : nullptr;
  // Only widgets whose drops were enabled (the file-drop property) take part.
  if (!p || !partWidget || !partWidget->acceptDrops()) return false;
  auto* de = static_cast<QDropEvent*>(event);
  if (!de->mimeData() || !de->mimeData()->hasUrls()) return false;
  // Drag enter and drag move carrying URLs are accepted, which allows the drop to follow.
  if (event->type() != QEvent::Drop) {
    de->acceptProposedAction();
    return true;
  }
  std::string names;
  for (const QUrl& url : de->mimeData()->urls()) {
    // A non-local URL is passed as its full URL text.
    QString file = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (file.trimmed().isEmpty()) continue;
    // Names are joined with CRLF and blank ones are skipped: dropping a and b gives "a\r\nb".
    if (!names.empty()) names += "\r\n";
    names += FromQString(file.trimmed());
  }
  de->acceptProposedAction();
  parts.Guard([&] {
    // イベントの値 is set now, and the handler's before step sets it again to the same names.
    parts.SetVariable("イベントの値", names);
    // When a drop handler is bound, the names go only to it and the part's content is left alone.
    if (p->events[kSlotDrop].IsSet()) {
      parts.Fire(id, kSlotDrop, [&parts, names](TMiroBase&) {
        parts.SetVariable("イベントの値", names);
      });
      return;
    }
    // Without a handler, text kinds take the names themselves.
    KindImpl* impl = KindOf(p->kind).impl;
    if (!impl) return;
    // An edit's text is replaced by the names.
    if (p->kind == kPartEdit) impl->SetText(*p, names);
    else if (p->kind == kPartList || p->kind == kPartMemo) {
      // A list appends to its items and a memo to its text.
      std::string all = impl->Items(*p).value_or("");
      if (p->kind == kPartMemo) all = impl->Text(*p).value_or("");
      // A CRLF is added before the names when the existing text is at least two bytes long and
      // does not already end with one: "ab" becomes "ab\r\n" plus names.
      if (!all.empty() && all.size() >= 2 && all.compare(all.size() - 2, 2, "\r\n") != 0)
        all += "\r\n";
      all += names;
      if (p->kind == kPartMemo) impl->SetText(*p, all);
      else impl->SetItems(*p, all);
    }
  });
  return true;
}

// ---- virtual-key codes ----

int VirtualKeyOf(int key, const QString& text) {
  // Letter and digit key codes are returned unchanged.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;   // 'A'..'Z' = 0x41..0x5A
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;   // '0'..'9' = 0x30..0x39
  // Function keys count up from 0x70: F5 gives 0x70 + 4 = 0x74.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  // The map is built once, on the first call.
  static const std::map<int, int> kTable = {
      {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09}, {Qt::Key_Backtab, 0x09},
      {Qt::Key_Clear, 0x0C}, {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D},
      {Qt::Key_Shift, 0x10}, {Qt::Key_Control, 0x11}, {Qt::Key_Alt, 0x12},
      {Qt::Key_Pause, 0x13}, {Qt::Key_CapsLock, 0x14}, {Qt::Key_Escape, 0x1B},
      {Qt::Key_Henkan, 0x1C}, {Qt::Key_Muhenkan, 0x1D}, {Qt::Key_Zenkaku_Hankaku, 0xF4},
      {Qt::Key_Hiragana_Katakana, 0xF2}, {Qt::Key_Kanji, 0x19},
      {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
      {Qt::Key_End, 0x23}, {Qt::Key_Home, 0x24}, {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26},
      {Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28}, {Qt::Key_Print, 0x2C},
      {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E}, {Qt::Key_Help, 0x2F},
      {Qt::Key_Meta, 0x5B}, {Qt::Key_Menu, 0x5D}, {Qt::Key_NumLock, 0x90},
      {Qt::Key_ScrollLock, 0x91},
      // The OEM keys of a Japanese keyboard.
      {Qt::Key_Colon, 0xBA}, {Qt::Key_Asterisk, 0xBA}, {Qt::Key_Semicolon, 0xBB},
      {Qt::Key_Plus, 0xBB}, {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC},
      {Qt::Key_Minus, 0xBD}, {Qt::Key_Equal, 0xBD}, {Qt::Key_Period, 0xBE},
      {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Question, 0xBF},
      {Qt::Key_At, 0xC0}, {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
      {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_yen, 0xDC}, {Qt::Key_Bar, 0xDC},
      {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD},
      {Qt::Key_AsciiCircum, 0xDE}, {Qt::Key_AsciiTilde, 0xDE}, {Qt::Key_Backslash, 0xE2},
      {Qt::Key_Underscore, 0xE2},
      // Shifted digits on a Japanese keyboard: the digit's key.
      {Qt::Key_Exclam, 0x31}, {Qt::Key_QuoteDbl, 0x32}, {Qt::Key_NumberSign, 0x33},
      {Qt::Key_Dollar, 0x34}, {Qt::Key_Percent, 0x35}, {Qt::Key_Ampersand, 0x36},
      {Qt::Key_Apostrophe, 0x37}, {Qt::Key_ParenLeft, 0x38}, {Qt::Key_ParenRight, 0x39},
  };
  auto it = kTable.find(key);
  if (it != kTable.end()) return it->second;
  // This fallback covers a single letter whose key code is outside the ranges above. Only the low
  // byte of the uppercased code unit is kept.
  if (text.size() == 1 && text[0].isLetter()) return text[0].toUpper().unicode() & 0xFF;
  // Keys with no mapping give 0.
  return 0;
}

}  // namespace miro
