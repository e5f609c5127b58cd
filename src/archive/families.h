// The command families of the archive subsystem.
#pragma once
#include "core/interp.h"

namespace miro {

extern const CommandFamily kArchiveFamily;  // cmd_archive.cpp

}  // namespace miro
