// The family of the built-in system variables ("それ", "回数", "改行", the
// folder paths ...): no commands, only variables.
#pragma once
#include "core/interp.h"

namespace miro {

extern const CommandFamily kSystemVariablesFamily;

}  // namespace miro
