// Mouse, key and file-drop input of parts: one event filter on every widget
// of a part turns Qt input into the part's events (Part events reach the
// program through Parts::Fire, at a safe point).
#pragma once
#include <QObject>

namespace miro {

class Parts;

class PartInput : public QObject {
 public:
  static PartInput& Get();
  void Watch(Parts& parts, QWidget* w);
  // A container's client area: its resizes lay out the parts on it.
  void WatchClient(Parts& parts, QWidget* client);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Mouse(QWidget* w, int id, QEvent* event);
  bool Key(QWidget* w, int id, QEvent* event);
  bool Drop(QWidget* w, int id, QEvent* event);
  Parts* parts_ = nullptr;
};

}  // namespace miro
