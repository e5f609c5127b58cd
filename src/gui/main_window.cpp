/*
 * Keeps an off-screen image that drawing commands paint on, and a Canvas child that shows it,
 * along with text output and the closing rules for the main window. Canvas paints the owner's
 * background colour and then the image. On resize it asks the owner to grow the image before it
 * tells onClientResized. DrawTextLine paints lines onto the image and moves cursorY, and
 * ImageChanged schedules the repaint. The frame's close and RequestClose both pass through
 * AllowClose, which asks onCloseQuery one close at a time.
 */
#include "gui/main_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <optional>

#include "gui/qt_text.h"
#include "gui/text_lines.h"

namespace miro {

Canvas::Canvas(MainWindow& owner) : QWidget(&owner), owner_(owner) {
  // The paint event covers the whole widget, so Qt need not erase it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Canvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // This fill shows only where the canvas is larger than the image.
  painter.fillRect(rect(), owner_.backgroundColor());
  painter.drawImage(0, 0, owner_.image());
}

void Canvas::resizeEvent(QResizeEvent*) {
  // The image grows first so that onClientResized can draw on the new area; it never shrinks.
  owner_.EnsureImageSize(size());
  if (owner_.onClientResized) owner_.onClientResized();
}

MainWindow::MainWindow()
    : textFont(QStringLiteral("IPAGothic"), 12),
      image_(kClientWidth, kClientHeight, QImage::Format_RGB32),
      canvas_(new Canvas(*this)) {
  image_.fill(Qt::white);
  setWindowTitle(QStringLiteral("みろそか"));
  setCentralWidget(canvas_);
  resize(kClientWidth, kClientHeight);
  layout()->activate();  // gives the hidden client area its size now
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    // Centres the window in the available area: with an area 1920 wide at x 0 and a window 660
    // wide, x is 630.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
}

void MainWindow::ImageChanged() { canvas_->update(); }

void MainWindow::SetBackgroundColor(const QColor& c) {
  background_ = c;
  image_.fill(c);
  ImageChanged();
}

void MainWindow::SetFrameStyle(int style) {
  // Any other style is ignored and leaves frameStyle as it was; style 2 keeps plain Qt::Window, a
  // sizeable frame.
  if (style < 0 || style > 3) return;
  frameStyle = style;
  Qt::WindowFlags flags = Qt::Window;
  switch (style) {
    case 0: flags |= Qt::FramelessWindowHint; break;
    case 1: flags |= Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                     Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                     Qt::WindowCloseButtonHint; break;
    case 3: flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
    default: break;
  }
  // setWindowFlags hides a shown window and may move it, so its visibility and geometry are saved
  // and restored.
  bool shown = isVisible();
  QRect g = geometry();
  setWindowFlags(flags);
  setGeometry(g);
  if (style == 1 || style == 3) setFixedSize(size());
  else setMinimumSize(0, 0), setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (shown) show();
}

QSize MainWindow::ClientSize() const { return canvas_->size(); }

void MainWindow::SetClientSize(int width, int height) {
  // frame is what the window adds around the canvas: with a 640x420 window over a 640x400 canvas,
  // SetClientSize(800, 600) resizes the window to 800x620.
  QSize frame = size() - canvas_->size();
  resize(std::max(width, 0) + frame.width(), std::max(height, 0) + frame.height());
}

void MainWindow::EnsureImageSize(QSize size) {
  // Each side grows to the larger of the two: 640x400 asked for 800x300 becomes 800x400, with the
  // old picture at the top left and the rest white.
  if (image_.width() >= size.width() && image_.height() >= size.height()) return;
  QImage grown(std::max(image_.width(), size.width()), std::max(image_.height(), size.height()),
               image_.format());
  grown.fill(Qt::white);
  QPainter(&grown).drawImage(0, 0, image_);
  image_ = std::move(grown);
}

int MainWindow::LineHeight() const {
  // For a font height of 16 this is 19.2, truncated to 19.
  return static_cast<int>(QFontMetrics(textFont).height() * 1.2);
}

void MainWindow::DrawTextLine(const std::string& cp932Text) {
  constexpr size_t kMaxBytes = 4096;
  std::vector<std::string> lines =
      cp932Text.size() <= kMaxBytes
          ? SplitLines(ExpandTabs(cp932Text, tabWidth))
          : SplitLines(CutAtCharacter(cp932Text, kMaxBytes));
  if (lines.empty()) lines.emplace_back();
  QFontMetrics metrics(textFont);
  const int step = static_cast<int>(metrics.height() * 1.2);
  // Lines wholly below or above the image only move the cursor, so that a
  // long run of output costs no drawing.
  std::optional<QPainter> painter;
  for (const std::string& line : lines) {
    // A line is drawn only when its rows overlap the image; cursorY is the line's top, so the
    // baseline sits at cursorY plus the ascent.
    if (cursorY < image_.height() && cursorY + metrics.height() > 0) {
      if (!painter) {
        painter.emplace(&image_);
        painter->setFont(textFont);
        painter->setPen(textColor);
      }
      QString text = ToQString(line);
      // Centring uses the client width, not the image width.
      int x = centerText ? (ClientSize().width() - metrics.horizontalAdvance(text)) / 2 : cursorX;
      painter->drawText(x, cursorY + metrics.ascent(), text);
    }
    cursorY += step;
  }
  if (!painter) return;
  // The painter is ended before the repaint so that the image is no longer being painted on.
  painter->end();
  ImageChanged();
}

bool MainWindow::AllowClose() {
  if (!onCloseQuery) return true;
  // The flag is cleared after the query, and a throwing query counts as a refusal.
  if (inCloseQuery_) return false;  // a second close while the first is asked
  inCloseQuery_ = true;
  bool allow = false;
  try {
    allow = onCloseQuery();
  } catch (...) {
    allow = false;
  }
  inCloseQuery_ = false;
  return allow;
}

bool MainWindow::RequestClose() {
  if (!AllowClose()) return false;
  // Unlike close(), hide() sends no closeEvent, so onCloseQuery is not asked a second time.
  hide();
  if (onClosed) onClosed();
  return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!AllowClose()) {
    event->ignore();
    return;
  }
  event->accept();
  try {
    if (onClosed) onClosed();
  } catch (...) {
    // nothing may unwind through Qt's event delivery
  }
}

}  // namespace miro
