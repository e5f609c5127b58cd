/*
 * Serves the editor link on the command topic. The constructor opens one handler under two service
 * names, and Receive answers each macro at once and queues its work. A program server sharing the
 * topic is kept per interpreter in a map that Receive consults first.
 */
#include "net/editor_link.h"

#include <strings.h>
#include <unistd.h>

#include <map>

#include "core/actions.h"
#include "core/debug_view.h"
#include "core/interp.h"
#include "core/sjis.h"

namespace miro {
namespace {

constexpr int kEditorTimeoutMs = 2000;

bool Is(const std::string& word, const char* name) { return strcasecmp(word.c_str(), name) == 0; }

bool Loaded(const TMiroBase& m) { return !m.FileName.empty(); }

// Per interpreter, the handler of a program server sharing the topic; set and removed through
// SetCommandTopicServer.
std::map<const TMiroBase*, ipc::Handler>& CommandTopicServers() {
  static std::map<const TMiroBase*, ipc::Handler> servers;
  return servers;
}

}  // namespace

bool ShowRowInEditor(int row) {
  try {
    ipc::Client editor;
    editor.Connect(kEditorService, kCommandTopic);
    editor.Execute("row " + std::to_string(row), kEditorTimeoutMs);
    return true;
  } catch (const ipc::IpcError&) {
    return false;
  }
}

// Splits at the first space only, then trims blanks and line ends from the rest: "line
// vezered\r\n" gives "line" and "vezered", and "pause" gives "pause" and "".
std::pair<std::string, std::string> SplitMacro(const std::string& macro) {
  size_t space = macro.find(' ');
  std::string command = macro.substr(0, space);
  std::string rest = space == std::string::npos ? std::string() : macro.substr(space + 1);
  size_t first = rest.find_first_not_of(" \t\r\n");
  size_t last = rest.find_last_not_of(" \t\r\n");
  rest = first == std::string::npos ? std::string() : rest.substr(first, last - first + 1);
  return {command, rest};
}

EditorLink::EditorLink(TMiroBase& m) : m_(m) {
  ipc::Watcher watcher{
      [&m](int fd, std::function<void()> ready) { m.host.WatchReadable(fd, std::move(ready)); },
      [&m](int fd) { m.host.StopWatching(fd); }};
  auto handler = [this](const ipc::Message& request) { return Receive(request); };
  try {
    own_.Open(std::string(kRuntimeService) + "-" + std::to_string(::getpid()), kCommandTopic,
              watcher, handler);
  } catch (const ipc::IpcError&) {
  }
  // Failures are ignored: the program then runs without that name, or unlinked when neither opens.
  try {
    first_.Open(kRuntimeService, kCommandTopic, watcher, handler);
  } catch (const ipc::IpcError&) {
    // another runtime has the name, or there is no socket folder
  }
}

void SetCommandTopicServer(TMiroBase& m, ipc::Handler handler) {
  if (handler) {
    CommandTopicServers()[&m] = std::move(handler);
  } else {
    CommandTopicServers().erase(&m);
  }
}

ipc::Reply EditorLink::Receive(const ipc::Message& request) {
  // When the program has its own handler, everything but an execute of line, pause or break goes
  // to it, other request kinds included.
  auto program = CommandTopicServers().find(&m_);
  if (program != CommandTopicServers().end()) {
    std::string command = SplitMacro(request.data).first;
    if (request.kind != ipc::Kind::kExecute ||
        !(Is(command, "line") || Is(command, "pause") || Is(command, "break"))) {
      ipc::Handler handler = program->second;
      return handler(request);
    }
  }
  if (request.kind != ipc::Kind::kExecute)
    return {false, SJ("このトピックはマクロの実行だけを受け付けます。"), nullptr};
  auto [command, argument] = SplitMacro(request.data);
  // Only the argument "vezered", in any case, sends the row to the editor; for line, an empty
  // argument shows a message box and any other leaves work empty.
  bool toEditor = Is(argument, kEditorService);
  TMiroBase& m = m_;
  std::function<void(TMiroBase&)> work;
  if (Is(command, "line")) {
    if (toEditor) {
      work = [](TMiroBase& m) { ShowRowInEditor(m.LineNo); };
    } else if (argument.empty()) {
      work = [](TMiroBase& m) {
        m.host.MessageBox(SJ("実行ライン:") + std::to_string(m.LineNo), "");
      };
    }
  } else if (Is(command, "pause")) {
    if (Loaded(m)) work = [](TMiroBase& m) { DebugOrClose(m); };
  } else if (Is(command, "break")) {
    // The program ends at once, wherever it is: a wait or a dialog it has
    // open ends too (the stop flag is made for being set from outside), and
    // queued macros are dropped. Its end handler does not run: it could
    // hold the program up again.
    if (!Loaded(m)) return {};
    // Break is not queued like the others: the action run after the reply shows the row when asked
    // and sets the stop flag directly.
    return {true, {}, [&m, toEditor] {
              if (toEditor) ShowRowInEditor(m.LineNo);
              m.Stop = true;
            }};
  } else {
    return {false, SJ("不明なマクロです: ") + request.data, nullptr};
  }
  // No work gives a default Reply; otherwise the reply carries an action that queues the work with
  // PostAction.
  if (!work) return {};
  return {true, {}, [&m, work] { PostAction(m, work); }};
}

}  // namespace miro
