// Program conversations in the manner of DDE, on the local-socket transport
// (net/ipc.h): a program executes macros on another program's topic, and
// offers topics of its own whose macros run its labels.
//
// A program's service name is the base name of its executable ("mirosoka",
// or a stand-alone executable's name); names compare without ASCII case. A
// program may talk to a server of its own: while the sender waits for the
// reply, the event loop runs and the server answers. Macros never wait for
// the label they start: the reply goes back first, and the label runs at
// the receiver's next safe point.
//
// The topic "command" under the runtime's service names belongs to the
// editor link; a program server on that topic shares it (macros the link
// does not know reach the program).
#pragma once
#include <string>
#include <vector>

#include "core/interp.h"

namespace miro::dde {

inline constexpr int kMaxServers = 10;
// How long a program started by "DDEファイル名" has to offer the topic.
inline constexpr int kStartWaitMs = 10000;
// How long a server has to answer a macro.
inline constexpr int kReplyMs = 5000;

// Executes the macro on service/topic; when no server offers it and
// `starter` is not empty, runs that program and keeps trying for a while.
void Execute(TMiroBase& m, const std::string& service, const std::string& topic,
             const std::string& macro, const std::string& starter);

// Offers the topic under the program's service name; its macros run the
// label with "DDE文字列" set to the macro.
void CreateServer(TMiroBase& m, const std::string& labelName, const std::string& topic);

// The base name of the running executable, as CP932.
std::string OwnServiceName();

// The program and its arguments in a command line: words split at blanks,
// double quotes grouping (and removed).
std::vector<std::string> SplitCommandLine(const std::string& line);

}  // namespace miro::dde
