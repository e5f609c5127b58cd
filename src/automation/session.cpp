#include "automation/session.h"

#include <map>

namespace miro::automation {
namespace {

std::map<const TMiroBase*, Session>& Sessions() {
  static auto* sessions = new std::map<const TMiroBase*, Session>;
  return *sessions;
}

// The hook that ran before this subsystem took the interpreter's one
// release hook; one interpreter runs per process, so one is kept.
void (*g_previousRelease)(TMiroBase&) = nullptr;

void Release(TMiroBase& m) {
  Sessions().erase(&m);
  if (g_previousRelease) g_previousRelease(m);
}

}  // namespace

Session& SessionOf(TMiroBase& m) {
  auto [it, made] = Sessions().try_emplace(&m);
  if (made && m.onDestroy != Release) {
    g_previousRelease = m.onDestroy;
    m.onDestroy = Release;
  }
  return it->second;
}

}  // namespace miro::automation
