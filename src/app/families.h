// Every command family of the runtime, in registration order.
#pragma once
#include <vector>

#include "core/interp.h"

namespace miro {

std::vector<const CommandFamily*> AllFamilies();

}  // namespace miro
