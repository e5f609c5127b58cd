/*
 * Qt widgets that display parts and turn mouse input into part changes. Label, panel, image and
 * animation widgets accept their own presses and releases, so Qt does not pass those clicks on to
 * the parent widget. ScrollBox keeps its content widget large enough to hold every visible child.
 * SplitterBar and TrackBox move or resize widgets as the user drags. FormWindow keeps a canvas
 * image that survives resizing. Owners learn of finished user actions through the onMoved,
 * onClosed, onResized and onChanged callbacks.
 */
#include "gui/part_widgets.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace miro {

// ---- label and panel: clicks stay with the part ----

void ClickableLabel::mousePressEvent(QMouseEvent* e) { e->accept(); }
void ClickableLabel::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

PanelWidget::PanelWidget(QWidget* parent) : QFrame(parent) {
  setAutoFillBackground(true);
  // Bevel 2 falls to the default branch, so a new panel is raised.
  setBevel(2);
}

void PanelWidget::setBevel(int b) {
  bevel_ = b;
  setLineWidth(1);
  // The mapping is 0 for no frame, 1 for sunken and 3 for a styled plain frame; 2 and any other
  // value give a raised frame.
  switch (b) {
    case 0: setFrameStyle(QFrame::NoFrame); break;
    case 1: setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    case 3: setFrameStyle(QFrame::StyledPanel | QFrame::Plain); break;
    default: setFrameStyle(QFrame::Panel | QFrame::Raised); break;
  }
}

void PanelWidget::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  // The caption is drawn after the frame, centred in the contents rect, so it sits inside the
  // bevel.
  if (caption_.isEmpty()) return;
  QPainter p(this);
  p.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

void PanelWidget::mousePressEvent(QMouseEvent* e) { e->accept(); }
void PanelWidget::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

// ---- scroll box ----

ScrollBox::ScrollBox(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
  setWidget(content_);
  // The content is not resizable, so its size comes only from Fit, and scroll bars appear when
  // children reach past the viewport.
  setWidgetResizable(false);
  // This filter sees ChildAdded on the content, which adds the same filter to each new child so
  // its later moves and resizes refit the content.
  content_->installEventFilter(this);
  content_->resize(viewport()->size());
}

void ScrollBox::Fit() {
  // The content starts from the viewport rect, so it is never smaller than the visible area. For
  // example, a 200x100 viewport and a visible 100x50 child at (150,80) give a content size of
  // 250x130.
  QRect all(0, 0, viewport()->width(), viewport()->height());
  for (QObject* o : content_->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden()) all |= w->geometry();
  // QRect's right() and bottom() are inclusive, hence the +1.
  content_->resize(all.right() + 1, all.bottom() + 1);
}

bool ScrollBox::eventFilter(QObject* o, QEvent* e) {
  if (o == content_ && e->type() == QEvent::ChildAdded) {
    if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child()))
      w->installEventFilter(this);
  } else if (o != content_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize ||
                               e->type() == QEvent::Show || e->type() == QEvent::Hide)) {
    Fit();
  }
  // Returning false lets every event reach its target as well.
  return false;
}

void ScrollBox::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  Fit();
}

// ---- splitter ----

SplitterBar::SplitterBar(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setCursor(Qt::SplitHCursor);
}

void SplitterBar::mousePressEvent(QMouseEvent* e) {
  // A press with any other button clears dragging, so moves do nothing.
  dragging_ = e->button() == Qt::LeftButton;
  grab_ = e->position().toPoint();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_ || !parentWidget()) return;
  // grab_ is in bar coordinates and the bar moves with the cursor, so each delta covers only the
  // movement since the last event.
  QPoint delta = e->position().toPoint() - grab_;
  // A bar at least as tall as it is wide splits sideways and moves only along x.
  bool vertical = height() >= width();
  // The part just before the bar on its side follows it.
  QRect me = geometry();
  for (QObject* o : parentWidget()->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w == this || w->isHidden()) continue;
    QRect g = w->geometry();
    // Only a widget touching the bar exactly is resized, with its size clamped at 0. For example,
    // a neighbour spanning x 0..99 beside a bar at x=100, dragged 10 to the right, becomes 110
    // wide and the bar moves to x=110.
    if (vertical && g.right() + 1 == me.left())
      w->resize(std::max(0, g.width() + delta.x()), g.height());
    else if (!vertical && g.bottom() + 1 == me.top())
      w->resize(g.width(), std::max(0, g.height() + delta.y()));
  }
  if (vertical) move(x() + delta.x(), y());
  else move(x(), y() + delta.y());
}

