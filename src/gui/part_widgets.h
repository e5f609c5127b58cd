// The widgets of our own behind some part kinds: a label and a panel that
// keep their clicks, a scroll box whose content grows with its parts, a
// splitter bar, an image over a QImage, a form window with its own image,
// an animation box and a tracker frame.
#pragma once
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <functional>
#include <vector>

namespace miro {

class ClickableLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

// パネル: a frame with a centred caption; bevel 0 none, 1 lowered, 2 raised,
// 3 space.
class PanelWidget : public QFrame {
 public:
  explicit PanelWidget(QWidget* parent);
  QString caption() const { return caption_; }
  void setCaption(const QString& c) {
    caption_ = c;
    update();
  }
  int bevel() const { return bevel_; }
  void setBevel(int b);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QString caption_;
  int bevel_ = 2;
};

class ScrollBox : public QScrollArea {
 public:
  explicit ScrollBox(QWidget* parent);
  QWidget* content() { return content_; }
  // Fits the content to the parts on it (at least the viewport's size).
  void Fit();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QWidget* content_;
};

class SplitterBar : public QFrame {
 public:
  explicit SplitterBar(QWidget* parent);
  std::function<void()> onMoved;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool dragging_ = false;
  QPoint grab_;
};

// イメージ, and the image of a form: paints its picture at (0,0), or
// stretched to its size; with transparency the top-left pixel's colour is
// left out.
class ImageBox : public QWidget {
 public:
  explicit ImageBox(QWidget* parent, QColor fill = Qt::transparent);
  QImage& image() { return image_; }
  void setImage(const QImage& img);
  void clearImage();
  bool stretch = false;
  bool transparent = false;
  QColor fill;
  int depth = 24;  // the picture's nominal colour depth (picture_files.h)

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QImage image_;
};

// フォーム: a top-level window whose client area is its own image, where
// parts put on it stand.
class FormWindow : public QWidget {
 public:
  FormWindow();
  ImageBox* canvas() { return canvas_; }
  int frameStyle() const { return style_; }
  void setFrameStyle(int style);
  std::function<void()> onClosed;
  std::function<void()> onResized;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  ImageBox* canvas_;
  int style_ = 2;
};

// アニメ: frames shown one after another by a timer.
class AnimeBox : public QWidget {
 public:
  explicit AnimeBox(QWidget* parent);
  std::vector<QImage> frames;
  int interval = 300;
  int repeat = -1;
  int buttonMode = 0;  // 0 none, 1 button, 2 hover
  bool transparent = false;
  bool stretch = false;
  QColor color = Qt::white;
  std::string sound;
  void Start();
  void Stop();
  void Clear();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Next();
  QTimer timer_;
  size_t current_ = 0;
  int savedRepeat_ = -1;
  bool hover_ = false, pressed_ = false;
};

// トラック: a frame the user moves by dragging its inside and resizes by
// one of eight 5x5 handles; never smaller than 10x10.
class TrackBox : public QWidget {
 public:
  explicit TrackBox(QWidget* parent);
  QColor color = Qt::black;
  std::function<void()> onChanged;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int HandleAt(QPoint p) const;  // 0..7, -1 inside, -2 outside
  QRect HandleRect(int i) const;
  int drag_ = -2;
  QPoint grab_;
  QRect start_;
};

}  // namespace miro
