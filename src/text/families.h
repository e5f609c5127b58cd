// The command families of the text and data subsystem, each registered from
// the table in its own file.
#pragma once
#include "core/interp.h"

namespace miro {

extern const CommandFamily kArithFamily;   // cmd_arith.cpp
extern const CommandFamily kMathFamily;    // cmd_math.cpp
extern const CommandFamily kDatesFamily;   // cmd_dates.cpp
extern const CommandFamily kDigestFamily;  // cmd_digest.cpp

}  // namespace miro
