// Control flow: branch and loop bodies, the forms the executor recognises
// in a statement, labels, and the delivery of events.
#pragma once
#include <string>

#include "core/interp.h"

namespace miro {

// ---- bodies (branches.cpp) ----

// Reads a body at the cursor: a "( ... )" group or the rest of the
// statement. The record gets the body copy and its start; `cont` is the
// cursor behind the body. Returns false when no body was written.
bool ReadBody(TMiroBase& m, TRunControl& record);
// Skips separators, one ";", and line ends after a body.
void SkipAfterBody(TMiroBase& m);
// Runs a branch: pushes the record and moves into its body copy.
void TakeBranch(TMiroBase& m, TRunControl record);
// Truth of a condition result: a text is true when not empty, a number
// when its integer part is not 0.
bool ConditionTruth(const std::string& value, const std::string& tag);
// A number is true when its integer part is not 0.
inline bool NumberIsTrue(long double v) { return v >= 1 || v <= -1; }

// The forms recognised by the statement executor.
void QuestionForm(TMiroBase& m);                          // value "?"
void TimesForm(TMiroBase& m, const std::string& count);   // N"回"
void CaseForm(TMiroBase& m, const std::string& choice);   // choice"の時"

// ---- run-control records ----

// Pops the top record, closing the local scope it opened.
bool DiscardRecord(TMiroBase& m, TRunControl* out = nullptr);
// Discards every record of the current level.
void ClearLevel(TMiroBase& m);

// ---- labels (labels.cpp) ----

// Registers the labels of a prepared text under the given file name.
void ScanLabels(TMiroBase& m, const TextRef& text, const std::string& fileName);
// A program text prepared for running; a preparation error is raised.
TextRef PrepareProgramText(TMiroBase& m, const std::string& source);
// Runs a prepared text from its start in a level of its own under the given
// file name, as "みろそかする" does.
void RunTextAs(TMiroBase& m, const TextRef& text, const std::string& fileName);
// True when position `at` of the text starts a label line's "*".
bool IsLabelStar(std::string_view text, size_t at);

// ---- events (events.cpp) ----

// Queues an event; when the interpreter is idle it runs at once.
void PostEvent(TMiroBase& m, PendingEvent e);
// Diverts the running program into queued events (at a statement boundary).
void DeliverPendingEvents(TMiroBase& m);
// Runs one event now in a level of its own ("イベント" read in an
// expression); its errors are the caller's.
void RunEventNested(TMiroBase& m, PendingEvent e);
// Runs queued events while the interpreter is idle.
void DrainEvents(TMiroBase& m);

}  // namespace miro
