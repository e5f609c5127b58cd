// The dialog log of the test hooks: when MIROSOKA_DIALOG_LOG names a file,
// every dialog appends one UTF-8 line to it, in GUI and console mode:
//   message: <text>
//   select: <message> -> <button text, or "(none)" when closed>
//   error: <first line of the error log> -> <"continue", "debug" or "stop">
//   debug: and memo: lines of the debug dialog and the notepad (debug_console.h)
// Line breaks inside a text are written as the two characters "\n".
#pragma once
#include <string_view>

namespace miro {

// Appends "<kind>: <text>" where text is CP932 and suffix UTF-8.
void LogDialog(std::string_view kind, std::string_view cp932Text,
               std::string_view utf8Suffix = {});

}  // namespace miro
