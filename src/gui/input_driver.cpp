/*
 * Plays back a script of simulated input. The constructor reads the file named by MIROSOKA_EVENTS
 * into numbered lines, skipping blank and comment lines, and counts itself as one of the
 * interpreter's event sources. A chain of 10 ms single-shot timers calls Tick, which performs the
 * next line only when the program is idle, no wait is pending and no earlier action is still
 * running at the same event-loop level. Perform parses each line's action and drives real widgets
 * through the InputApi library. Fail reports the line, sets exit status 2, stops the interpreter
 * and unwinds with Exit.
 */
#include "gui/input_driver.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QMimeData>
#include <QThread>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/sjis.h"
#include "gui/input_api.h"
#include "gui/parts.h"
#include "gui/qt_host.h"
#include "gui/tray.h"

namespace miro {
namespace {

struct Exit {};  // unwinds a failed action to the timer's callback

// Splits off at most count whitespace-separated words; rest gets what follows, trimmed at both
// ends but with inner spaces kept. E.g. "type Edit1  hello world " with count 2 gives {"type",
// "Edit1"} and rest "hello world".
std::vector<std::string> Words(const std::string& text, int count, std::string* rest) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string w;
  while (static_cast<int>(out.size()) < count && in >> w) out.push_back(w);
  if (rest) {
    std::getline(in, *rest);
    size_t b = rest->find_first_not_of(" \t");
    *rest = b == std::string::npos ? std::string() : rest->substr(b);
    while (!rest->empty() && (rest->back() == ' ' || rest->back() == '\t' || rest->back() == '\r'))
      rest->pop_back();
  }
  return out;
}

// The widget under a point of a part, and the point in its coordinates.
QWidget* Target(QWidget* w, QPoint& at) {
  // The viewport is tried first so that a point on a list or grid's content lands there; a point
  // outside the viewport stays in the area's coordinates.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
    QPoint inViewport = area->viewport()->mapFrom(w, at);
    if (area->viewport()->rect().contains(inViewport)) {
      at = inViewport;
      w = area->viewport();
    }
  }
  // Descends to the deepest child under the point, converting the point at each step, so the event
  // reaches the widget a real click would hit.
  while (QWidget* child = w->childAt(at)) {
    at = child->mapFrom(w, at);
    w = child;
  }
  return w;
}

QWidget* FocusTarget(QWidget* w) {
  // An editable combo box takes typing in its line edit, so keys go there rather than to the combo
  // itself.
  if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) return combo->lineEdit();
  if (w->focusProxy()) return w->focusProxy();
  return w;
}

// ASCII as key strokes; anything else as text committed by an input method.
void TypeText(InputApi& input, QWidget* target, const std::string& utf8) {
  QString text = QString::fromUtf8(utf8.c_str());
  QString ascii;
  QPointer<QWidget> guard(target);
  auto flush = [&] {
    if (!ascii.isEmpty() && guard) input.keyClicks(guard, ascii);
    ascii.clear();
  };
  // The guard stops typing if the target is destroyed part-way, for instance by a handler run from
  // earlier keys.
  for (int i = 0; i < text.size() && guard; ++i) {
    QChar c = text[i];
    // ASCII runs are batched into one keyClicks call, and each run of other characters is one
    // input-method commit: "ab漢字c" gives keyClicks "ab", a commit of "漢字", then keyClicks "c".
    if (c.unicode() < 0x80) {
      ascii += c;
      continue;
    }
    flush();
    int j = i;
    while (j < text.size() && text[j].unicode() >= 0x80) ++j;
    QInputMethodEvent commit;
    commit.setCommitString(text.mid(i, j - i));
    if (guard) QApplication::sendEvent(guard, &commit);
    // Jumps to the last committed character so that the loop's ++i lands on the first ASCII
    // character after the run.
    i = j - 1;
  }
  flush();
}

