/*
 * Resolves what a drawing command draws on: the main window's image, an イメージ part's picture or a
 * フォーム part's canvas. The result is a DrawTarget of pointers into the widget that owns the
 * picture. The Pop functions read a part argument from the interpreter. They raise an interpreter
 * error when no such part exists or it has no picture, and they prepare the picture before
 * returning. Replace and Changed then store results and repaint the view.
 */
#include "gui/draw_target.h"

#include "core/sjis.h"
#include "gui/main_window.h"
#include "gui/part_widgets.h"
#include "gui/parts.h"
#include "gui/picture_filters.h"
#include "gui/qt_host.h"

namespace miro {

void DrawTarget::Changed() const {
  if (view) view->update();
}

void DrawTarget::Prepare() const {
  // A null picture gets the view's size, at least 1x1 (exactly 1x1 without a view), and is filled
  // white.
  if (image->isNull()) {
    QSize size = view ? view->size() : QSize(1, 1);
    *image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image->fill(Qt::white);
  } else if (image->format() != QImage::Format_RGB32) {
    *image = filters::AsRgb32(*image);
  }
}

void DrawTarget::Replace(QImage picture, int bits, bool sized) const {
  *image = filters::AsRgb32(picture);
  *depth = bits;
  if (sized && isImagePart && view && !image->isNull()) view->resize(image->size());
  // For the main target, MainTarget always sets view to the canvas, so its window is the
  // MainWindow.
  if (isMain) static_cast<MainWindow*>(view->window())->EnsureImageSize(view->size());
  Changed();
}

DrawTarget MainTarget(TMiroBase& m) {
  MainWindow& w = static_cast<QtHost&>(m.host).mainWindow();
  DrawTarget t;
  t.image = &w.image();
  t.depth = &w.depth;
  t.view = &w.canvas();
  t.isMain = true;
  return t;
}

std::optional<DrawTarget> PictureOf(TMiroBase& m, Part& p) {
  // A part with id 0 is served by the main window's picture.
  if (p.id == 0) {
    DrawTarget t = MainTarget(m);
    t.part = &p;
    return t;
  }
  ImageBox* box = nullptr;
  if (p.kind == kPartImage) box = static_cast<ImageBox*>(p.widget());
  else if (p.kind == kPartForm) box = static_cast<FormWindow*>(p.widget())->canvas();
  // Kinds other than image and form, or a form without a canvas, give nothing.
  if (!box) return std::nullopt;
  DrawTarget t;
  t.image = &box->image();
  t.depth = &box->depth;
  t.view = box;
  t.part = &p;
  t.isImagePart = p.kind == kPartImage;
  return t;
}

Part* PopPartArg(TMiroBase& m, std::string* nameOut) {
  std::string token = m.PopRawArg();
  // A quoted or backquoted token is evaluated. A bare token is first tried as a part name, and it
  // is evaluated only when no part has that name, so a variable holding a name also works.
  std::string name = !token.empty() && (token[0] == '"' || token[0] == '`') ? m.EvaluateValue(token) : token;
  if (nameOut) *nameOut = name;
  Parts& parts = PartsOf(m);
  Part* p = parts.Find(name);
  if (!p && !token.empty() && token[0] != '"' && token[0] != '`') p = parts.Find(m.EvaluateValue(token));
  return p;
}

DrawTarget PopImageArg(TMiroBase& m) {
  std::string name;
  Part* p = PopPartArg(m, &name);
  if (!p) m.Raise(SJ("部品\"") + name + SJ("\"は、作成されていません。"));
  auto t = PictureOf(m, *p);
  if (!t) m.Raise("\"" + name + SJ("\"は、イメージではありません。"));
  t->Prepare();
  return *t;
}

DrawTarget PopImageArgOrMain(TMiroBase& m, bool omitted) {
  if (!omitted) return PopImageArg(m);
  // The omitted argument still takes a stack slot and is popped.
  m.PopRawArg();
  DrawTarget t = MainTarget(m);
  t.Prepare();
  return t;
}

}  // namespace miro
