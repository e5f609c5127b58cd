#include "gui/form_dialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "core/control.h"
#include "gui/part_widgets.h"
#include "gui/qt_host.h"

namespace miro {
namespace {

struct OpenDialog {
  QPointer<FormWindow> form;
  QEventLoop* loop = nullptr;
  bool closed = false;
};

// The form dialogs open now, innermost last.
std::vector<OpenDialog*>& OpenDialogs() {
  static std::vector<OpenDialog*> open;
  return open;
}

// Puts back what showing the form changed, whatever ends the wait.
class DialogRestore {
 public:
  DialogRestore(TMiroBase& m, QtHost& host, OpenDialog& d)
      : m_(m), host_(host), d_(d), runLevel_(m.runLevel), original_(d.form->onClosed),
        onTop_(d.form->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {}
  ~DialogRestore() {
    m_.runLevel = runLevel_;
    auto& open = OpenDialogs();
    open.erase(std::remove(open.begin(), open.end(), &d_), open.end());
    if (FormWindow* form = d_.form.data()) {
      form->onClosed = original_;
      if (!onTop_) {
        bool shown = form->isVisible();
        form->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        if (shown) form->show();
      }
    }
    if (open.empty()) host_.mainWindow().setEnabled(true);
  }
  const std::function<void()>& original() const { return original_; }

 private:
  TMiroBase& m_;
  QtHost& host_;
  OpenDialog& d_;
  int runLevel_;
  std::function<void()> original_;
  bool onTop_;
};

}  // namespace

bool FormShownAsDialog(const FormWindow& form) {
  for (const OpenDialog* d : OpenDialogs())
    if (d->form == &form && !d->closed) return true;
  return false;
}

void RunFormDialog(TMiroBase& m, QtHost& host, FormWindow& form) {
  QEventLoop loop;
  OpenDialog d{&form, &loop, false};
  DialogRestore restore(m, host, d);
  // The form's own close handler still runs (its 閉じた時 event), after the
  // wait is marked as over.
  form.onClosed = [&d, original = restore.original()] {
    d.closed = true;
    if (d.loop) d.loop->quit();
    if (original) original();
  };
  OpenDialogs().push_back(&d);
  host.mainWindow().setEnabled(false);
  form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  form.show();
  form.raise();
  form.activateWindow();
  // Idle from here: events run as they come, and those already waiting run
  // first, as they would at the next statement boundary.
  m.runLevel = 0;
  QTimer::singleShot(0, &loop, [&m] {
    try {
      DrainEvents(m);
    } catch (...) {
    }
  });
  if (!m.Stop && !g_stopSignal) loop.exec();
  d.loop = nullptr;
  if (d.closed) return;
  // The program ends (a stop, "おわり", or in console mode nothing left that
  // could close the form): nothing behind the command runs.
  ClearLevel(m);
  m.cursor.Clear();
}

}  // namespace miro
