// The simulated user input of MIROSOKA_EVENTS on Qt Test, built as a library
// that the runtime loads only when that variable is set.
#include <QTest>

#include "gui/input_api.h"

namespace miro {
namespace {

class QtTestInput : public InputApi {
 public:
  void keyClicks(QWidget* target, const QString& text) override { QTest::keyClicks(target, text); }
  void keyClick(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) override {
    QTest::keyClick(target, key, modifiers);
  }
  void mouseClick(QWidget* target, Qt::MouseButton button, QPoint at) override {
    QTest::mouseClick(target, button, {}, at);
  }
  void mouseDoubleClick(QWidget* target, Qt::MouseButton button, QPoint at) override {
    QTest::mouseDClick(target, button, {}, at);
  }
};

}  // namespace
}  // namespace miro

extern "C" __attribute__((visibility("default"))) miro::InputApi* MiroMakeInput() {
  return new miro::QtTestInput;
}
