/*
 * Keeps a transparent widget over a part's surface that ignores the mouse and holds an image at
 * least as large as that surface. Of finds or makes the one layer per part. The constructor
 * filters events of the part and of its surface, and each resize, move, child addition or layout
 * request calls Follow again to re-place, raise and grow the layer without losing what was drawn.
 */
#include "gui/ink_layer.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

namespace miro {

// Existing layers are searched first, so repeated calls return the same layer; for a scroll area
// the viewport becomes the surface.
InkLayer* InkLayer::Of(QWidget* part) {
  for (QObject* child : part->children())
    if (auto* layer = dynamic_cast<InkLayer*>(child)) return layer;
  auto* area = qobject_cast<QAbstractScrollArea*>(part);
  return new InkLayer(part, area ? area->viewport() : part);
}

InkLayer::InkLayer(QWidget* part, QWidget* surface) : QWidget(part), surface_(surface) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  if (surface_ != part) surface_->installEventFilter(this);
  part->installEventFilter(this);
  Follow();
  show();
}

// Over the surface, as large as it is, above the part's other children.
void InkLayer::Follow() {
  QRect area = surface_ == parentWidget() ? parentWidget()->rect() : surface_->geometry();
  setGeometry(area);
  raise();
  // The image only grows: a surface of 150x120 over an image of 200x100 gives 200x120, so
  // shrinking and regrowing the part keeps the drawing.
  if (image_.width() >= area.width() && image_.height() >= area.height()) return;
  QImage grown(image_.size().expandedTo(area.size()).expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  grown.fill(Qt::transparent);
  if (!image_.isNull()) QPainter(&grown).drawImage(0, 0, image_);
  image_ = std::move(grown);
}

bool InkLayer::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Resize || e->type() == QEvent::Move || e->type() == QEvent::ChildAdded ||
      e->type() == QEvent::LayoutRequest)
    if (watched == surface_ || watched == parentWidget()) Follow();
  return false;
}

void InkLayer::paintEvent(QPaintEvent*) { QPainter(this).drawImage(0, 0, image_); }

}  // namespace miro
