// The editor link: a running program offers the topic "command" so that the
// editor that started it can ask where it is ("line"), pause it ("pause") or
// stop it ("break"); the runtime in turn tells the editor, the service
// "vezered", which row to show ("row N").
//
// The runtime offers the topic under two service names: "mirosoka-<pid>",
// always, and "mirosoka" when no other running runtime has it already (the
// first one started). An editor that starts one program at a time uses
// "mirosoka"; one that knows the process id uses the other name.
#pragma once
#include <string>
#include <utility>

#include "net/ipc.h"

namespace miro {

class TMiroBase;

inline constexpr char kEditorService[] = "vezered";
inline constexpr char kRuntimeService[] = "mirosoka";
inline constexpr char kCommandTopic[] = "command";

// Executes "row N" in the editor; false when no editor listens.
bool ShowRowInEditor(int row);

// A macro's command, the text up to the first space, and its argument, the
// trimmed rest.
std::pair<std::string, std::string> SplitMacro(const std::string& macro);

// A server of the program's own on the topic "command" under the runtime's
// service names shares the link's socket: macros that the link does not
// know ("line", "pause", "break") go to its handler. An empty handler
// removes it.
void SetCommandTopicServer(TMiroBase& m, ipc::Handler handler);

class EditorLink {
 public:
  // Offers the topic; without a socket folder the program runs unlinked.
  explicit EditorLink(TMiroBase& m);
  EditorLink(const EditorLink&) = delete;
  EditorLink& operator=(const EditorLink&) = delete;

  // The reply to a macro. The work it asks for is queued for the
  // interpreter's next safe point and starts after the reply is sent.
  ipc::Reply Receive(const ipc::Message& request);

 private:
  TMiroBase& m_;
  ipc::Server own_;    // "mirosoka-<pid>"
  ipc::Server first_;  // "mirosoka"
};

}  // namespace miro
