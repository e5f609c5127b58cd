// The properties of parts ("ボタン1のテキスト"): one table of names, each with
// its reader and writer. Names are compared after width normalisation and
// folding. A reader gives nothing where the kind lacks the property (an
// error); a writer returns false there.
#include <QAbstractScrollArea>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <cmath>

#include "core/number.h"
#include "core/paths.h"
#include "core/prepare.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "gui/browser_api.h"
#include "gui/part_coords.h"
#include "gui/part_input.h"
#include "gui/part_props.h"
#include "gui/part_widgets.h"
#include "gui/parts.h"
#include "gui/picture_files.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"
#include "gui/text_lines.h"

namespace miro {
namespace {

// The reader's text plus a type code, which ReadPartProperty copies into curType; Num gives "e"
// and Str gives "s".
struct Reading {
  std::string text;
  const char* type = "s";
};
using Read = std::optional<Reading>;

// Everything one property access needs. raw is an empty string on reads, and impl may be null.
struct Ctx {
  TMiroBase& m;
  Parts& parts;
  Part& p;
  const std::string& raw;  // the value as written (writes only)
  KindImpl* impl;

  QWidget* w() const { return p.widget(); }
  bool IsMain() const { return p.id == 0; }
  // True for the main window as well as for form parts.
  bool IsForm() const { return p.id == 0 || p.kind == kPartForm; }
  // Each call evaluates raw afresh.
  std::string Eval() const { return m.EvaluateValue(raw); }
  // Integer text: the evaluated text read strictly, def when it is no integer.
  int IntText(int def) const {
    auto n = StrictInteger(Trim(Eval()));
    // Text that is not a strict integer, such as "12.5", or that lies outside int32 gives def.
    return n && *n >= INT32_MIN && *n <= INT32_MAX ? static_cast<int>(*n) : def;
  }
  // An evaluated number truncated toward zero.
  int Number() const {
    long double v = StrToValue(Eval());
    // NaN fails both comparisons and gives 0, as does anything outside ±2e9; 3.9 gives 3 and -3.9
    // gives -3.
    if (!(v > -2e9L && v < 2e9L)) return 0;
    return static_cast<int>(v);
  }
  static std::string Trim(std::string s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
  }
  THashNode* Word() const {
    THashNode* w = m.Lookup(p.name, false);
    // The word is used only while the name still looks up to a part word with this id, so another
    // object under the same name is never written.
    return w && w->Kind == kPart && w->Id == p.id ? w : nullptr;
  }
  void StoreWordValue(const std::string& v) const {
    if (THashNode* word = Word()) word->SetValue(v);
  }
  std::string WordValue() const {
    THashNode* word = Word();
    return word ? word->GetValue() : std::string();
  }
};

Reading Num(long long v) { return {std::to_string(v), "e"}; }
Reading Str(std::string s) { return {std::move(s), "s"}; }

// ---- geometry ----

QRect Geometry(const Ctx& c) {
  // The main window reports its position together with its client size.
  if (c.IsMain()) {
    MainWindow& mw = c.parts.host.mainWindow();
    return QRect(mw.pos(), mw.ClientSize());
  }
  QWidget* w = c.w();
  if (!w) return {};
  // A form pairs pos() with its inner size rather than using geometry().
  if (c.p.kind == kPartForm) return QRect(w->pos(), w->size());
  return w->geometry();
}

void SetGeometry(const Ctx& c, QRect g) {
  if (c.IsMain()) {
    MainWindow& mw = c.parts.host.mainWindow();
    mw.move(g.topLeft());
    // Negative sizes are clamped to 0.
    mw.SetClientSize(std::max(g.width(), 0), std::max(g.height(), 0));
    return;
  }
  QWidget* w = c.w();
  if (!w) return;
  QRect old = w->geometry();
  if (c.p.kind == kPartForm) {
    w->move(g.topLeft());
    w->resize(std::max(g.width(), 0), std::max(g.height(), 0));
  } else {
    // A tracker is never made smaller than 10 by 10.
    if (c.p.kind == kPartTrack) g.setSize(g.size().expandedTo(QSize(10, 10)));
    w->setGeometry(g.x(), g.y(), std::max(g.width(), 0), std::max(g.height(), 0));
  }
  // A tracker moved by the program reports it as a person's drag would.
  if (c.p.kind == kPartTrack && w->geometry() != old) PartsEvent(c.p.id, kSlotChange);
}

// Menu items have no geometry: reading gives nothing (an undefined-property error) and writing
// returns false.
bool HasGeometry(const Ctx& c) { return c.p.kind != kPartMenuItem || c.IsMain(); }

Read ReadX(Ctx& c) { return HasGeometry(c) ? Read(Num(Geometry(c).x())) : std::nullopt; }
Read ReadY(Ctx& c) { return HasGeometry(c) ? Read(Num(Geometry(c).y())) : std::nullopt; }
Read ReadW(Ctx& c) { return HasGeometry(c) ? Read(Num(Geometry(c).width())) : std::nullopt; }
Read ReadH(Ctx& c) { return HasGeometry(c) ? Read(Num(Geometry(c).height())) : std::nullopt; }

bool WriteX(Ctx& c) {
  if (!HasGeometry(c)) return false;
  QRect g = Geometry(c);
  // The number is truncated, so an X of 10.7 places the part at 10.
  g.moveLeft(c.Number());
  SetGeometry(c, g);
  return true;
}
bool WriteY(Ctx& c) {
  if (!HasGeometry(c)) return false;
  QRect g = Geometry(c);
  g.moveTop(c.Number());
  SetGeometry(c, g);
  return true;
}
bool WriteW(Ctx& c) {
  if (!HasGeometry(c)) return false;
  QRect g = Geometry(c);
  g.setWidth(c.Number());
  SetGeometry(c, g);
  // A new width re-centres the part.
  c.parts.Recenter(c.p);
  return true;
}
bool WriteH(Ctx& c) {
  if (!HasGeometry(c)) return false;
  QRect g = Geometry(c);
  g.setHeight(c.Number());
  SetGeometry(c, g);
  // Geometry is read back after setting, because clamping can change it. The next placement then
  // starts below the part by the placement gap.
  g = Geometry(c);
  c.parts.nextX = g.x();
  c.parts.nextY = g.y() + g.height() + c.parts.PlacementGap();
  return true;
}

std::string RectText(int a, int b, int d, int e) {
  return "(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(d) + "," +
         std::to_string(e) + ")";
}

Read ReadSize(Ctx& c) {
  if (!HasGeometry(c)) return std::nullopt;
  QRect g = Geometry(c);
  // Right and bottom are x + width and y + height: a part at (10,20) sized 30 by 40 gives
  // "(10,20,40,60)".
  return Str(RectText(g.x(), g.y(), g.x() + g.width(), g.y() + g.height()));
}

bool WriteSize(Ctx& c) {
  if (!HasGeometry(c)) return false;
  auto v = PartCoordinates(c.m, c.raw);
  if (!v) c.m.Raise(SJ("座標の指定エラー"));
  // More than four values raises an error listing all of them.
  if (v->size() > 4) {
    std::string values;
    for (int n : *v) values += (values.empty() ? "" : ",") + std::to_string(n);
    c.m.Raise(SJ("座標の指定エラー。引数が多すぎます。") + "\"" + values + "\"");
  }
  // Missing values are padded with 0. "(10,20)" gives a width of -10 and a height of -20, which
  // SetGeometry clamps to 0.
  v->resize(4, 0);
  QRect g((*v)[0], (*v)[1], (*v)[2] - (*v)[0], (*v)[3] - (*v)[1]);
  SetGeometry(c, g);
  c.parts.Recenter(c.p);
  // The next part goes at this part's left edge, one placement gap below its bottom.
  c.parts.nextX = (*v)[0];
  c.parts.nextY = (*v)[3] + c.parts.PlacementGap();
  return true;
}

Read ReadPosition(Ctx& c) {
  if (!HasGeometry(c)) return std::nullopt;
  QRect g = Geometry(c);
  return Str("(" + std::to_string(g.x()) + "," + std::to_string(g.y()) + ")");
}

bool WritePosition(Ctx& c) {
  if (!HasGeometry(c)) return false;
  // Exactly two values are required; any other count raises the coordinate error.
  auto point = PartPoint(c.m, c.raw);
  if (!point) c.m.Raise(SJ("座標の指定エラー"));
  QRect g = Geometry(c);
  g.moveTo(point->first, point->second);
  SetGeometry(c, g);
  return true;
}

Read ReadRightSide(Ctx& c) {
  if (!HasGeometry(c)) return std::nullopt;
  QRect g = Geometry(c);
  // The point is one placement gap to the right of the right edge: x 10 with width 30 gives 40
  // plus the gap.
  return Str("(" + std::to_string(g.x() + g.width() + c.parts.PlacementGap()) + "," +
             std::to_string(g.y()) + ")");
}

Read ReadBottomSide(Ctx& c) {
  if (!HasGeometry(c)) return std::nullopt;
  QRect g = Geometry(c);
  return Str("(" + std::to_string(g.x()) + "," +
             std::to_string(g.y() + g.height() + c.parts.PlacementGap()) + ")");
}

Read ReadLayout(Ctx& c) {
  if (!HasGeometry(c)) return std::nullopt;
  return Str(c.p.layout);
}

bool WriteLayout(Ctx& c) {
  if (!HasGeometry(c)) return false;
  std::string v = Ctx::Trim(c.Eval());
  // Only these six words are accepted, and the value is kept as written.
  for (const char* side : {"なし", "上", "下", "左", "右", "全体"}) {
    if (v != Utf8ToSjis(side)) continue;
    c.p.layout = v;
    // The main window and forms only store the value. Other parts put their parent under watch, so
    // later resizes of the parent lay them out again.
    if (QWidget* w = c.w(); w && !c.IsMain() && c.p.kind != kPartForm) {
      PartInput::Get().WatchClient(c.parts, w->parentWidget());
      c.parts.Relayout(w->parentWidget());
    }
    return true;
  }
  // Any other word raises.
  c.m.Raise(SJ("レイアウトは、上下左右なし全体から指定してください。"));
}

// ---- content ----

Read ReadText(Ctx& c) {
  // The main window's text is its title.
  if (c.IsMain()) return Str(FromQString(c.parts.host.mainWindow().windowTitle()));
  if (c.impl)
    if (auto t = c.impl->Text(c.p)) return Str(*t);
  // Kinds whose impl has no text read their word's value.
  return Str(c.WordValue());
}

bool WriteText(Ctx& c) {
  std::string v = c.Eval();
  // The value goes to the part's word first, so reading back through the word gives it even where
  // the impl has no text.
  c.StoreWordValue(v);
  if (c.IsMain()) {
    c.parts.host.mainWindow().setWindowTitle(ToQString(v));
    // The main window's text also becomes the application display name.
    QApplication::setApplicationDisplayName(ToQString(v));
    return true;
  }
  if (c.impl) c.impl->SetText(c.p, v);
  return true;
}

Read ReadTitle(Ctx& c) {
  if (c.IsForm()) return ReadText(c);
  // A browser part reads the page title; other kinds read their word's value.
  if (BrowserApi* api = BrowserOf(c.p)) return Str(FromQString(api->title()));
  return Str(c.WordValue());
}

bool WriteTitle(Ctx& c) { return WriteText(c); }

// Walks ids from 1, skipping the main window, and lists each part whose widget's direct parent is
// the client, in id order. Each name ends with CRLF.
std::string PartsOnText(Ctx& c) {
  QWidget* client = c.parts.ClientOf(c.p);
  std::string out;
  if (!client) return out;
  for (int id = 1; id < c.m.Objects.Count(); ++id) {
    Part* child = c.parts.Get(id);
    if (child && child->widget() && child->widget()->parentWidget() == client)
      out += child->name + "\r\n";
  }
  return out;
}

bool IsContainer(const Ctx& c) {
  return c.IsForm() || c.p.kind == kPartPanel || c.p.kind == kPartScrollBox || c.p.kind == kPartTabs;
}

Read ReadItems(Ctx& c) {
  // A container's items are the names of the parts on it.
  if (IsContainer(c)) return Str(PartsOnText(c));
  if (c.impl)
    if (auto t = c.impl->Items(c.p)) return Str(*t);
  return Str("");
}

bool WriteItems(Ctx& c) {
  std::string v = c.Eval();
  if (IsContainer(c)) {
    // Each line must name a part, which is moved onto this container. An unknown name raises,
    // leaving earlier lines already moved.
    for (auto& line : SplitLines(v)) {
      Part* child = c.parts.Find(line);
      if (!child) c.m.Raise("\"" + line + SJ("\"は、部品ではありません。"));
      c.parts.PutOn(*child, c.p);
    }
    return true;
  }
  // Returns false when the impl has no items, which the caller reports as undefined.
  if (c.impl && c.impl->SetItems(c.p, v)) return true;
  return false;
}

Read ReadValue(Ctx& c) {
  if (c.impl)
    if (auto v = c.impl->Value(c.p)) return Num(*v);
  // Kinds without a value read as 0.
  return Num(0);
}

bool WriteValue(Ctx& c) {
  // A value can be written only where one can be read.
  if (!c.impl || !c.impl->Value(c.p)) return false;
  std::string text = c.Eval();
  c.StoreWordValue(text);
  auto n = StrictInteger(Ctx::Trim(text));
  int v;
  // A check or menu item gives 1 for any non-zero integer and 0 otherwise ("2" gives 1). An
  // animation truncates the number, and tabs take any integer. Other kinds take an int32 integer,
  // else -1.
  if (c.p.kind == kPartCheck || c.p.kind == kPartMenuItem) v = n ? static_cast<int>(*n != 0) : 0;
  else if (c.p.kind == kPartAnime) v = static_cast<int>(StrToValue(text));
  else if (c.p.kind == kPartTabs) v = n ? static_cast<int>(*n) : 0;
  else v = n && *n >= INT32_MIN && *n <= INT32_MAX ? static_cast<int>(*n) : -1;
  c.impl->SetValue(c.p, v);
  return true;
}

Read ReadSelText(Ctx& c) {
  if (c.impl)
    if (auto t = c.impl->SelText(c.p)) return Str(*t);
  return Str("");
}
bool WriteSelText(Ctx& c) { return c.impl && c.impl->SetSelText(c.p, c.Eval()); }

Read ReadSelStart(Ctx& c) {
  if (c.impl)
    if (auto v = c.impl->SelStart(c.p)) return Num(*v);
  return Num(0);
}
bool WriteSelStart(Ctx& c) { return c.impl && c.impl->SetSelStart(c.p, c.Number()); }

Read ReadSelLength(Ctx& c) {
  if (c.impl)
    if (auto v = c.impl->SelLength(c.p)) return Num(*v);
  return Num(0);
}
bool WriteSelLength(Ctx& c) { return c.impl && c.impl->SetSelLength(c.p, c.Number()); }

Read ReadColumn(Ctx& c) {
  if (c.impl)
    if (auto v = c.impl->Column(c.p)) return Num(*v);
  return std::nullopt;
}
// Text that is not an integer selects column 0.
bool WriteColumn(Ctx& c) { return c.impl && c.impl->SetColumn(c.p, c.IntText(0)); }

Read ReadRow(Ctx& c) {
  if (c.impl)
    if (auto v = c.impl->Row(c.p)) return Num(*v);
  return std::nullopt;
}
bool WriteRow(Ctx& c) { return c.impl && c.impl->SetRow(c.p, c.IntText(0)); }

QImage LoadImage(Ctx& c, const std::string& name) { return LoadPicture(c.m, name).image; }

Read ReadPicture(Ctx& c) { return Str(c.WordValue()); }

bool WritePicture(Ctx& c) {
  std::string v = c.Eval();
  // The main window is handled in the form branch.
  switch (c.IsMain() ? kPartForm : c.p.kind) {
    case kPartImage: {
      auto* box = static_cast<ImageBox*>(c.w());
      // An empty value clears the image box.
      if (v.empty()) box->clearImage();
      else {
        Picture picture = LoadPicture(c.m, v);
        box->setImage(picture.image);
        box->depth = picture.depth;
        // The image box takes the picture's size.
        box->resize(box->image().size());
      }
      break;
    }
    case kPartForm: {
      ImageBox* canvas = c.IsMain() ? nullptr : static_cast<FormWindow*>(c.w())->canvas();
      if (c.IsMain()) {
        MainWindow& mw = c.parts.host.mainWindow();
        // For the main window an empty value keeps the current image, but ImageChanged is still
        // called.
        if (!v.empty()) {
          Picture picture = LoadPicture(c.m, v);
          mw.image() = picture.image;
          mw.depth = picture.depth;
          // The main window's client area is sized to the picture.
          mw.SetClientSize(picture.image.width(), picture.image.height());
        }
        mw.ImageChanged();
      } else if (v.empty()) {
        canvas->clearImage();
      } else {
        Picture picture = LoadPicture(c.m, v);
        canvas->setImage(picture.image);
        canvas->depth = picture.depth;
        c.w()->resize(picture.image.size());
      }
      break;
    }
    case kPartAnime: {
      auto* anime = static_cast<AnimeBox*>(c.w());
      anime->Clear();
      // Each line loads one frame; the old frames are cleared first and playback starts
      // afterwards.
      for (auto& line : SplitLines(v)) anime->frames.push_back(LoadImage(c, line));
      anime->Start();
      break;
    }
    case kPartButton: {
      auto* b = static_cast<QAbstractButton*>(c.w());
      if (v.empty()) b->setIcon(QIcon());
      else {
        QImage img = LoadImage(c, v);
        b->setIcon(QIcon(QPixmap::fromImage(img)));
        b->setIconSize(img.size());
      }
      break;
    }
    case kPartMenuItem: {
      auto* a = qobject_cast<QAction*>(c.p.object.data());
      a->setIcon(v.empty() ? QIcon() : QIcon(QPixmap::fromImage(LoadImage(c, v))));
      break;
    }
    default:
      // Other kinds return false and leave the word's value unchanged.
      return false;
  }
  // The word keeps the value only after a successful write.
  c.StoreWordValue(v);
  return true;
}

// Frames are appended to the current ones, unlike 画像, which clears them first.
bool WriteMorePictures(Ctx& c) {
  if (c.p.kind != kPartAnime) return false;
  std::string v = c.Eval();
  auto* anime = static_cast<AnimeBox*>(c.w());
  anime->Stop();
  for (auto& line : SplitLines(v)) anime->frames.push_back(LoadImage(c, line));
  anime->Start();
  c.StoreWordValue(v);
  return true;
}

Read ReadUrl(Ctx& c) {
  BrowserApi* api = BrowserOf(c.p);
  return Str(api ? FromQString(api->url()) : std::string());
}

bool WriteUrl(Ctx& c) {
  BrowserApi* api = BrowserOf(c.p);
  if (!api) return false;
  // The URL is trimmed before it is loaded.
  api->load(ToQString(Ctx::Trim(c.Eval())));
  return true;
}

// ---- appearance ----

Read ReadVisible(Ctx& c) {
  // Menu items, held as QAction, are checked before any widget.
  if (auto* a = qobject_cast<QAction*>(c.p.object.data())) return Num(a->isVisible());
  if (c.IsMain()) return Num(c.parts.host.mainWindow().isVisible());
  QWidget* w = c.w();
  // isHidden is used, so a part that was not hidden itself reads as visible even while its window
  // is hidden.
  return Num(w && !w->isHidden());
}

bool WriteVisible(Ctx& c) {
  // Text that is not an integer counts as 0, which hides the part.
  bool on = c.IntText(0) != 0;
  if (auto* a = qobject_cast<QAction*>(c.p.object.data())) {
    a->setVisible(on);
    return true;
  }
  if (c.IsMain()) {
    // Showing the main window goes through the host.
    if (on) c.parts.host.ShowMainWindow();
    else c.parts.host.mainWindow().hide();
    return true;
  }
  if (QWidget* w = c.w()) {
    w->setVisible(on);
    // The parent is laid out again after the visibility change.
    if (w->parentWidget()) c.parts.Relayout(w->parentWidget());
  }
  return true;
}

Read ReadEnabled(Ctx& c) {
  if (auto* a = qobject_cast<QAction*>(c.p.object.data())) return Num(a->isEnabled());
  QWidget* w = c.IsMain() ? &c.parts.host.mainWindow() : c.w();
  return Num(w && w->isEnabled());
}

bool WriteEnabled(Ctx& c) {
  bool on = c.IntText(0) != 0;
  if (auto* a = qobject_cast<QAction*>(c.p.object.data())) a->setEnabled(on);
  else if (QWidget* w = c.IsMain() ? &c.parts.host.mainWindow() : c.w()) w->setEnabled(on);
  return true;
}

Read ReadEditable(Ctx& c) {
  if (c.impl)
    if (auto v = c.impl->Editable(c.p)) return Num(*v);
  return std::nullopt;
}

bool WriteEditable(Ctx& c) {
  if (!c.impl || !c.impl->Editable(c.p)) return false;
  std::string v = c.Eval();
  c.StoreWordValue(v);
  long double n = StrToValue(v);
  // The number is clamped to three states: 0.5 gives 0, 2 gives 1 and -3 gives -1.
  return c.impl->SetEditable(c.p, n >= 1 ? 1 : n <= -1 ? -1 : 0);
}

// The listed kinds have a palette background; the rest read 0 and refuse writes, apart from the
// special cases below.
bool HasBackground(PartKind k) {
  switch (k) {
    case kPartEdit: case kPartCombo: case kPartList: case kPartMemo: case kPartForm: case kPartGrid: case kPartLabel:
    case kPartCheck: case kPartPanel: case kPartTextEditor: case kPartScrollBox: case kPartRichEdit:
      return true;
    default:
      return false;
  }
}

QWidget* ColourWidget(Ctx& c) {
  // A scroll area is coloured through its viewport.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(c.w())) return area->viewport();
  return c.w();
}

Read ReadBackground(Ctx& c) {
  if (c.IsMain()) return Num(ColorToValue(c.parts.host.mainWindow().backgroundColor()));
  if (c.p.kind == kPartTrack) return Num(ColorToValue(static_cast<TrackBox*>(c.w())->color));
  if (c.p.kind == kPartAnime) return Num(ColorToValue(static_cast<AnimeBox*>(c.w())->color));
  if (c.p.kind == kPartForm) return Num(ColorToValue(static_cast<FormWindow*>(c.w())->canvas()->fill));
  // Kinds without a background read 0.
  if (!HasBackground(c.p.kind)) return Num(0);
  QWidget* w = ColourWidget(c);
  QPalette::ColorRole role = w->backgroundRole();
  return Num(ColorToValue(w->palette().color(role)));
}

bool WriteBackground(Ctx& c) {
  std::string v = Ctx::Trim(c.Eval());
  // Empty or "#" text goes to ColorFromValue as written. Other text is read as an integer, and -1
  // is passed when it is not one.
  QColor color = v.empty() || v[0] == '#' ? ColorFromValue(v) : ColorFromValue(std::to_string(c.IntText(-1)));
  if (c.IsMain()) {
    c.parts.host.mainWindow().SetBackgroundColor(color);
    return true;
  }
  switch (c.p.kind) {
    case kPartTrack: static_cast<TrackBox*>(c.w())->color = color; break;
    case kPartAnime: static_cast<AnimeBox*>(c.w())->color = color; break;
    case kPartForm: {
      ImageBox* canvas = static_cast<FormWindow*>(c.w())->canvas();
      canvas->fill = color;
      // The form canvas is refilled with a fresh image of at least 1 by 1, which discards what was
      // drawn on it.
      QImage img(canvas->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
      img.fill(color);
      canvas->setImage(img);
      break;
    }
    default: {
      // Radio buttons can be coloured, although their background reads 0.
      if (!HasBackground(c.p.kind) && c.p.kind != kPartRadio) return false;
      QWidget* w = ColourWidget(c);
      QPalette pal = w->palette();
      pal.setColor(w->backgroundRole(), color);
      // Base and Window are set too, so both text-entry and plain widgets show the colour.
      pal.setColor(QPalette::Base, color);
      pal.setColor(QPalette::Window, color);
      w->setPalette(pal);
      w->setAutoFillBackground(true);
    }
  }
  c.w()->update();
  return true;
}

Read ReadTransparent(Ctx& c) {
  switch (c.p.kind) {
    case kPartImage: return Num(static_cast<ImageBox*>(c.w())->transparent);
    case kPartForm: return Num(static_cast<FormWindow*>(c.w())->canvas()->transparent);
    case kPartAnime: return Num(static_cast<AnimeBox*>(c.w())->transparent);
    case kPartLabel: return Num(c.w()->testAttribute(Qt::WA_TranslucentBackground));
    default: return Num(0);
  }
}

bool WriteTransparent(Ctx& c) {
  std::string v = c.Eval();
  // Any value above 0 turns it on.
  bool on = StrToValue(v) > 0;
  // The main window maps to the button kind, which falls to default and returns false.
  switch (c.IsMain() ? kPartButton : c.p.kind) {
    case kPartImage: static_cast<ImageBox*>(c.w())->transparent = on; break;
    case kPartForm: static_cast<FormWindow*>(c.w())->canvas()->transparent = on; break;
    case kPartAnime: static_cast<AnimeBox*>(c.w())->transparent = on; break;
    case kPartLabel:
      c.w()->setAttribute(Qt::WA_TranslucentBackground, on);
      // A label becomes translucent and stops filling its own background.
      c.w()->setAutoFillBackground(!on);
      break;
    default: return false;
  }
  c.StoreWordValue(v);
  c.w()->update();
  return true;
}

Read ReadStretch(Ctx& c) {
  switch (c.IsMain() ? kPartButton : c.p.kind) {
    case kPartImage: return Num(static_cast<ImageBox*>(c.w())->stretch);
    case kPartForm: return Num(static_cast<FormWindow*>(c.w())->canvas()->stretch);
    case kPartAnime: return Num(static_cast<AnimeBox*>(c.w())->stretch);
    // Other kinds read an empty text rather than an error.
    default: return Str("");
  }
}

bool WriteStretch(Ctx& c) {
  bool on = c.IntText(0) > 0;
  switch (c.IsMain() ? kPartButton : c.p.kind) {
    case kPartImage: static_cast<ImageBox*>(c.w())->stretch = on; break;
    case kPartForm: static_cast<FormWindow*>(c.w())->canvas()->stretch = on; break;
    case kPartAnime: static_cast<AnimeBox*>(c.w())->stretch = on; break;
    default: return false;
  }
  c.w()->update();
  return true;
}

QAbstractScrollArea* TextArea(Ctx& c) {
  // Only memos, rich edits and text editors count as text areas.
  if (c.p.kind != kPartMemo && c.p.kind != kPartRichEdit && c.p.kind != kPartTextEditor) return nullptr;
  return qobject_cast<QAbstractScrollArea*>(c.w());
}

void SetWrap(QAbstractScrollArea* a, bool wrap) {
  if (auto* p = qobject_cast<QPlainTextEdit*>(a))
    p->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  if (auto* t = qobject_cast<QTextEdit*>(a))
    t->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

Read ReadScrollBars(Ctx& c) {
  // Text editors take wrapping but not the scroll-bar property.
  QAbstractScrollArea* a = c.p.kind == kPartTextEditor ? nullptr : TextArea(c);
  if (!a) return std::nullopt;
  bool v = a->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
  bool h = a->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
  // "両方" means both bars, 縦 vertical, 横 horizontal, and "" none.
  return Str(v && h ? SJ("両方") : v ? SJ("縦") : h ? SJ("横") : "");
}

bool WriteScrollBars(Ctx& c) {
  QAbstractScrollArea* a = c.p.kind == kPartTextEditor ? nullptr : TextArea(c);
  if (!a) return false;
  std::string v = Ctx::Trim(c.Eval());
  bool vert = v == SJ("縦") || v == SJ("両方");
  bool horz = v == SJ("横") || v == SJ("両方");
  a->setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  a->setHorizontalScrollBarPolicy(horz ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // Lines wrap exactly when there is no horizontal bar.
  SetWrap(a, !horz);
  return true;
}

Read ReadWrap(Ctx& c) {
  if (c.p.kind == kPartTabs) return Num(c.w()->property("miroMultiRow").toBool());
  QAbstractScrollArea* a = TextArea(c);
  if (!a) return std::nullopt;
  // Reads as wrapping when the horizontal bar is off and the vertical one is not.
  return Num(a->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
             a->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
}

bool WriteWrap(Ctx& c) {
  int n = c.IntText(0);
  if (c.p.kind == kPartTabs) {
    // Qt's tab bar scrolls instead of wrapping; the setting is kept.
    c.w()->setProperty("miroMultiRow", n == 1);
    return true;
  }
  QAbstractScrollArea* a = TextArea(c);
  if (!a) return false;
  // Writing always turns the vertical bar on. n >= 1 wraps with no horizontal bar; otherwise the
  // horizontal bar is shown.
  a->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  a->setHorizontalScrollBarPolicy(n >= 1 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
  SetWrap(a, n >= 1);
  return true;
}

Read ReadStyle(Ctx& c) {
  // The main window reports its frameStyle number.
  if (c.IsMain()) return Num(c.parts.host.mainWindow().frameStyle);
  switch (c.p.kind) {
    case kPartEdit: return Num(static_cast<QLineEdit*>(c.w())->hasFrame());
    case kPartMemo: return Num(static_cast<QFrame*>(c.w())->frameShape() != QFrame::NoFrame);
    case kPartForm: return Num(static_cast<FormWindow*>(c.w())->frameStyle());
    case kPartPanel: return Num(static_cast<PanelWidget*>(c.w())->bevel());
    default: return std::nullopt;
  }
}

bool WriteStyle(Ctx& c) {
  int n = c.Number();
  if (c.IsMain()) {
    c.parts.host.mainWindow().SetFrameStyle(n);
    return true;
  }
  switch (c.p.kind) {
    case kPartEdit: static_cast<QLineEdit*>(c.w())->setFrame(n != 0); return true;
    case kPartMemo:
      static_cast<QFrame*>(c.w())->setFrameShape(n ? QFrame::StyledPanel : QFrame::NoFrame);
      return true;
    case kPartForm: static_cast<FormWindow*>(c.w())->setFrameStyle(n); return true;
    case kPartPanel: static_cast<PanelWidget*>(c.w())->setBevel(n); return true;
    default: return false;
  }
}

Read ReadResize(Ctx& c) {
  // Resizable unless the frame style is 1.
  if (c.IsMain()) return Num(c.parts.host.mainWindow().frameStyle != 1);
  if (c.p.kind == kPartForm) return Num(static_cast<FormWindow*>(c.w())->frameStyle() != 1);
  return Num(0);
}

bool WriteResize(Ctx& c) {
  int n = c.Number();
  // n >= 1 selects style 2 and anything else style 1.
  if (c.IsMain()) c.parts.host.mainWindow().SetFrameStyle(n >= 1 ? 2 : 1);
  else if (c.p.kind == kPartForm) static_cast<FormWindow*>(c.w())->setFrameStyle(n >= 1 ? 2 : 1);
  else return false;
  return true;
}

Read ReadOrientation(Ctx& c) {
  if (c.p.kind != kPartBar) return std::nullopt;
  return Str(static_cast<QScrollBar*>(c.w())->orientation() == Qt::Vertical ? SJ("縦") : SJ("横"));
}

bool WriteOrientation(Ctx& c) {
  if (c.p.kind != kPartBar) return false;
  auto* bar = static_cast<QScrollBar*>(c.w());
  Qt::Orientation o = Ctx::Trim(c.Eval()) == SJ("縦") ? Qt::Vertical : Qt::Horizontal;
  if (o != bar->orientation()) {
    bar->setOrientation(o);
    // Width and height are swapped, so a horizontal bar turns into a vertical one of the same
    // proportions.
    bar->resize(bar->height(), bar->width());
  }
  return true;
}

Read ReadMax(Ctx& c) {
  return Num(c.p.kind == kPartBar ? static_cast<QScrollBar*>(c.w())->maximum() : 0);
}
Read ReadMin(Ctx& c) {
  return Num(c.p.kind == kPartBar ? static_cast<QScrollBar*>(c.w())->minimum() : 0);
}
bool WriteMax(Ctx& c) {
  if (c.p.kind != kPartBar) return false;
  std::string v = c.Eval();
  c.StoreWordValue(v);
  auto n = StrictInteger(Ctx::Trim(v));
  // Text that is not an integer sets 0.
  static_cast<QScrollBar*>(c.w())->setMaximum(n ? static_cast<int>(*n) : 0);
  return true;
}
bool WriteMin(Ctx& c) {
  if (c.p.kind != kPartBar) return false;
  std::string v = c.Eval();
  c.StoreWordValue(v);
  auto n = StrictInteger(Ctx::Trim(v));
  static_cast<QScrollBar*>(c.w())->setMinimum(n ? static_cast<int>(*n) : 0);
  return true;
}

Read ReadButtonMode(Ctx& c) {
  if (c.p.kind != kPartAnime) return std::nullopt;
  return Num(static_cast<AnimeBox*>(c.w())->buttonMode);
}
bool WriteButtonMode(Ctx& c) {
  if (c.p.kind != kPartAnime) return false;
  int n = c.Number();
  // Only 1 and 2 are kept; anything else becomes 0.
  static_cast<AnimeBox*>(c.w())->buttonMode = n == 1 || n == 2 ? n : 0;
  return true;
}

Read ReadRepeat(Ctx& c) {
  return Num(c.p.kind == kPartAnime ? static_cast<AnimeBox*>(c.w())->repeat : 0);
}
bool WriteRepeat(Ctx& c) {
  if (c.p.kind != kPartAnime) return false;
  static_cast<AnimeBox*>(c.w())->repeat = c.Number();
  return true;
}

Read ReadSound(Ctx& c) {
  return Str(c.p.kind == kPartAnime ? static_cast<AnimeBox*>(c.w())->sound : "");
}
bool WriteSound(Ctx& c) {
  if (c.p.kind != kPartAnime) return false;
  static_cast<AnimeBox*>(c.w())->sound = c.Eval();
  return true;
}

Read ReadMultiSelect(Ctx& c) {
  if (c.p.kind != kPartList) return Num(0);
  return Num(static_cast<QListWidget*>(c.w())->selectionMode() == QAbstractItemView::MultiSelection);
}
bool WriteMultiSelect(Ctx& c) {
  // Other kinds accept the write and ignore it.
  if (c.p.kind != kPartList) return true;  // nothing for other kinds
  // Only the exact text "1" turns multi-selection on.
  bool on = Ctx::Trim(c.Eval()) == "1";
  static_cast<QListWidget*>(c.w())->setSelectionMode(on ? QAbstractItemView::MultiSelection
                                                        : QAbstractItemView::SingleSelection);
  return true;
}

bool WriteSort(Ctx& c) {
  if (!c.impl) return false;
  // Any non-zero number sorts. There is no reader, so reading ソート only warns.
  return c.impl->SetSorted(c.p, StrToValue(c.Eval()) != 0);
}

bool HasIme(PartKind k) {
  return k == kPartEdit || k == kPartCombo || k == kPartMemo || k == kPartTextEditor || k == kPartRichEdit;
}

Read ReadIme(Ctx& c) {
  if (c.IsMain() || !HasIme(c.p.kind)) return Num(0);
  return Num(c.w()->property("miroIme").toInt());
}

bool WriteIme(Ctx& c) {
  if (c.IsMain() || !HasIme(c.p.kind)) return false;
  std::string v = c.Eval();
  c.StoreWordValue(v);
  int mode = static_cast<int>(StrToValue(v));
  // The property keeps 1 to 4, and anything else is stored as 0.
  c.w()->setProperty("miroIme", mode >= 1 && mode <= 4 ? mode : 0);
  // Mode 0 asks for no input method: Latin input only.
  c.w()->setAttribute(Qt::WA_InputMethodEnabled, mode != 0);
  return true;
}

Read ReadHint(Ctx& c) {
  if (auto* a = qobject_cast<QAction*>(c.p.object.data())) return Str(FromQString(a->toolTip()));
  QWidget* w = c.IsMain() ? &c.parts.host.mainWindow() : c.w();
  return Str(w ? FromQString(w->toolTip()) : "");
}

bool WriteHint(Ctx& c) {
  QString hint = ToQString(c.Eval());
  if (auto* a = qobject_cast<QAction*>(c.p.object.data())) a->setToolTip(hint);
  else if (QWidget* w = c.IsMain() ? &c.parts.host.mainWindow() : c.w()) w->setToolTip(hint);
  return true;
}

Read ReadShortcut(Ctx& c) {
  auto* a = qobject_cast<QAction*>(c.p.object.data());
  return Str(a ? FromQString(a->shortcut().toString()) : "");
}

bool WriteShortcut(Ctx& c) {
  auto* a = qobject_cast<QAction*>(c.p.object.data());
  if (!a) return false;
  std::string v = c.Eval();
  c.StoreWordValue(v);
  // QKeySequence parses the text; the word keeps it as written.
  a->setShortcut(QKeySequence(ToQString(v)));
  return true;
}

bool TakesPopup(PartKind k) {
  switch (k) {
    case kPartButton: case kPartEdit: case kPartImage: case kPartCombo: case kPartList: case kPartMemo: case kPartForm:
    case kPartGrid: case kPartLabel: case kPartPanel: case kPartTextEditor: case kPartTabs: case kPartTree:
      return true;
    default:
      return false;
  }
}

bool WritePopup(Ctx& c) {
  std::string name = Ctx::Trim(c.raw);
  // Quoted text is evaluated. Otherwise the name as written is tried first, then its evaluated
  // value.
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '`')) name = c.Eval();
  Part* menu = c.parts.Find(name);
  if (!menu) {
    name = c.Eval();
    menu = c.parts.Find(name);
  }
  if (!menu || menu->kind != kPartPopup)
    c.m.Raise("\"" + name + SJ("\"は、ポップアップメニューではありません。"));
  // Kinds that take no popup accept silently, but only after the menu check has passed.
  if (!c.IsMain() && !TakesPopup(c.p.kind)) return true;
  // For the main window the popup goes on its canvas.
  QWidget* w = c.IsMain() ? &c.parts.host.mainWindow().canvas() : c.w();
  QPointer<QMenu> popup = qobject_cast<QMenu*>(menu->object.data());
  w->setProperty("miroPopup", QVariant::fromValue(static_cast<QObject*>(popup.data())));
  w->setContextMenuPolicy(Qt::CustomContextMenu);
  // Earlier connections are removed, so only the latest popup opens.
  QObject::disconnect(w, &QWidget::customContextMenuRequested, nullptr, nullptr);
  // The QPointer makes a deleted menu open nothing.
  QObject::connect(w, &QWidget::customContextMenuRequested, w, [w, popup](const QPoint& at) {
    if (popup) popup->popup(w->mapToGlobal(at));
  });
  return true;
}

// Always reads an empty text.
Read ReadDrop(Ctx&) { return Str(""); }

bool WriteDrop(Ctx& c) {
  // Anything other than "0" enables drops, including an empty value.
  bool on = Ctx::Trim(c.Eval()) != "0";
  QWidget* w = c.IsMain() ? &c.parts.host.mainWindow().canvas() : c.w();
  if (!w) return true;
  w->setAcceptDrops(on);
  // A scroll area receives drops on its viewport, so the viewport needs the flag as well.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) area->viewport()->setAcceptDrops(on);
  return true;
}

// ---- fonts ----

bool HasFont(const Ctx& c) {
  switch (c.p.kind) {
    case kPartButton: case kPartEdit: case kPartCombo: case kPartList: case kPartMemo: case kPartGrid: case kPartLabel:
    case kPartCheck: case kPartRichEdit:
      // The main window never has a font.
      return !c.IsMain();
    default:
      return false;
  }
}

// Four font families are reported under the names this function returns; any other family passes
// through unchanged.
QString ClassicName(const QString& family) {
  if (family == QStringLiteral("IPAGothic")) return QStringLiteral("ＭＳ ゴシック");
  if (family == QStringLiteral("IPAPGothic")) return QStringLiteral("ＭＳ Ｐゴシック");
  if (family == QStringLiteral("IPAMincho")) return QStringLiteral("ＭＳ 明朝");
  if (family == QStringLiteral("IPAPMincho")) return QStringLiteral("ＭＳ Ｐ明朝");
  return family;
}

Read ReadFontName(Ctx& c) {
  if (!HasFont(c)) return Str("");
  return Str(FromQString(ClassicName(c.w()->font().family())));
}

bool WriteFontName(Ctx& c) {
  if (!HasFont(c)) return false;
  THashNode* size = c.m.Lookup(SJ("文字サイズ"), false);
  // The point size comes from the 文字サイズ variable, or 12 when it is missing or not positive.
  int pt = size ? static_cast<int>(StrToValue(size->GetValue())) : 12;
  c.w()->setFont(FontFromText(c.Eval(), pt > 0 ? pt : 12));
  return true;
}

Read ReadFontSize(Ctx& c) {
  if (!HasFont(c)) return Num(0);
  return Num(c.w()->font().pointSize());
}

bool WriteFontSize(Ctx& c) {
  if (!HasFont(c)) return false;
  QFont f = c.w()->font();
  int n = c.IntText(9);
  // Non-positive or non-integer text gives 9.
  f.setPointSize(n > 0 ? n : 9);
  c.w()->setFont(f);
  return true;
}

Read ReadFontColor(Ctx& c) {
  if (!HasFont(c)) return Num(0);
  QWidget* w = c.w();
  // Text widgets use Text, buttons and checks use ButtonText, and the rest use WindowText.
  QPalette::ColorRole role = qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QLineEdit*>(w)
                                 ? QPalette::Text
                                 : c.p.kind == kPartButton || c.p.kind == kPartCheck ? QPalette::ButtonText
                                                                             : QPalette::WindowText;
  return Num(ColorToValue(w->palette().color(role)));
}

bool WriteFontColor(Ctx& c) {
  if (!HasFont(c)) return false;
  std::string v = Ctx::Trim(c.Eval());
  QColor color = !v.empty() && v[0] == '#' ? ColorFromValue(v) : ColorFromValue(std::to_string(c.IntText(0)));
  QPalette pal = c.w()->palette();
  // All three roles are set, so the colour shows whatever the widget type.
  for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) pal.setColor(role, color);
  c.w()->setPalette(pal);
  return true;
}

// ---- identity ----

Read ReadName(Ctx& c) { return Str(c.p.name); }
Read ReadKind(Ctx& c) { return Str(c.p.kindName()); }

Read ReadHandle(Ctx& c) {
  // Windows give their native id unless the host is a console. Menu items and popups give 0; other
  // parts give PartHandle.
  bool window = c.IsMain() || c.p.kind == kPartForm;
  if (window && !c.parts.host.IsConsole()) {
    QWidget* w = c.IsMain() ? &c.parts.host.mainWindow() : c.w();
    return Num(static_cast<long long>(w->winId()));
  }
  if (c.p.kind == kPartMenuItem || c.p.kind == kPartPopup) return Num(0);
  return Num(PartHandle(c.p.id));
}

Read ReadPocket(Ctx& c) { return Str(c.p.pocket); }
bool WritePocket(Ctx& c) {
  c.p.pocket = c.Eval();
  return true;
}

// ---- the table ----

using Reader = Read (*)(Ctx&);
using Writer = bool (*)(Ctx&);

// One row of the table. A row with a slot binds an event handler instead of reading or writing.
struct PropertyDef {
  const char* name;
  Reader read;       // null: no reading (warning)
  Writer write;      // null: read-only
  int slot = -1;     // event properties
};

// Some properties appear under two names (幅 and W, 高さ and H); both rows share the same functions.
const PropertyDef kProperties[] = {
    {"X", ReadX, WriteX},
    {"Y", ReadY, WriteY},
    {"幅", ReadW, WriteW},
    {"W", ReadW, WriteW},
    {"高さ", ReadH, WriteH},
    {"H", ReadH, WriteH},
    {"サイズ", ReadSize, WriteSize},
    {"位置", ReadPosition, WritePosition},
    {"右側", ReadRightSide, nullptr},
    {"下側", ReadBottomSide, nullptr},
    {"レイアウト", ReadLayout, WriteLayout},
    {"テキスト", ReadText, WriteText},
    {"タイトル", ReadTitle, WriteTitle},
    {"アイテム", ReadItems, WriteItems},
    {"値", ReadValue, WriteValue},
    {"選択文字列", ReadSelText, WriteSelText},
    {"選択位置", ReadSelStart, WriteSelStart},
    {"選択文字数", ReadSelLength, WriteSelLength},
    {"列", ReadColumn, WriteColumn},
    {"行", ReadRow, WriteRow},
    {"画像", ReadPicture, WritePicture},
    {"追加画像", ReadPicture, WriteMorePictures},
    {"URL", ReadUrl, WriteUrl},
    {"可視", ReadVisible, WriteVisible},
    {"有効", ReadEnabled, WriteEnabled},
    {"編集", ReadEditable, WriteEditable},
    {"背景色", ReadBackground, WriteBackground},
    {"透過処理", ReadTransparent, WriteTransparent},
    {"拡大機能", ReadStretch, WriteStretch},
    {"スクロールバー", ReadScrollBars, WriteScrollBars},
    {"折り返し", ReadWrap, WriteWrap},
    {"スタイル", ReadStyle, WriteStyle},
    {"リサイズ", ReadResize, WriteResize},
    {"向き", ReadOrientation, WriteOrientation},
    {"最大値", ReadMax, WriteMax},
    {"最小値", ReadMin, WriteMin},
    {"ボタン機能", ReadButtonMode, WriteButtonMode},
    {"繰り返し回数", ReadRepeat, WriteRepeat},
    {"効果音", ReadSound, WriteSound},
    {"複数選択", ReadMultiSelect, WriteMultiSelect},
    {"ソート", nullptr, WriteSort},
    {"IME", ReadIme, WriteIme},
    {"ヒント", ReadHint, WriteHint},
    {"ショートカットキー", ReadShortcut, WriteShortcut},
    {"ポップアップ", nullptr, WritePopup},
    {"ファイルドロップ", ReadDrop, WriteDrop},
    {"フォント書体", ReadFontName, WriteFontName},
    {"フォントサイズ", ReadFontSize, WriteFontSize},
    {"フォント色", ReadFontColor, WriteFontColor},
    {"名前", ReadName, nullptr},
    {"種類", ReadKind, nullptr},
    {"ハンドル", ReadHandle, nullptr},
    {"ポケット", ReadPocket, WritePocket},
    {"イベント", nullptr, nullptr, kSlotEvent},
    {"クリックした時", nullptr, nullptr, kSlotClick},
    {"ダブルクリックした時", nullptr, nullptr, kSlotDblClick},
    {"マウス押した時", nullptr, nullptr, kSlotMouseDown},
    {"マウス離した時", nullptr, nullptr, kSlotMouseUp},
    {"キー押した時", nullptr, nullptr, kSlotKeyDown},
    {"キー離した時", nullptr, nullptr, kSlotKeyUp},
    {"変更した時", nullptr, nullptr, kSlotChange},
    {"マウス動かした時", nullptr, nullptr, kSlotMouseMove},
    {"ファイルドロップした時", nullptr, nullptr, kSlotDrop},
    {"閉じた時", nullptr, nullptr, kSlotClose},
    {"開いた時", nullptr, nullptr, kSlotOpen},
};

// Names are compared in half-width, folded form.
std::string NormalName(std::string_view name) { return FoldName(ToHalfWidthAscii(name)); }

const PropertyDef* FindProperty(const std::string& name) {
  // The normalised names are built once, on the first lookup. The search is linear, and the first
  // match wins.
  static const std::vector<std::pair<std::string, const PropertyDef*>> table = [] {
    std::vector<std::pair<std::string, const PropertyDef*>> t;
    for (const PropertyDef& d : kProperties) t.emplace_back(NormalName(Utf8ToSjis(d.name)), &d);
    return t;
  }();
  std::string key = NormalName(name);
  for (auto& [n, d] : table)
    if (n == key) return d;
  return nullptr;
}

// The slot that "イベント" also sets, by kind; -1 none.
int MainSlot(const Part& p) {
  // The main window's イベント also sets mouse-down.
  if (p.id == 0) return kSlotMouseDown;
  switch (p.kind) {
    case kPartButton: case kPartCombo: case kPartList: case kPartLabel: case kPartCheck: case kPartAnime:
    case kPartMenuItem: case kPartBrowser: case kPartPanel: case kPartRadio: case kPartTree:
      return kSlotClick;
    case kPartEdit: case kPartBar: case kPartTrack: case kPartTextEditor: case kPartTabs: case kPartRichEdit:
    case kPartSplitter:
      return kSlotChange;
    case kPartImage: case kPartForm:
      return kSlotMouseDown;
    default:
      return -1;
  }
}

[[noreturn]] void RaiseUndefined(TMiroBase& m, const Part& p, const std::string& property) {
  m.Raise(SJ("部品\"") + p.name + "\"(\"" + p.kindName() + SJ("\")の設定項目\"") + property +
          SJ("\"は未定義です。"));
}

}  // namespace

// Id 5 gives 0x10000 + 5 = 65541.
long long PartHandle(int id) { return 0x10000LL + id; }

std::string ReadPartProperty(TMiroBase& m, Part& p, const std::string& property) {
  Parts& parts = PartsOf(m);
  const PropertyDef* def = FindProperty(property);
  if (!def) RaiseUndefined(m, p, property);
  // Reading イベント runs the handler at once and returns an empty text.
  if (def->slot == kSlotEvent) {
    m.curType = "s";
    parts.FireNow(p, kSlotEvent);
    m.curType = "s";
    return {};
  }
  // A property with no reader warns and reads empty instead of raising.
  if (!def->read) {
    m.Warn("\"" + p.name + "," + property + SJ("\"は、未定義です。"));
    m.curType = "s";
    return {};
  }
  // Reads get an empty raw text.
  std::string empty;
  Ctx c{m, parts, p, empty, KindOf(p.kind).impl};
  Read r = def->read(c);
  // A reader that gives nothing means the kind lacks the property.
  if (!r) RaiseUndefined(m, p, property);
  m.curType = r->type;
  return std::move(r->text);
}

void WritePartProperty(TMiroBase& m, Part& p, const std::string& property, const std::string& raw) {
  Parts& parts = PartsOf(m);
  const PropertyDef* def = FindProperty(property);
  if (!def) RaiseUndefined(m, p, property);
  if (def->slot >= 0) {
    std::string v = Ctx::Trim(raw);
    if (def->slot == kSlotEvent) {
      // These values clear only the イベント slot; a copy made into the main slot stays bound.
      if (v.empty() || v == "\\NULL-VALUE" || v == "\"\"" || v == "``") {
        p.events[kSlotEvent] = {};
        return;
      }
      parts.Bind(p, kSlotEvent, v);
      // The handler is copied into the kind's main slot, so, for example, a button's click runs
      // it.
      if (int slot = MainSlot(p); slot >= 0) p.events[slot] = p.events[kSlotEvent];
      return;
    }
    // Other event rows bind their own slot directly.
    parts.Bind(p, EventSlot(def->slot), v);
    return;
  }
  // A row with no writer is read-only and raises under its table name.
  if (!def->write) m.Raise("\"" + Utf8ToSjis(def->name) + SJ("\"は、読取専用です。"));
  Ctx c{m, parts, p, raw, KindOf(p.kind).impl};
  // A writer returning false means the kind lacks the property.
  if (!def->write(c)) m.Raise(SJ("オブジェクト\"") + p.name + SJ("\"の設定は、未定義です。"));
}

}  // namespace miro
