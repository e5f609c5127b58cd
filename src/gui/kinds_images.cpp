// Picture kinds: イメージ (an image over a QImage), フォーム (a window with its
// own image), アニメ (an animation box) and トラック (a tracker frame).
#include "gui/part_widgets.h"
#include "gui/parts.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

// Builds the picture kinds and routes their callbacks to PartsEvent under the part's id. FormKind
// alone ignores the parent and makes a separate top-level window, whose canvas is the client area
// for its children. When that window resizes, the current Parts relays out the canvas before the
// change event goes out. AnimeKind exposes the animation's interval as its value.
class ImageKind : public KindImpl {
 public:
  QObject* Create(Part&, QWidget* parent, const std::string&) override {
    return new ImageBox(parent);
  }
  void Clear(Part& p) override { static_cast<ImageBox*>(p.widget())->clearImage(); }
};

class FormKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget*, const std::string& caption) override {
    auto* f = new FormWindow;
    f->setWindowTitle(ToQString(caption));
    int id = p.id;
    f->onClosed = [id] { PartsEvent(id, kSlotClose); };
    f->onResized = [f, id] {
      // Relayout runs inside Guard and only when a Parts is current; the change event is sent even
      // when none is.
      if (Parts* parts = CurrentParts()) parts->Guard([&] { parts->Relayout(f->canvas()); });
      PartsEvent(id, kSlotChange);
    };
    return f;
  }
  static FormWindow* F(Part& p) { return static_cast<FormWindow*>(p.widget()); }
  std::optional<std::string> Text(Part& p) override { return FromQString(F(p)->windowTitle()); }
  bool SetText(Part& p, const std::string& t) override {
    F(p)->setWindowTitle(ToQString(t));
    return true;
  }
  QWidget* ClientArea(Part& p) override { return F(p)->canvas(); }
  void Clear(Part& p) override { F(p)->close(); }
};

class AnimeKind : public KindImpl {
 public:
  QObject* Create(Part&, QWidget* parent, const std::string&) override {
    return new AnimeBox(parent);
  }
  static AnimeBox* A(Part& p) { return static_cast<AnimeBox*>(p.widget()); }
  std::optional<int> Value(Part& p) override { return A(p)->interval; }
  bool SetValue(Part& p, int v) override {
    A(p)->interval = v;
    // A new interval restarts the animation only when frames are loaded; before that the value is
    // just stored.
    if (!A(p)->frames.empty()) A(p)->Start();
    return true;
  }
  void Clear(Part& p) override { A(p)->Clear(); }
};

class TrackKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string&) override {
    auto* t = new TrackBox(parent);
    int id = p.id;
    t->onChanged = [id] { PartsEvent(id, kSlotChange); };
    return t;
  }
};

}  // namespace

KindImpl* ImageKinds(PartKind kind) {
  // One shared instance per kind; other kinds yield nullptr.
  static ImageKind image;
  static FormKind form;
  static AnimeKind anime;
  static TrackKind track;
  switch (kind) {
    case kPartImage: return &image;
    case kPartForm: return &form;
    case kPartAnime: return &anime;
    case kPartTrack: return &track;
    default: return nullptr;
  }
}

}  // namespace miro
