// The command families of the office and database subsystem, each
// registered from the table in its own file.
#pragma once
#include "core/interp.h"

namespace miro {

extern const CommandFamily kDatabaseFamily;  // cmd_database.cpp

}  // namespace miro
