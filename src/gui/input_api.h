// The simulated key strokes and mouse clicks of MIROSOKA_EVENTS, made by a
// library loaded only when that variable is set (libmiro_input.so, on Qt
// Test), so that an ordinary start does not load Qt Test.
#pragma once
#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;

namespace miro {

class InputApi {
 public:
  virtual ~InputApi() = default;
  virtual void keyClicks(QWidget* target, const QString& text) = 0;
  virtual void keyClick(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) = 0;
  virtual void mouseClick(QWidget* target, Qt::MouseButton button, QPoint at) = 0;
  virtual void mouseDoubleClick(QWidget* target, Qt::MouseButton button, QPoint at) = 0;
};

// The library's entry point.
using MakeInputFn = InputApi* (*)();
inline constexpr const char kMakeInputSymbol[] = "MiroMakeInput";

// Loads the library on first use; null when it is not installed.
MakeInputFn InputFactory();

}  // namespace miro
