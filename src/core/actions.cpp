#include "core/actions.h"

namespace miro {

void PostAction(TMiroBase& m, std::function<void(TMiroBase&)> action) {
  m.pendingActions.push_back(std::move(action));
  // Idle: nothing runs, so this is a safe point. An action that is already
  // running (a modal dialog of its own) finds the new one when it ends.
  if (m.runLevel > 0 || m.runningActions) return;
  while (!m.pendingActions.empty() && !m.Stop) {
    try {
      RunPendingActions(m);
    } catch (const std::exception& e) {
      m.HandleError(e);
    }
  }
}

void RunPendingActions(TMiroBase& m) {
  struct Running {
    TMiroBase& m;
    bool was;
    ~Running() { m.runningActions = was; }
  } running{m, m.runningActions};
  m.runningActions = true;
  while (!m.pendingActions.empty()) {
    auto action = std::move(m.pendingActions.front());
    m.pendingActions.pop_front();
    action(m);
  }
}

}  // namespace miro
