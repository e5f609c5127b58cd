// Buttons and frames: ボタン, ラベル, チェック, ラジオ, パネル, スクロール,
// スプリッター.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/sjis.h"
#include "gui/part_widgets.h"
#include "gui/parts.h"
#include "gui/qt_text.h"
#include "gui/text_lines.h"

namespace miro {
namespace {

// Maps the part kinds ボタン through スプリッター onto Qt widgets. Each KindImpl subclass builds its widget
// in Create and wires user actions to PartsEvent under the part's id. It then reads or writes
// text, value and items by casting p.widget() back to the type it built, so every cast relies on
// Create having made that widget for the part. RadioGroup holds the radio buttons behind a
// QButtonGroup whose ids are item indexes. ButtonKinds hands out one shared instance per kind, so
// the kind classes keep no per-part state.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  // Every line, the last one included, ends with CR LF, so {"A","B"} gives "A\r\nB\r\n" and an
  // empty list gives an empty string.
  for (auto& l : lines) out += l + "\r\n";
  return out;
}

class ButtonKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string& caption) override {
    auto* b = new QPushButton(ToQString(caption), parent);
    // Keeps the button from becoming an auto-default button that Return presses when it has focus
    // in a dialog.
    b->setAutoDefault(false);
    int id = p.id;
    QObject::connect(b, &QPushButton::clicked, b, [id] { PartsEvent(id, kSlotClick); });
    return b;
  }
  std::optional<std::string> Text(Part& p) override {
    return FromQString(static_cast<QPushButton*>(p.widget())->text());
  }
  bool SetText(Part& p, const std::string& text) override {
    auto* b = static_cast<QPushButton*>(p.widget());
    b->setText(ToQString(text));
    // The button grows to the text width plus 10 pixels but never shrinks: text 80 px wide on a 60
    // px button makes it 90 px, while a 120 px button keeps its width.
    int want = b->fontMetrics().horizontalAdvance(b->text()) + 10;
    if (b->width() < want) b->resize(want, b->height());
    return true;
  }
};

class LabelKind : public KindImpl {
 public:
  QObject* Create(Part&, QWidget* parent, const std::string& caption) override {
    auto* l = new ClickableLabel(parent);
    l->setText(ToQStringLines(caption));
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
  }
  std::optional<std::string> Text(Part& p) override {
    return FromQStringLines(static_cast<QLabel*>(p.widget())->text());
  }
  bool SetText(Part& p, const std::string& text) override {
    auto* l = static_cast<QLabel*>(p.widget());
    l->setText(ToQStringLines(text));
    // Unlike the button, the label is resized to its size hint either way, so shorter text shrinks
    // it.
    l->resize(l->sizeHint());
    return true;
  }
  void Clear(Part& p) override { static_cast<QLabel*>(p.widget())->clear(); }
};

class CheckKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string& caption) override {
    auto* c = new QCheckBox(ToQString(caption), parent);
    int id = p.id;
    QObject::connect(c, &QCheckBox::clicked, c, [id] { PartsEvent(id, kSlotClick); });
    return c;
  }
  std::optional<std::string> Text(Part& p) override {
    return FromQString(static_cast<QCheckBox*>(p.widget())->text());
  }
  bool SetText(Part& p, const std::string& text) override {
    static_cast<QCheckBox*>(p.widget())->setText(ToQString(text));
    return true;
  }
  std::optional<int> Value(Part& p) override {
    // Checked reads as 1 and unchecked as 0.
    return static_cast<QCheckBox*>(p.widget())->isChecked() ? 1 : 0;
  }
  bool SetValue(Part& p, int v) override {
    // Any nonzero value checks the box; setChecked emits no clicked signal, so no click event
    // follows.
    static_cast<QCheckBox*>(p.widget())->setChecked(v != 0);
    return true;
  }
  // Clear empties the caption and leaves the checked state as it was.
  void Clear(Part& p) override { static_cast<QCheckBox*>(p.widget())->setText({}); }
  bool Choose(Part& p, int) override {
    // The index is ignored: click() toggles the box and emits clicked, which reaches PartsEvent
    // just as a user click would.
    static_cast<QCheckBox*>(p.widget())->click();
    return true;
  }
};

