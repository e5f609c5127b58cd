// Scripted answers in GUI mode: when MIROSOKA_ANSWERS is set, each dialog,
// once its own event loop runs, takes the next answer and acts as a user
// would, through Qt input events sent to its widgets (keys typed into the
// focused field, mouse clicks on buttons), so that the real dialog and its
// own logic produce the result.
#pragma once
#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;
class QDialog;
class QWidget;

namespace miro {

// Runs act(answer) once the dialog's event loop has started, when scripted
// answers are set; the answer is the next one (UTF-8), or nothing when they
// are used up. Does nothing otherwise.
void AnswerWhenShown(QDialog& dialog, std::function<void(const std::optional<QString>&)> act);

// Runs act() once the dialog's event loop has started, when scripted
// answers are set, without taking an answer: for dialogs that only show.
void ActWhenShown(QDialog& dialog, std::function<void()> act);

// Gives the widget the focus, selects all it holds (Ctrl+A), deletes it
// and types the text key by key.
void TypeInto(QWidget* widget, const QString& text);
// The same, the text entered at once as an input method commits it.
void CommitInto(QWidget* widget, const QString& text);
// A left click in the middle of the widget.
void ClickOn(QWidget* widget);
// One key pressed and released on the widget.
void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Closes the window as its close box does.
void CloseByFrame(QWidget* window);

}  // namespace miro
