// Work that another subsystem hands to the interpreter from the event loop
// (a macro of the editor link, a request of a conversation). It must not run
// inside the event loop's callback while a statement is half done, so it
// waits for a safe point: the running program's next statement boundary, or
// at once when the interpreter is idle.
#pragma once
#include <functional>

#include "core/interp.h"

namespace miro {

void PostAction(TMiroBase& m, std::function<void(TMiroBase&)> action);
// Runs the queued actions in order; the run loop calls it between statements.
// An error of an action is the caller's to handle.
void RunPendingActions(TMiroBase& m);

}  // namespace miro
