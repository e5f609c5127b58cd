/*
 * Lets GUI dialogs answer themselves when MIROSOKA_ANSWERS is set. AnswerWhenShown and
 * ActWhenShown queue a zero-delay timer on the dialog, which fires once the event loop runs, after
 * the dialog has been shown by exec. The callback then receives the next scripted answer, or
 * nothing once the answers are used up. The remaining functions send synthetic events straight to
 * a widget, standing for a user's keys, input-method commits, clicks and close box.
 */
#include "gui/dialog_answers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "gui/console_dialogs.h"

namespace miro {

void AnswerWhenShown(QDialog& dialog, std::function<void(const std::optional<QString>&)> act) {
  if (!ScriptedAnswersSet()) return;
  // The QPointer, together with the dialog serving as the timer's context, keeps the callback from
  // touching a deleted dialog.
  QPointer<QDialog> guard(&dialog);
  QTimer::singleShot(0, &dialog, [guard, act = std::move(act)] {
    // A dialog that is hidden or already closed uses up no answer.
    if (!guard || !guard->isVisible()) return;
    std::optional<QString> answer;
    if (auto line = NextScriptedAnswer()) answer = QString::fromStdString(*line);
    act(answer);
  });
}

void ActWhenShown(QDialog& dialog, std::function<void()> act) {
  if (!ScriptedAnswersSet()) return;
  QPointer<QDialog> guard(&dialog);
  QTimer::singleShot(0, &dialog, [guard, act = std::move(act)] {
    if (guard && guard->isVisible()) act();
  });
}

void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
  if (!widget) return;
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(widget, &release);
}

void TypeInto(QWidget* widget, const QString& text) {
  if (!widget) return;
  widget->setFocus(Qt::OtherFocusReason);
  // Ctrl+A followed by Delete clears the present text, so the typed text replaces it.
  PressKey(widget, Qt::Key_A, Qt::ControlModifier);
  PressKey(widget, Qt::Key_Delete);
  // One key event per character, surrogate pairs kept together.
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A high surrogate travels with the unit after it in one event; for example, a character
    // outside the Basic Multilingual Plane is two QChars sent together.
    qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    QString character = text.mid(i, n);
    i += n - 1;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
    QApplication::sendEvent(widget, &release);
  }
}

void CommitInto(QWidget* widget, const QString& text) {
  if (!widget) return;
  widget->setFocus(Qt::OtherFocusReason);
  PressKey(widget, Qt::Key_A, Qt::ControlModifier);
  PressKey(widget, Qt::Key_Delete);
  // The whole text arrives as one commit, as it would from an input method, instead of as key
  // events.
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(widget, &event);
}

void ClickOn(QWidget* widget) {
  if (!widget) return;
  // The press and release happen at the widget's centre, and the release carries no held buttons.
  QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  QPointF global = widget->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

void CloseByFrame(QWidget* window) {
  // close() goes through the close event, just as the frame's close box does.
  if (window) window->close();
}

}  // namespace miro
