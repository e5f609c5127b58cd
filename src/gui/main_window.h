// The main window: "みろそか", a client area of 640x400 whose picture is a
// white image that the drawing commands draw on. It is hidden when created.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMainWindow>
#include <functional>
#include <string>

namespace miro {

class MainWindow;

// The client area: paints the main window's image.
class Canvas : public QWidget {
 public:
  explicit Canvas(MainWindow& owner);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  MainWindow& owner_;
};

class MainWindow : public QMainWindow {
 public:
  static constexpr int kClientWidth = 640;
  static constexpr int kClientHeight = 400;

  MainWindow();

  QImage& image() { return image_; }
  int depth = 24;  // the image's nominal colour depth (picture_files.h)
  Canvas& canvas() { return *canvas_; }
  // Repaints the client area after drawing on the image.
  void ImageChanged();
  QSize ClientSize() const;
  void SetClientSize(int width, int height);
  // Grows the image to at least the given size; what was drawn stays.
  void EnsureImageSize(QSize size);

  // Text output: each line of the CP932 text at the text cursor, in the
  // text font and colour with a transparent background. A text of at most
  // 4096 bytes has its tabs expanded first; a longer one is cut to 4096
  // bytes. After each line the cursor moves down by LineHeight(); an empty
  // text counts as one empty line.
  void DrawTextLine(const std::string& cp932Text);
  // The text height in the text font (that of "あ"), times 1.2, truncated.
  int LineHeight() const;

  // Text output settings.
  QFont textFont;
  QColor textColor = Qt::black;
  int tabWidth = 8;
  bool centerText = false;  // lines centred in the client width
  int cursorX = 10, cursorY = 10;

  // The client area's colour behind the image, and the frame style of
  // "母艦スタイル設定" (0 none, 1 fixed, 2 sizeable, 3 dialog).
  QColor backgroundColor() const { return background_; }
  void SetBackgroundColor(const QColor& c);
  int frameStyle = 2;
  void SetFrameStyle(int style);

  // Closes the window as its close box does, whether it is shown or not:
  // asks onCloseQuery, then hides the window and tells onClosed. False when
  // the close was refused.
  bool RequestClose();

  // Asked before the window closes; false refuses.
  std::function<bool()> onCloseQuery;
  // Told after the window has agreed to close.
  std::function<void()> onClosed;
  // Told when the client area changed its size.
  std::function<void()> onClientResized;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool AllowClose();

  QImage image_;
  Canvas* canvas_;
  bool inCloseQuery_ = false;
  QColor background_ = Qt::white;
};

}  // namespace miro
