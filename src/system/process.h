// Starting other programs: command lines split as Windows programs split
// them, programs started detached or waited for, documents, folders and
// addresses handed to the desktop's opener (xdg-open).
//
// Command-line texts are CP932 as programs write them; argument vectors
// given to the start functions are native (UTF-8) and are passed to exec
// as they are: no shell ever sees them.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace miro::proc {

// The arguments of a Windows command line (the rules of the C runtime):
// blanks separate arguments outside double quotes; 2n backslashes before
// a quote give n backslashes and the quote opens or closes quoting, 2n+1
// give n backslashes and a literal quote; "" inside quotes is a literal
// quote; other backslashes are literal. Whole characters are stepped, so
// the trail byte 0x5C of "表" is no backslash.
std::vector<std::string> SplitWindowsCommandLine(std::string_view line);

// The program part of a text and the rest: the program part runs to the
// first blank outside double quotes or to the quote that closes a quoted
// stretch, quotes included; the rest is trimmed.
struct ProgramText {
  std::string program, parameters;
};
ProgramText SplitProgramPart(std::string_view text);

// The text without one pair of enclosing double quotes.
std::string Unquoted(std::string_view text);

// A native path of a program: an existing executable file as given, or
// one found on PATH for a bare name; "" when there is none.
std::string FindExecutable(const std::string& native);

// Starts argv[0] with argv in its own session, detached from this process
// (reaped at once: no zombie is left). False when it could not be started.
bool StartDetached(const std::vector<std::string>& argv);

// Starts argv[0] with argv as a child of this process; its pid, or -1 when
// it could not be started.
pid_t StartChild(const std::vector<std::string>& argv);
// True when the child has ended (it is reaped then); never blocks.
bool ChildEnded(pid_t pid);

// Opens a document, folder or address with xdg-open, detached.
bool OpenWithDesktop(const std::string& target);

// The path of this runtime's executable (native).
std::string SelfExecutable();

}  // namespace miro::proc
