// "メッセージ送信": the common window messages, emulated on the widgets of
// parts. The message text is "message,wparam,lparam"; lparam is a number
// (starting with "$" or a digit) or the name of a variable whose text is
// the buffer. Output is written back to that variable, never past wparam
// bytes. Any other message returns 0.
#pragma once
#include <string>

#include "gui/parts.h"

namespace miro {

long long SendPartMessage(TMiroBase& m, Part& p, const std::string& message);

}  // namespace miro