QString WithoutMnemonic(QString text) {
  // Drops a trailing "(&X)" whole, then every remaining ampersand: "キャンセル(&C)" becomes "キャンセル" and
  // "&OK" becomes "OK".
  text.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
  return text.remove(QLatin1Char('&'));
}

// What a window shows, one line each, for "dialogdump": its title and
// client size, then its labels, fields, lists and buttons in creation order.
std::string DescribeWindow(QWidget* window) {
  auto line = [](const char* kind, const QString& text) {
    QString flat = text;
    // Line breaks become a literal \n to keep each widget on one output line; CRLF is replaced
    // first so it yields one \n, not two.
    flat.replace(QStringLiteral("\r\n"), QStringLiteral("\\n")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return std::string(kind) + ": " + flat.toStdString() + "\n";
  };
  std::string out = line("title", window->windowTitle());
  out += "size: " + std::to_string(window->width()) + " " + std::to_string(window->height()) + "\n";
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // Widgets hidden within the window are left out, so the dump lists only what is shown.
    if (!w->isVisibleTo(window)) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) out += line("label", label->text());
    else if (auto* edit = qobject_cast<QLineEdit*>(w)) out += line("edit", edit->text());
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) out += line("button", button->text());
    else if (auto* list = qobject_cast<QListWidget*>(w)) {
      for (int i = 0; i < list->count(); ++i)
        out += line(list->item(i)->isSelected() ? "item*" : "item", list->item(i)->text());
    }
  }
  return out;
}

// A dialog of the runtime's own that is shown without being modal (the
// progress form): a visible top-level QDialog that is no part.
QWidget* ShownDialogWindow() {
  // An IdOf below zero marks a window that is not one of the program's parts.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && qobject_cast<QDialog*>(top) && Parts::IdOf(top) < 0) return top;
  return nullptr;
}

}  // namespace

InputDriver::InputDriver(TMiroBase& m, QtHost& host) : m_(m), host_(host) {
  const char* path = std::getenv("MIROSOKA_EVENTS");
  if (!path || !*path) return;
  MakeInputFn makeInput = InputFactory();
  // Without the input library the script cannot be played, so the run stops with status 2 instead
  // of going on without it.
  if (!makeInput) {
    std::fprintf(stderr, "MIROSOKA_EVENTS: cannot load libmiro_input.so (Qt Test)\n");
    m_.exitCode = 2;
    m_.Stop = true;
    return;
  }
  input_.reset(makeInput());
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "MIROSOKA_EVENTS: cannot read %s\n", path);
    m_.exitCode = 2;
    m_.Stop = true;
    return;
  }
  std::string text;
  int number = 0;
  // number counts every physical line, skipped ones included, so Fail reports the line as numbered
  // in the file.
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos || text[b] == '#') continue;
    lines_.push_back({number, text.substr(b)});
  }
  // The event-source count is held while actions remain; Finish and the destructor give it back,
  // and active_ ensures that happens once.
  active_ = true;
  ++m_.eventSources;
  ScheduleTick();
}

InputDriver::~InputDriver() {
  if (active_) --m_.eventSources;
}

void InputDriver::Finish() {
  if (!active_) return;
  active_ = false;
  --m_.eventSources;
}

// Idle requires no queued events or actions, and then either the main text has ended (runLevel 0),
// the host is in a wait, or a modal window is open.
bool InputDriver::Idle() const {
  if (!m_.pendingEvents.empty() || !m_.pendingActions.empty()) return false;
  return m_.runLevel == 0 || host_.InWait() || QApplication::activeModalWidget();
}

// One tick at a time is pending, each on a timer of its own: a timer does
// not fire again while its own callback runs, and an action may start an
// event loop (a dialog) in which the next actions must run.
void InputDriver::ScheduleTick() {
  // tickPending_ keeps at most one timer outstanding; an inactive driver schedules none, which
  // ends the chain.
  if (tickPending_ || !active_) return;
  tickPending_ = true;
  QTimer::singleShot(10, this, [this] {
    tickPending_ = false;
    Tick();
  });
}

