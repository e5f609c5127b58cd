// Conversations between programs on one machine over local (AF_UNIX) stream
// sockets: the transport of the editor link and of program conversations.
//
// A server offers one service and topic; it is a socket file in a folder of
// the user (mode 0700), $XDG_RUNTIME_DIR/mirosoka-dde/, or
// /tmp/mirosoka-dde-<uid>/ when XDG_RUNTIME_DIR is unset. A client connects
// to the file, sends requests (execute a macro, request an item, poke data
// into an item) and gets one reply for each. Texts travel as bytes (CP932 in
// this runtime); docs/ipc.md describes the frames.
//
// No Qt here: a server is driven by whatever event loop its owner has,
// through a Watcher; a client blocks, with a time limit.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace miro::ipc {

// Failures of the transport (no folder, no such service, broken frames...).
class IpcError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- frames ----

enum class Kind : uint8_t {
  kExecute = 'E',  // data: the macro; item unused
  kRequest = 'R',  // item: the item asked for
  kPoke = 'P',     // item and data
  kReply = 'A',    // positive reply; data: the value of a request
  kFailure = 'N',  // negative reply; data: why
};

struct Message {
  Kind kind = Kind::kExecute;
  std::string item;
  std::string data;
  bool operator==(const Message&) const = default;
};

// The largest frame accepted, header excluded.
inline constexpr uint32_t kMaxFrame = 16u << 20;

// A frame: 4-byte big-endian length, then kind, 4-byte big-endian item
// length, item, data.
std::string EncodeFrame(const Message& message);

// Cuts frames out of a byte stream that arrives in pieces.
class FrameReader {
 public:
  void Feed(std::string_view bytes);
  // The next whole message; nothing while it is incomplete. Throws IpcError
  // on a frame that is too long or malformed (the stream is then useless).
  std::optional<Message> Next();
  bool Empty() const { return buffer_.empty(); }

 private:
  std::string buffer_;
};

bool IsValidKind(uint8_t kind);

// ---- names ----

// The folder of the sockets, created (mode 0700) when missing. Throws
// IpcError when it cannot be made, is not a folder, or belongs to another
// user; a folder of ours with looser rights is tightened.
std::string SocketFolder();
// The socket file's name for a service and topic: each name lower-cased
// (ASCII letters only: names are compared without case) and every byte other
// than a-z, 0-9, "-" and "_" written as "%XX"; then service "." topic ".sock".
std::string SocketFileName(std::string_view service, std::string_view topic);
std::string SocketPath(std::string_view service, std::string_view topic);
// Services and topics that have a socket file, as (service, topic) pairs;
// files left by ended servers are included.
std::vector<std::pair<std::string, std::string>> ListServices();

// ---- event loops ----

// How a server hears that a socket has something to read: watch(fd, ready)
// must call ready() from the owner's event loop while fd is readable;
// unwatch(fd) stops that. Both are called from the server's own methods only.
struct Watcher {
  std::function<void(int fd, std::function<void()> ready)> watch;
  std::function<void(int fd)> unwatch;
};

// A small poll(2) loop, for tools and tests without another event loop.
class PollLoop {
 public:
  Watcher AsWatcher();
  // Waits up to timeoutMs (-1: for ever) and runs the ready callbacks of the
  // readable sockets; false when nothing is watched.
  bool RunOnce(int timeoutMs);

 private:
  std::map<int, std::function<void()>> watched_;
};

// ---- server ----

struct Reply {
  bool ok = true;
  std::string data;
  // Runs after the reply has been sent, so that work that may take long or
  // talk back to the client (a modal dialog, a call to the client's own
  // service) never keeps the client waiting.
  std::function<void()> then;
};

using Handler = std::function<Reply(const Message& request)>;

class Server {
 public:
  Server() = default;
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Offers service/topic. A socket file left by a server that ended is
  // replaced; a live server of the same name makes Open throw IpcError.
  void Open(std::string_view service, std::string_view topic, Watcher watcher, Handler handler);
  void Close();
  bool IsOpen() const { return listenFd_ >= 0; }
  const std::string& Path() const { return path_; }
  int ConnectionCount() const { return static_cast<int>(connections_.size()); }

 private:
  struct Connection {
    int fd = -1;
    FrameReader reader;
  };
  void Accept();
  void Readable(int fd);
  void Drop(int fd);

  int listenFd_ = -1;
  std::string path_;
  uint64_t inode_ = 0;  // of the socket file we made: removed only if still ours
  Watcher watcher_;
  Handler handler_;
  std::map<int, Connection> connections_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- client ----

class Client {
 public:
  Client() = default;
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Throws IpcError when no server offers service/topic.
  void Connect(std::string_view service, std::string_view topic);
  // Like Connect, but keeps trying for up to waitMs while the service is
  // missing; false when it never appeared.
  bool ConnectWithin(std::string_view service, std::string_view topic, int waitMs);
  void Close();
  bool IsConnected() const { return fd_ >= 0; }

  // One request and its reply, waiting at most timeoutMs for the reply.
  // Throws IpcError when the link breaks or the time runs out.
  Message Send(const Message& request, int timeoutMs);
  // The same, but the reply is awaited in slices of sliceMs, and between
  // slices `between` runs (the owner's event loop), so that a server of the
  // same process can answer.
  Message Send(const Message& request, int timeoutMs, const std::function<void()>& between,
               int sliceMs = 10);
  // Execute, request and poke; a negative reply throws IpcError with its text.
  void Execute(std::string_view macro, int timeoutMs = 5000);
  std::string Request(std::string_view item, int timeoutMs = 5000);
  void Poke(std::string_view item, std::string_view data, int timeoutMs = 5000);

 private:
  int fd_ = -1;
  FrameReader reader_;
};

}  // namespace miro::ipc
