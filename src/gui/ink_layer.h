// Pictures drawn on parts that keep none of their own: "イメージコピー" onto
// a list, a grid, a label or an animation box draws into a transparent
// layer over the part's surface (the viewport of a list or grid, the whole
// of a label or animation box), which keeps what was drawn over the part's
// content while the part lives. Mouse input passes through to the part.
#pragma once
#include <QImage>
#include <QWidget>

namespace miro {

class InkLayer : public QWidget {
 public:
  // The layer of a part's widget, made on first use.
  static InkLayer* Of(QWidget* part);
  // At least the surface's size; transparent where nothing was drawn.
  QImage& image() { return image_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  InkLayer(QWidget* part, QWidget* surface);
  void Follow();
  QWidget* surface_;
  QImage image_;
};

}  // namespace miro
