// The command families of the interpreter core, each registered from the
// table in its own file.
#pragma once
#include "core/interp.h"

namespace miro {

extern const CommandFamily kWordsFamily;        // cmd_words.cpp
extern const CommandFamily kCalcFamily;         // cmd_calc.cpp
extern const CommandFamily kBranchFamily;       // branches.cpp
extern const CommandFamily kLoopFamily;         // loops.cpp
extern const CommandFamily kLabelFamily;        // labels.cpp
extern const CommandFamily kTimerFamily;        // events.cpp
extern const CommandFamily kErrorFamily;        // cmd_errors.cpp
extern const CommandFamily kDllFamily;          // cmd_dll.cpp
extern const CommandFamily kDebugFamily;        // cmd_debug.cpp

}  // namespace miro
