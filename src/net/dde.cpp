/*
 * Carries out DDE-style conversations on the local-socket transport. Execute connects as a client,
 * starting the named program when no server answers, and sends one macro while the host keeps
 * processing events. CreateServer opens a server per topic, or hands its handler to the editor
 * link for the shared command topic. It records each server per interpreter until ReleaseServers
 * drops the records when the interpreter is destroyed.
 */
#include "net/dde.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "core/actions.h"
#include "core/control.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "net/editor_link.h"
#include "net/ipc.h"

namespace miro::dde {
namespace {

// One server made by CreateServer: its topic, plus the label and file passed to every event its
// macros post.
struct ServerRecord {
  std::string topic;
  TextPos label;
  std::string file;
  std::unique_ptr<ipc::Server> server;  // null when it shares the editor link
};

// Per interpreter: the servers, numbered in creation order. Never destroyed
// at exit (the host they watch through is gone by then); the interpreter's
// end closes them.
std::map<const TMiroBase*, std::vector<ServerRecord>>& AllServers() {
  static auto& servers = *new std::map<const TMiroBase*, std::vector<ServerRecord>>;
  return servers;
}

// The onDestroy hook that ServersOf replaced; ReleaseServers calls it after its own clean-up.
void (*g_previousRelease)(TMiroBase&) = nullptr;

void ReleaseServers(TMiroBase& m) {
  AllServers().erase(&m);
  SetCommandTopicServer(m, nullptr);
  if (g_previousRelease) g_previousRelease(m);
}

std::vector<ServerRecord>& ServersOf(TMiroBase& m) {
  // Installs ReleaseServers once; when it is already the hook, g_previousRelease is left alone
  // rather than pointed at ReleaseServers itself.
  if (m.onDestroy != ReleaseServers) {
    g_previousRelease = m.onDestroy;
    m.onDestroy = ReleaseServers;
  }
  return AllServers()[&m];
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string ClientPrefix(const std::string& service, const std::string& topic) {
  return SJ("サーバー\"") + service + SJ("\"トピック\"") + topic + SJ("\"でエラー。");
}

// Starts argv detached from this process (no zombie is left).
bool StartDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The pipe reports the exec: O_CLOEXEC closes its write end on success, so the parent reads end
  // of file, while a failed exec writes one byte first.
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) < 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return false;
  }
  if (child == 0) {
    ::setsid();
    // The first child exits at once and is reaped below. The grandchild runs the program in its
    // own session and is not this process's child, so no zombie is left.
    if (::fork() != 0) ::_exit(0);
    ::execvp(args[0], args.data());
    char failed = 1;
    (void)!::write(pipeFds[1], &failed, 1);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  char failed = 0;
  ssize_t n;
  do n = ::read(pipeFds[0], &failed, 1);
  while (n < 0 && errno == EINTR);
  ::close(pipeFds[0]);
  return n <= 0;  // the exec closed the pipe without a word
}

bool StartProgram(const std::string& commandLine) {
  std::vector<std::string> words = SplitCommandLine(commandLine);
  if (words.empty()) return false;
  std::vector<std::string> argv;
  const std::string& program = words[0];
  // A name with a slash or backslash is a path for OsPath; a bare name only becomes UTF-8, for
  // execvp to look up on PATH.
  bool hasFolder = program.find('/') != std::string::npos || program.find('\\') != std::string::npos;
  argv.push_back(hasFolder ? OsPath(program) : SjisToUtf8(program));
  for (size_t i = 1; i < words.size(); ++i) argv.push_back(SjisToUtf8(words[i]));
  return StartDetached(argv);
}

bool TryConnect(ipc::Client& client, const std::string& service, const std::string& topic) {
  try {
    client.Connect(service, topic);
    return true;
  } catch (const ipc::IpcError&) {
    return false;
  }
}

bool ConnectOrStart(TMiroBase& m, ipc::Client& client, const std::string& service,
                    const std::string& topic, const std::string& starter) {
  if (TryConnect(client, service, topic)) return true;
  if (starter.empty() || !StartProgram(starter)) return false;
  // Retries every 50 ms for up to kStartWaitMs, about 200 tries, processing host events in
  // between; Stop or the stop signal ends the wait early.
  int64_t end = NowMs() + kStartWaitMs;
  while (NowMs() < end && !m.Stop && !g_stopSignal) {
    m.host.ProcessEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (TryConnect(client, service, topic)) return true;
  }
  return false;
}

void SetDdeText(TMiroBase& m, const std::string& macro) {
  // The variable is set only when Lookup finds it, and is tagged as a string.
  if (THashNode* w = m.Lookup(SJ("DDE文字列"), false)) {
    w->SetValue(macro);
    w->TypeTag = "s";
  }
}

ipc::Handler ServerHandler(TMiroBase& m, TextPos label, std::string file) {
  // Only execute requests are taken. The reply goes back at once with an action that posts the
  // label as a pending event, so the sender does not wait for the label to run.
  return [&m, label, file](const ipc::Message& request) -> ipc::Reply {
    if (request.kind != ipc::Kind::kExecute)
      return {false, SJ("このトピックはマクロの実行だけを受け付けます。"), nullptr};
    std::string macro = request.data;
    return {true, {}, [&m, label, file, macro] {
              PostEvent(m, PendingEvent{label, file, true,
                                        [macro](TMiroBase& m) { SetDdeText(m, macro); }});
            }};
  };
}

bool SharesEditorLink(const std::string& service, const std::string& topic) {
  return strcasecmp(service.c_str(), kRuntimeService) == 0 &&
         strcasecmp(topic.c_str(), kCommandTopic) == 0;
}

}  // namespace