void InputDriver::Tick() {
  if (!active_ || m_.Stop) return;
  // The next tick is scheduled first, so polling goes on when this tick returns early and also
  // from inside any event loop the action below starts.
  ScheduleTick();
  // An action may start an event loop of its own (a form shown as a dialog
  // by the handler of a click): the next actions are performed inside it.
  int level = QThread::currentThread()->loopLevel();
  // While an action runs, ticks at its own or an outer loop level are skipped: a click at level 1
  // that opens a dialog at level 2 lets ticks at level 2 perform lines, but none at level 1 until
  // the click returns.
  if (performing_ && level <= performLevel_) return;
  if (QDateTime::currentMSecsSinceEpoch() < waitUntil_) return;
  if (!Idle()) return;
  if (next_ >= lines_.size()) return Finish();
  // The line is consumed before it is performed, so a failing action is never retried.
  const Line line = lines_[next_++];
  // Restores the flags on every exit, exceptions included, so a nested action ending puts back the
  // outer action's state.
  struct Performing {
    InputDriver& d;
    bool was;
    int level;
    ~Performing() {
      d.performing_ = was;
      d.performLevel_ = level;
    }
  } restore{*this, performing_, performLevel_};
  performing_ = true;
  performLevel_ = level;
  // Exit has already been reported by Fail; other exceptions go to the interpreter's error
  // handler, and anything thrown from there is swallowed so nothing escapes into the timer's
  // callback.
  try {
    Perform(line);
  } catch (const Exit&) {
  } catch (const std::exception& e) {
    try {
      m_.HandleError(e);
    } catch (...) {
    }
  } catch (...) {
  }
}

// Order matters: the message is flushed before stopping, Finish gives back the event source,
// EndEventLoops lets nested dialog loops return, and the throw unwinds the current action.
void InputDriver::Fail(const Line& line, const std::string& why) {
  std::fprintf(stderr, "MIROSOKA_EVENTS: line %d: %s: %s\n", line.number, why.c_str(),
               line.text.c_str());
  std::fflush(stderr);
  m_.exitCode = 2;
  m_.Stop = true;
  Finish();
  QtHost::EndEventLoops();
  throw Exit{};
}

Part& InputDriver::PartNamed(const Line& line, const std::string& utf8Name) {
  // Part names are held in Shift_JIS, so the UTF-8 name from the script is converted before the
  // lookup.
  Part* p = host_.parts(m_).Find(Utf8ToSjis(utf8Name));
  if (!p) Fail(line, "unknown part " + utf8Name);
  return *p;
}

