// What the transfer command families share: the settings the program keeps
// in system variables.
#pragma once
#include <string>
#include <string_view>

#include "core/interp.h"

namespace miro::net {

// The value of a system variable named in UTF-8 ("" when there is none).
std::string Setting(TMiroBase& m, const std::string& cp932Name);

// "\"" + text + "\"".
std::string Quoted(std::string_view text);

}  // namespace miro::net
