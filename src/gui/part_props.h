// Reading and writing the named properties of parts.
#pragma once
#include <string>

#include "gui/parts.h"

namespace miro {

// The property's text; the interpreter's current type is set to its type.
std::string ReadPartProperty(TMiroBase& m, Part& p, const std::string& property);
// raw is the value as written; each property evaluates it as it needs.
void WritePartProperty(TMiroBase& m, Part& p, const std::string& property, const std::string& raw);
// The number standing for a part without a window handle of its own.
long long PartHandle(int id);

}  // namespace miro