void Execute(TMiroBase& m, const std::string& service, const std::string& topic,
             const std::string& macro, const std::string& starter) {
  ipc::Client client;
  if (!ConnectOrStart(m, client, service, topic, starter))
    m.Raise(ClientPrefix(service, topic) + SJ("リンク出来ませんでした。"));
  // A transport error leaves sent false, so a timeout, a dropped connection and a reply of another
  // kind all end in the same failure, after the client is closed.
  bool sent = false;
  try {
    ipc::Message reply = client.Send(ipc::Message{ipc::Kind::kExecute, {}, macro}, kReplyMs,
                                      [&m] { m.host.ProcessEvents(); });
    sent = reply.kind == ipc::Kind::kReply;
  } catch (const ipc::IpcError&) {
  }
  client.Close();
  if (!sent) m.Raise(ClientPrefix(service, topic) + SJ("コマンドの送信に失敗"));
}

void CreateServer(TMiroBase& m, const std::string& labelName, const std::string& topic) {
  std::string prefix = ClientPrefix(SJ("自身"), topic);
  THashNode* label = labelName.empty() ? nullptr : m.Lookup(labelName, false);
  if (!label || label->Kind != kLabel) m.Raise(prefix + SJ("ジャンプ先ラベルが見つかりません。"));
  std::vector<ServerRecord>& servers = ServersOf(m);
  if (servers.size() >= kMaxServers) m.Raise(prefix + SJ("これ以上サーバーを立ち上げられません。"));
  ServerRecord record{topic, label->Label, label->TypeTag, nullptr};
  ipc::Handler handler = ServerHandler(m, record.label, record.file);
  std::string service = OwnServiceName();
  // On the runtime's service and the command topic the editor link already owns the socket, so the
  // handler goes there and the record's server stays null.
  if (SharesEditorLink(service, topic)) {
    SetCommandTopicServer(m, std::move(handler));
  } else {
    ipc::Watcher watcher{
        [&m](int fd, std::function<void()> ready) { m.host.WatchReadable(fd, std::move(ready)); },
        [&m](int fd) { m.host.StopWatching(fd); }};
    record.server = std::make_unique<ipc::Server>();
    try {
      record.server->Open(service, topic, watcher, std::move(handler));
    } catch (const ipc::IpcError&) {
      m.Raise(prefix + SJ("サーバー作成に失敗"));
    }
  }
  servers.push_back(std::move(record));
  ++m.eventSources;
}

std::string OwnServiceName() {
  char path[4096];
  // readlink adds no terminator; the length n marks the end. A failure falls back to the runtime's
  // service name.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "mirosoka";
  std::string native(path, static_cast<size_t>(n));
  size_t slash = native.rfind('/');
  return Utf8ToSjis(native.substr(slash == std::string::npos ? 0 : slash + 1));
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
  return SplitQuotedWords(line, " \t");
}

}  // namespace miro::dde
