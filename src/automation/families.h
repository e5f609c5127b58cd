// The command families of the office and database subsystem, each
// registered from the table in its own file.
#pragma once
#include "core/interp.h"

namespace miro {

extern const CommandFamily kDatabaseFamily;  // cmd_database.cpp
extern const CommandFamily kExcelFamily;     // cmd_excel.cpp
extern const CommandFamily kWordFamily;      // cmd_word.cpp

}  // namespace miro