// A radio group: a titled frame with one radio button per item.
class RadioGroup : public QGroupBox {
 public:
  // The button group is a QObject child of the frame, and the QVBoxLayout installs itself on the
  // frame through its parent argument; SetItems relies on layout() being that layout.
  explicit RadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
    new QVBoxLayout(this);
  }
  QButtonGroup* group() { return group_; }
  QList<QAbstractButton*> buttons() const { return group_->buttons(); }
  void SetItems(const std::vector<std::string>& items) {
    // Each old button is taken out of the group before it is deleted, so the group holds no stale
    // pointer.
    for (QAbstractButton* b : group_->buttons()) {
      group_->removeButton(b);
      delete b;
    }
    int i = 0;
    for (auto& item : items) {
      auto* b = new QRadioButton(ToQString(item), this);
      // Ids run 0, 1, 2 in item order, so checkedId equals the item's index as used by Value,
      // SetValue and Choose.
      group_->addButton(b, i++);
      layout()->addWidget(b);
    }
  }

 private:
  QButtonGroup* group_;
};

class RadioKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string& caption) override {
    auto* g = new RadioGroup(parent);
    int id = p.id;
    // idClicked fires for user clicks and click() but not for setChecked, so SetValue stays silent
    // while Choose raises the click event.
    QObject::connect(g->group(), &QButtonGroup::idClicked, g,
                     [id](int) { PartsEvent(id, kSlotClick); });
    return g;
  }
  static RadioGroup* G(Part& p) { return static_cast<RadioGroup*>(p.widget()); }
  std::optional<std::string> Text(Part& p) override {
    QAbstractButton* b = G(p)->group()->checkedButton();
    // With no checked button the text is an empty string.
    return b ? FromQString(b->text()) : std::string();
  }
  bool SetText(Part& p, const std::string& text) override {
    // Only the checked button is renamed; with none checked nothing changes.
    if (QAbstractButton* b = G(p)->group()->checkedButton()) b->setText(ToQString(text));
    return true;
  }
  std::optional<std::string> Items(Part& p) override {
    std::vector<std::string> lines;
    for (QAbstractButton* b : G(p)->buttons()) lines.push_back(FromQString(b->text()));
    return JoinLines(lines);
  }
  bool SetItems(Part& p, const std::string& text) override {
    G(p)->SetItems(SplitLines(text));
    // Called only after SetItems has made the new buttons, so they exist as children by then.
    WatchNewChildren(p);
    return true;
  }
  // Reads -1 while no button is checked.
  std::optional<int> Value(Part& p) override { return G(p)->group()->checkedId(); }
  bool SetValue(Part& p, int v) override {
    auto buttons = G(p)->buttons();
    // Out-of-range values are ignored yet still report success, whereas Choose reports false for
    // them.
    if (v < 0 || v >= buttons.size()) return true;
    buttons[v]->setChecked(true);
    return true;
  }
  bool Choose(Part& p, int i) override {
    auto buttons = G(p)->buttons();
    if (i < 0 || i >= buttons.size()) return false;
    buttons[i]->click();
    return true;
  }
  bool TakesFont() const override { return true; }
};

class PanelKind : public KindImpl {
 public:
  QObject* Create(Part&, QWidget* parent, const std::string&) override {
    auto* panel = new PanelWidget(parent);
    return panel;
  }
  std::optional<std::string> Text(Part& p) override {
    return FromQString(static_cast<PanelWidget*>(p.widget())->caption());
  }
  bool SetText(Part& p, const std::string& text) override {
    static_cast<PanelWidget*>(p.widget())->setCaption(ToQString(text));
    return true;
  }
  // Children of a panel are placed directly on the panel widget.
  QWidget* ClientArea(Part& p) override { return p.widget(); }
};

class ScrollBoxKind : public KindImpl {
 public:
  QObject* Create(Part&, QWidget* parent, const std::string&) override {
    return new ScrollBox(parent);
  }
  // Children go into the scroll box's content widget, not onto the box itself.
  QWidget* ClientArea(Part& p) override { return static_cast<ScrollBox*>(p.widget())->content(); }
};

class SplitterKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string&) override {
    auto* s = new SplitterBar(parent);
    int id = p.id;
    // Moving the bar is reported as a change event.
    s->onMoved = [id] { PartsEvent(id, kSlotChange); };
    // From now on the main window's image reports no mouse input.
    if (parent) parent->setProperty("miroNoMouse", true);
    return s;
  }
};

}  // namespace

KindImpl* ButtonKinds(PartKind kind) {
  // Function-local statics are built on first use and shared by every part of their kind.
  static ButtonKind button;
  static LabelKind label;
  static CheckKind check;
  static RadioKind radio;
  static PanelKind panel;
  static ScrollBoxKind scroll;
  static SplitterKind splitter;
  switch (kind) {
    case kPartButton: return &button;
    case kPartLabel: return &label;
    case kPartCheck: return &check;
    case kPartRadio: return &radio;
    case kPartPanel: return &panel;
    case kPartScrollBox: return &scroll;
    case kPartSplitter: return &splitter;
    // Kinds outside this group yield nullptr.
    default: return nullptr;
  }
}

}  // namespace miro
