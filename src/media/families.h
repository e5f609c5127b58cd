// The command family of sound and media playback.
#pragma once
#include "core/interp.h"

namespace miro {

extern const CommandFamily kMediaFamily;  // cmd_media.cpp

}  // namespace miro
