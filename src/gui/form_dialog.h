// A form part shown as a dialog ("ダイアログ表示"). The command waits in an
// event loop of its own until that form is closed, by the program or by the
// user; meanwhile the interpreter counts as idle, as after "待機", so the
// form's events, timers and the other sources run at once. The main window
// is disabled while any form dialog is open. Dialog forms nest: a handler
// running inside one may show another; each command waits for its own form,
// and one whose form was closed while an inner one is still open goes on
// once the inner one is closed too.
#pragma once
#include "core/interp.h"

namespace miro {

class FormWindow;
class QtHost;

// True while the form is open as a dialog.
bool FormShownAsDialog(const FormWindow& form);
// Shows the form as a dialog and returns once it is closed (or the program
// ends; then the rest of the running text is dropped, as "待機" does).
void RunFormDialog(TMiroBase& m, QtHost& host, FormWindow& form);

}  // namespace miro
