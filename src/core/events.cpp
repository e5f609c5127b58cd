// Events reach the interpreter only here: queued by the host side, they run
// at a statement boundary of the running program, or at once when idle.
// Also the one-shot timer of "タイマー設定".
#include <stdexcept>

#include "core/control.h"
#include "core/families.h"
#include "core/sjis.h"

namespace miro {

void PostEvent(TMiroBase& m, PendingEvent e) {
  m.pendingEvents.push_back(std::move(e));
  if (m.runLevel == 0) DrainEvents(m);
}

// Each event's record returns to where the cursor was when it was pushed:
// the first to the interrupted statement, each later one into the event
// pushed before it, which runs then; so the last runs first, and each one's
// state is set as it starts.
void DeliverPendingEvents(TMiroBase& m) {
  std::function<void(TMiroBase&)> below;  // the state of the event under the next one
  while (!m.pendingEvents.empty()) {
    PendingEvent e = std::move(m.pendingEvents.front());
    m.pendingEvents.pop_front();
    if (e.alive && !e.alive()) continue;
    TRunControl r;
    r.type = kRunEvent;
    r.start = m.cursor.Pos();
    r.lineAtStart = m.LineNo;
    r.cont = e.label;
    r.fileName = m.FileName;
    r.onReturn = std::move(below);
    below = e.before;
    m.Words.PushScope();
    r.ownsScope = true;
    m.RunControl.Push(std::move(r));
    m.GoLabel(e.label);
    if (!e.fileName.empty()) m.FileName = e.fileName;
  }
  if (below) below(m);
}

void RunEventNested(TMiroBase& m, PendingEvent e) {
  std::string savedFile = m.FileName;
  try {
    m.RunNested([&] {
      if (e.before) e.before(m);
      if (e.scopeWhenIdle) {
        TRunControl r;
        r.type = kRunEvent;
        r.cont = e.label;
        r.fileName = savedFile;
        m.Words.PushScope();
        r.ownsScope = true;
        m.RunControl.Push(std::move(r));
      }
      m.GoLabel(e.label);
      if (!e.fileName.empty()) m.FileName = e.fileName;
    });
  } catch (...) {
    m.FileName = savedFile;
    throw;
  }
  m.FileName = savedFile;
}

void DrainEvents(TMiroBase& m) {
  while (!m.pendingEvents.empty() && !m.Stop) {
    PendingEvent e = std::move(m.pendingEvents.front());
    m.pendingEvents.pop_front();
    if (e.alive && !e.alive()) continue;
    try {
      RunEventNested(m, std::move(e));
    } catch (const std::exception& ex) {
      m.HandleError(ex);
    }
  }
}

namespace {

void DisarmTimer(TMiroBase& m) {
  if (!m.timerArmed) return;
  m.timerArmed = false;
  --m.eventSources;
}

void TimerFired(TMiroBase& m) {
  DisarmTimer(m);
  if (!m.timerLabel.IsSet()) return;
  PostEvent(m, PendingEvent{m.timerLabel, m.timerFile, false, nullptr});
}

void SetTimer(TMiroBase& m) {
  std::string name = UnquoteToken(m.PopRawArg());
  long double seconds = m.GetArgNumber();
  m.host.StopTimer();
  DisarmTimer(m);
  if (name.empty()) {
    m.timerLabel = {};
    return;
  }
  THashNode* label = m.Lookup(name, false);
  if (!label || label->Kind != kLabel)
    m.Raise(SJ("未定義のラベル\"") + name + SJ("\"に、ジャンプしようとしました。"));
  long double ms = seconds * 1000;
  if (!(ms >= 0 && ms < 4294967296.0L))
    throw std::out_of_range(SJ("タイマーの間隔が範囲を超えています。"));
  m.timerLabel = label->Label;
  m.timerFile = label->TypeTag;
  int64_t interval = static_cast<int64_t>(ms);
  if (interval == 0) return;
  m.timerArmed = true;
  ++m.eventSources;
  m.host.StartTimer(interval, [&m] { TimerFired(m); });
}

void StopTimer(TMiroBase& m) {
  m.host.StopTimer();
  DisarmTimer(m);
}

constexpr CommandDef kCommands[] = {
    {"タイマー設定", "?秒後に,?へ飛ぶ", 263, SetTimer, "Runs the label へ飛ぶ once after 秒後に seconds."},
    {"タイマー解除", "", 313, StopTimer, "Stops the timer set by タイマー設定."},
};

}  // namespace

const CommandFamily kTimerFamily{"timer", kCommands, {}};

}  // namespace miro