void InputDriver::Perform(const Line& line) {
  std::string rest;
  // Only the action and the first argument are split off; rest keeps the remainder with its inner
  // spaces, which texts and file names need.
  std::vector<std::string> w = Words(line.text, 2, &rest);
  const std::string& action = w[0];
  if (action == "close") {
    // Bare "close" closes the main window; a named part must be the main window (id 0) or a form.
    if (w.size() == 1) return void(host_.mainWindow().close());
    if (!rest.empty()) Fail(line, "malformed line");
    Part& p = PartNamed(line, w[1]);
    if (p.id != 0 && p.kind != kPartForm) Fail(line, "not a window");
    (p.id == 0 ? static_cast<QWidget*>(&host_.mainWindow()) : p.widget())->close();
    return;
  }
  if (action == "dialogtype" || action == "dialogkey" || action == "dialogdump") {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog && action == "dialogdump") dialog = ShownDialogWindow();
    if (!dialog) Fail(line, "no dialog is open");
    // The argument is the first word rejoined with rest, so "dialogtype hello world" types "hello
    // world"; no argument fails the line.
    std::string arg = w.size() == 2 ? (rest.empty() ? w[1] : w[1] + " " + rest) : std::string();
    if (arg.empty()) Fail(line, "malformed line");
    // Keys and text go to the dialog's focused widget, or to the dialog itself when nothing in it
    // has focus.
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    if (action == "dialogtype") return TypeText(*input_, target, arg);
    if (action == "dialogkey") {
      QKeySequence seq = QKeySequence::fromString(QString::fromStdString(arg));
      // Only a one-key sequence with a known key passes: "Ctrl+A" works, while "Ctrl+A, B" has a
      // count of 2 and fails.
      if (seq.isEmpty() || seq.count() != 1 || seq[0].key() == Qt::Key_unknown)
        Fail(line, "unknown key");
      input_->keyClick(target, seq[0].key(), seq[0].keyboardModifiers());
      return;
    }
    std::ofstream out(arg, std::ios::binary | std::ios::trunc);
    out << DescribeWindow(dialog);
    if (!out.flush()) Fail(line, "cannot write the file");
    return;
  }
  if (action == "button") {
    if (w.size() != 2) Fail(line, "malformed line");
    QString want = QString::fromUtf8((rest.empty() ? w[1] : w[1] + " " + rest).c_str());
    for (QWidget* top : QApplication::topLevelWidgets()) {
      // Only visible top-level windows that are not parts are searched, and the first visible
      // button with a matching caption is taken.
      if (!top->isVisible() || Parts::IdOf(top) >= 0) continue;
      for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || WithoutMnemonic(b->text()) != want) continue;
        // A matching but disabled button fails the run instead of being passed over.
        if (!b->isEnabled()) Fail(line, "the button is disabled");
        input_->mouseClick(b, Qt::LeftButton, b->rect().center());
        return;
      }
    }
    Fail(line, "no such button");
  }
  if (action == "progresslog") {
    if (w.size() != 2) Fail(line, "malformed line");
    // The stream is shared with the watcher, which keeps it open for as long as the callback
    // lives; each line is flushed, so the file is complete whenever the run ends.
    auto out = std::make_shared<std::ofstream>(rest.empty() ? w[1] : w[1] + " " + rest,
                                               std::ios::binary | std::ios::trunc);
    if (!*out) Fail(line, "cannot write the file");
    host_.WatchProgress([out](const std::string& text) { *out << text << '\n' << std::flush; });
    return;
  }
  if (action == "wait") {
    bool ok = false;
    // The argument must be a single non-negative integer; the wait only sets a deadline that Tick
    // checks, so the event loop keeps running meanwhile.
    qint64 ms = w.size() == 2 && rest.empty() ? QString::fromStdString(w[1]).toLongLong(&ok) : 0;
    if (!ok || ms < 0) Fail(line, "malformed line");
    waitUntil_ = QDateTime::currentMSecsSinceEpoch() + ms;
    return;
  }
  if (action == "tray") {
    // A click on the task-tray icon, whether or not the desktop shows it.
    if (w.size() != 2 || !rest.empty() || (w[1] != "click" && w[1] != "rclick"))
      Fail(line, "malformed line");
    Parts& parts = host_.parts(m_);
    // A missing tray or one that is off both fail the line.
    if (!parts.tray || !parts.tray->on()) Fail(line, "no tray icon");
    parts.tray->Activate(w[1] == "click" ? QSystemTrayIcon::Trigger : QSystemTrayIcon::Context);
    return;
  }
  if (w.size() < 2) Fail(line, "malformed line");
  Part& p = PartNamed(line, w[1]);
  // For the main window (id 0) actions aim at its canvas; other parts use their own widget, which
  // may be null.
  QWidget* widget = p.id == 0 ? &host_.mainWindow().canvas() : p.widget();
  auto needWidget = [&] {
    if (!widget) Fail(line, "part has no window");
  };
  if (action == "click" || action == "dblclick" || action == "rclick") {
    needWidget();
    QPoint at = widget->rect().center();
    if (!rest.empty()) {
      // Coordinates are accepted only for click, as exactly two integers relative to the part's
      // widget; a third word or any other trailing text fails. Without them the point is the
      // widget's centre.
      std::vector<std::string> xy = Words(rest, 3, nullptr);
      bool okX = false, okY = false;
      if (action == "click" && xy.size() == 2) {
        at = QPoint(QString::fromStdString(xy[0]).toInt(&okX), QString::fromStdString(xy[1]).toInt(&okY));
      }
      if (!okX || !okY) Fail(line, "malformed line");
    }
    QPoint local = at;
    QWidget* target = Target(widget, local);
    if (action == "dblclick") {
      input_->mouseDoubleClick(target, Qt::LeftButton, local);
    } else if (action == "rclick") {
      // The click may destroy the target; only when it survives is the context-menu event sent
      // after it, at the same point.
      QPointer<QWidget> guard(target);
      input_->mouseClick(target, Qt::RightButton, local);
      if (guard) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
        QApplication::sendEvent(target, &menu);
      }
    } else {
      input_->mouseClick(target, Qt::LeftButton, local);
    }
    return;
  }
  if (action == "type" || action == "key") {
    needWidget();
    if (rest.empty()) Fail(line, "malformed line");
    // The window is activated and focus set before input; if focus then rests on a descendant of
    // the part, that widget takes the keys instead.
    widget->window()->activateWindow();
    QWidget* target = FocusTarget(widget);
    target->setFocus(Qt::OtherFocusReason);
    if (QApplication::focusWidget() && widget->isAncestorOf(QApplication::focusWidget()))
      target = QApplication::focusWidget();
    if (action == "key") {
      QKeySequence seq = QKeySequence::fromString(QString::fromStdString(rest));
      if (seq.isEmpty() || seq.count() != 1 || seq[0].key() == Qt::Key_unknown)
        Fail(line, "unknown key");
      input_->keyClick(target, seq[0].key(), seq[0].keyboardModifiers());
      return;
    }
    TypeText(*input_, target, rest);
    return;
  }
  if (action == "select") {
    bool ok = false;
    int n = QString::fromStdString(rest).toInt(&ok);
    if (!ok || rest.find(' ') != std::string::npos) Fail(line, "malformed line");
    // The script counts from 1 and Choose from 0, so "select List1 3" asks for index 2; the main
    // window and kinds without an implementation fail.
    KindImpl* impl = KindOf(p.kind).impl;
    if (p.id == 0 || !impl || !impl->Choose(p, n - 1)) Fail(line, "no such item");
    return;
  }
  if (action == "menu") {
    if (!rest.empty()) Fail(line, "malformed line");
    // Only parts whose object is a QAction are menu items; trigger runs its handlers as choosing
    // it would.
    auto* item = qobject_cast<QAction*>(p.object.data());
    if (!item) Fail(line, "not a menu item");
    item->trigger();
    return;
  }
  if (action == "drop") {
    needWidget();
    if (rest.empty()) Fail(line, "malformed line");
    QList<QUrl> urls;
    // Names are split at ";", trimmed and made absolute against the current directory; empty
    // entries are dropped.
    for (const QString& f : QString::fromUtf8(rest.c_str()).split(QChar(';'), Qt::SkipEmptyParts))
      urls << QUrl::fromLocalFile(QDir::current().absoluteFilePath(f.trimmed()));
    QMimeData data;
    data.setUrls(urls);
    QPoint local = widget->rect().center();
    QWidget* target = Target(widget, local);
    // As with a real drag, the drop follows only when the enter event is accepted.
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return;  // the part takes no files
    QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    return;
  }
  if (action == "shot") {
    needWidget();
    if (rest.empty()) Fail(line, "malformed line");
    QWidget* shown = p.id == 0 ? static_cast<QWidget*>(&host_.mainWindow().canvas()) : widget;
    // grab renders the widget with its children; the file is written as PNG whatever its
    // extension.
    if (!shown->grab().save(QString::fromUtf8(rest.c_str()), "PNG"))
      Fail(line, "cannot save the picture");
    return;
  }
  Fail(line, "unknown action");
}

}  // namespace miro