void SplitterBar::mouseReleaseEvent(QMouseEvent*) {
  // onMoved fires once, at the release that ends a left-button drag.
  if (dragging_ && onMoved) onMoved();
  dragging_ = false;
}

// ---- image ----

ImageBox::ImageBox(QWidget* parent, QColor fill) : QWidget(parent), fill(fill) {}

void ImageBox::setImage(const QImage& img) {
  image_ = img;
  update();
}

void ImageBox::clearImage() {
  image_ = QImage();
  update();
}

void ImageBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (fill.alpha() > 0) p.fillRect(rect(), fill);
  if (image_.isNull()) return;
  // The widget works on a copy, so the stored image keeps its original pixels.
  QImage shown = image_;
  if (transparent) {
    // The colour of the top-left pixel becomes the transparent key; the null check above
    // guarantees that this pixel exists.
    QImage mask = image_.createMaskFromColor(image_.pixel(0, 0), Qt::MaskOutColor);
    shown = image_.convertToFormat(QImage::Format_ARGB32);
    shown.setAlphaChannel(mask);
  }
  if (stretch) p.drawImage(rect(), shown);
  else p.drawImage(0, 0, shown);
}

void ImageBox::mousePressEvent(QMouseEvent* e) { e->accept(); }
void ImageBox::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

// ---- form ----

FormWindow::FormWindow() : QWidget(nullptr, Qt::Window), canvas_(new ImageBox(this, Qt::white)) {
  // Closing only hides the form, so it can be shown again.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The canvas starts as a 1x1 white image, so the first resize has a picture to copy.
  canvas_->image() = QImage(1, 1, QImage::Format_RGB32);
  canvas_->image().fill(Qt::white);
}

void FormWindow::setFrameStyle(int style) {
  style_ = style;
  Qt::WindowFlags flags = Qt::Window;
  switch (style) {
    case 0: flags |= Qt::FramelessWindowHint; break;
    case 1: flags |= Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                     Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                     Qt::WindowCloseButtonHint; break;
    // Styles 3, 4 and 5 replace the flags instead of adding to them; style 2 and unknown styles
    // keep a plain window.
    case 3: flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
    case 4: case 5: flags = Qt::Tool; break;
    default: break;
  }
  // setWindowFlags hides the window, so its visibility and geometry are saved first and restored
  // afterwards.
  bool shown = isVisible();
  QRect g = geometry();
  setWindowFlags(flags);
  setGeometry(g);
  if (shown) show();
}

void FormWindow::closeEvent(QCloseEvent* e) {
  e->accept();
  if (onClosed) onClosed();
}

void FormWindow::resizeEvent(QResizeEvent*) {
  canvas_->setGeometry(rect());
  // The image fits the client area and keeps its picture.
  QImage& img = canvas_->image();
  // When the size grows, the old picture is copied to the top left and the new area is filled with
  // the canvas fill, or with white if that fill is fully transparent. When the size shrinks, the
  // picture is cropped.
  if (img.size() != size() && !size().isEmpty()) {
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(canvas_->fill.alpha() > 0 ? canvas_->fill : QColor(Qt::white));
    if (!img.isNull()) QPainter(&grown).drawImage(0, 0, img);
    img = std::move(grown);
  }
  if (onResized) onResized();
}

// ---- animation ----

AnimeBox::AnimeBox(QWidget* parent) : QWidget(parent) {
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Next(); });
  setAttribute(Qt::WA_Hover);
}

void AnimeBox::Start() {
  // The repeat count is saved so that hover mode can restore it, because Next counts repeat down.
  savedRepeat_ = repeat;
  current_ = 0;
  if (frames.empty()) return;
  resize(frames[0].size());
  // In button mode 2 the animation plays only while hovered, so here the widget is sized but the
  // timer waits for enterEvent.
  if (buttonMode == 2 && !hover_) return;
  timer_.start(std::max(1, interval));
  update();
}

void AnimeBox::Stop() { timer_.stop(); }

void AnimeBox::Clear() {
  Stop();
  frames.clear();
  current_ = 0;
  update();
}

void AnimeBox::Next() {
  if (frames.empty()) return Stop();
  ++current_;
  if (current_ >= frames.size()) {
    current_ = 0;
    // A repeat of 0 or less loops forever. A positive repeat counts full passes. For example, 3
    // frames with repeat 2 show 0,1,2,0,1,2, then stop and stay on frame 2.
    if (repeat > 0 && --repeat == 0) {
      current_ = frames.size() - 1;
      Stop();
    }
  }
  // Without stretch, the widget takes on each frame's own size.
  if (!stretch) resize(frames[current_].size());
  update();
}

void AnimeBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!transparent) p.fillRect(rect(), color);
  if (!frames.empty() && current_ < frames.size()) {
    QImage shown = frames[current_];
    if (transparent && !shown.isNull()) {
      QImage mask = shown.createMaskFromColor(shown.pixel(0, 0), Qt::MaskOutColor);
      shown = shown.convertToFormat(QImage::Format_ARGB32);
      shown.setAlphaChannel(mask);
    }
    if (stretch) p.drawImage(rect(), shown);
    else p.drawImage(0, 0, shown);
  }
  // In button mode 1 a hover draws a raised border, and the light and dark edges swap while
  // pressed to look sunken.
  if (buttonMode == 1 && hover_) {
    p.setPen(pressed_ ? Qt::darkGray : Qt::white);
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(pressed_ ? Qt::white : Qt::darkGray);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
  }
}

void AnimeBox::enterEvent(QEnterEvent*) {
  hover_ = true;
  if (buttonMode == 2) {
    // Each new hover restores the saved count, so the animation plays its full count again.
    repeat = savedRepeat_;
    if (!frames.empty()) timer_.start(std::max(1, interval));
  }
  update();
}

void AnimeBox::leaveEvent(QEvent*) {
  hover_ = false;
  pressed_ = false;
  if (buttonMode == 2) Stop();
  update();
}

void AnimeBox::mousePressEvent(QMouseEvent* e) {
  pressed_ = true;
  e->accept();
  update();
}

void AnimeBox::mouseReleaseEvent(QMouseEvent* e) {
  pressed_ = false;
  e->accept();
  update();
}

// ---- tracker ----

TrackBox::TrackBox(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

QRect TrackBox::HandleRect(int i) const {
  int w = width(), h = height();
  // Handles are 5x5 squares placed at the left, centre and right columns and the top, middle and
  // bottom rows.
  const int xs[3] = {0, w / 2 - 2, w - 5};
  const int ys[3] = {0, h / 2 - 2, h - 5};
  // Corners and edge middles, clockwise from the top left.
  static const int kCells[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
  return QRect(xs[kCells[i][0]], ys[kCells[i][1]], 5, 5);
}

int TrackBox::HandleAt(QPoint p) const {
  for (int i = 0; i < 8; ++i)
    if (HandleRect(i).contains(p)) return i;
  // -1 means the body, where a drag moves the box; -2 means outside, where a drag does nothing.
  return rect().contains(p) ? -1 : -2;
}

void TrackBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QPen(color, 1, Qt::DotLine));
  p.drawRect(rect().adjusted(2, 2, -3, -3));
  for (int i = 0; i < 8; ++i) p.fillRect(HandleRect(i), color);
}

void TrackBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  drag_ = HandleAt(e->position().toPoint());
  // The grab point is in parent coordinates, so the widget moving under the cursor does not change
  // the delta.
  grab_ = mapToParent(e->position().toPoint());
  start_ = geometry();
  e->accept();
}

void TrackBox::mouseMoveEvent(QMouseEvent* e) {
  if (drag_ == -2) return;
  QPoint d = mapToParent(e->position().toPoint()) - grab_;
  // Each move recomputes the rect from start_, so errors do not build up between events.
  QRect g = start_;
  if (drag_ == -1) {
    g.translate(d);
  } else {
    // The indices follow kCells: 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5
    // bottom, 6 bottom-left, 7 left.
    bool left = drag_ == 0 || drag_ == 6 || drag_ == 7;
    bool right = drag_ == 2 || drag_ == 3 || drag_ == 4;
    bool top = drag_ == 0 || drag_ == 1 || drag_ == 2;
    bool bottom = drag_ == 4 || drag_ == 5 || drag_ == 6;
    // The clamps keep the box at least 10 pixels in each direction. For example, with right at
    // 109, left can go no further than 100.
    if (left) g.setLeft(std::min(g.left() + d.x(), g.right() - 9));
    if (right) g.setRight(std::max(g.right() + d.x(), g.left() + 9));
    if (top) g.setTop(std::min(g.top() + d.y(), g.bottom() - 9));
    if (bottom) g.setBottom(std::max(g.bottom() + d.y(), g.top() + 9));
  }
  setGeometry(g);
}

void TrackBox::mouseReleaseEvent(QMouseEvent* e) {
  // onChanged fires only when a drag really changed the geometry.
  bool moved = drag_ != -2 && geometry() != start_;
  drag_ = -2;
  e->accept();
  if (moved && onChanged) onChanged();
}

}  // namespace miro
