#include "gui/access_keys.h"

#include <dlfcn.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace miro {
namespace {

// Polish comes once per widget, before it is first shown, and before any
// accelerator manager looks at it (they act when a window or menu shows).
class AccessKeyGuard : public QObject {
 public:
  AccessKeyGuard(QObject* parent, ExemptFromAccessKeys exempt) : QObject(parent), exempt_(exempt) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow()) exempt_(widget);
    }
    return false;
  }

 private:
  ExemptFromAccessKeys exempt_;
};

}  // namespace

ExemptFromAccessKeys KdeAcceleratorSwitch() {
  for (const char* library : {"libKF6WidgetsAddons.so.6", "libKF5WidgetsAddons.so.5"}) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) continue;
    void* symbol = dlsym(handle, "_ZN19KAcceleratorManager10setNoAccelEP7QWidget");
    dlclose(handle);  // only drops the count RTLD_NOLOAD added
    if (symbol) return reinterpret_cast<ExemptFromAccessKeys>(symbol);
  }
  return nullptr;
}

void KeepOwnAccessKeys(ExemptFromAccessKeys exempt) {
  if (!exempt || !qApp) return;
  for (QWidget* window : QApplication::topLevelWidgets()) exempt(window);
  qApp->installEventFilter(new AccessKeyGuard(qApp, exempt));
}

}  // namespace miro
