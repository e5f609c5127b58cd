/*
 * Carries messages between processes over AF_UNIX stream sockets: length-prefixed frames, socket
 * names derived from the service and topic inside a folder owned by the user, a non-blocking
 * server driven through a Watcher, and a blocking client. Server::Open binds and listens while
 * holding a lock on the folder. Accept registers each peer, and Readable feeds that peer's
 * FrameReader, calls the handler once per whole request and writes each reply before running any
 * deferred work. The client writes one frame and reads until a whole reply is buffered. The alive_
 * pointer lets callbacks already queued in the owner's loop see that the server was closed.
 */
#include "net/ipc.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/stopsignal.h"

namespace miro::ipc {
namespace {

constexpr int kSendTimeoutMs = 2000;  // a server never waits longer on a slow client

// Big-endian: 0x01020304 is written as the bytes 01 02 03 04. GetU32 reverses this, passing each
// char through unsigned char so that 0xFF cannot sign-extend into the upper bits.
void PutU32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

uint32_t GetU32(const char* p) {
  auto b = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// err is the errno captured by the caller at the point of failure; 0 leaves out the system text.
[[noreturn]] void Fail(const std::string& what, int err = 0) {
  std::string message = what;
  if (err) message += std::string(": ") + std::strerror(err);
  throw IpcError(message);
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits until fd is ready for `events`; false when the time ran out. A
// stop signal ends the wait with IpcError.
bool WaitFor(int fd, short events, int64_t deadline) {
  // Clamping to 0..INT32_MAX means a deadline already past still polls once without blocking,
  // instead of passing a negative timeout that would mean waiting for ever.
  int64_t left = std::max<int64_t>(deadline - NowMs(), 0);
  switch (WaitForFd(fd, events, static_cast<int>(std::min<int64_t>(left, INT32_MAX)))) {
    case WaitResult::kReady: return true;
    case WaitResult::kTimedOut: return false;
    case WaitResult::kStopped: break;
  }
  Fail("stopped by a signal");
}

// Writes every byte or throws; fd may be non-blocking.
void WriteAll(int fd, std::string_view bytes, int timeoutMs) {
  // One deadline covers the whole write, so a run of partial sends does not get a fresh timeout
  // each time. MSG_NOSIGNAL turns a closed peer into an EPIPE error that is thrown, instead of
  // SIGPIPE.
  int64_t deadline = NowMs() + timeoutMs;
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) Fail("the other side does not read");
      continue;
    }
    Fail("send", errno);
  }
}

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must hold the path and its terminating zero, hence >=; the memcpy copies size + 1
  // bytes to include the zero.
  if (path.size() >= sizeof addr.sun_path) Fail("socket path too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

// 0: connected (fd returned in out), else the errno of connect.
int TryConnect(const std::string& path, int& out) {
  sockaddr_un addr = AddressOf(path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail("socket", errno);
  int rc;
  // Retried on EINTR unless a stop was requested. The errno returned is what callers inspect, for
  // example ENOENT for a missing file or ECONNREFUSED for a file that no one listens on.
  do rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  while (rc < 0 && errno == EINTR && !StopRequested());
  if (rc == 0) {
    out = fd;
    return 0;
  }
  int err = errno;
  ::close(fd);
  return err;
}

bool IsNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Example: "MyApp 2" becomes "myapp%202". Letters are lowered before the test so they are kept,
// and '.' is always escaped, so the single '.' between service and topic in a file name is
// unambiguous.
std::string EncodeName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (IsNameByte(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Accepts hex digits of either case. A '%' that does not start a valid escape is copied as it is.
std::string DecodeName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 &&
        HexValue(name[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2]));
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

// An exclusive lock on the socket folder while a server takes over its
// name, so that two servers starting together cannot both replace a stale
// file. (flock works on a folder's descriptor; no lock files are left.)
class FolderLock {
 public:
  // When the folder cannot be opened, no lock is taken and the constructor still returns. flock is
  // retried on EINTR until a stop is requested.
  explicit FolderLock(const std::string& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) while (::flock(fd_, LOCK_EX) < 0 && errno == EINTR && !StopRequested()) {}
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

// ---- frames ----

bool IsValidKind(uint8_t kind) {
  // The raw byte is cast to Kind; any value that is not one of the five enumerators falls out of
  // the switch and is rejected.
  switch (static_cast<Kind>(kind)) {
    case Kind::kExecute:
    case Kind::kRequest:
    case Kind::kPoke:
    case Kind::kReply:
    case Kind::kFailure:
      return true;
  }
  return false;
}

std::string EncodeFrame(const Message& message) {
  // The length counts the kind byte, the 4-byte item length, the item and the data, but not its
  // own 4 bytes: item "ab" with data "xyz" gives 5 + 2 + 3 = 10, or 14 bytes on the wire. It is
  // summed in 64 bits so that an oversized message cannot wrap past the check.
  uint64_t length = 5 + uint64_t{message.item.size()} + message.data.size();
  if (length > kMaxFrame) Fail("message too long");
  std::string out;
  out.reserve(4 + length);
  PutU32(out, static_cast<uint32_t>(length));
  out += static_cast<char>(message.kind);
  PutU32(out, static_cast<uint32_t>(message.item.size()));
  out += message.item;
  out += message.data;
  return out;
}

void FrameReader::Feed(std::string_view bytes) { buffer_.append(bytes); }

std::optional<Message> FrameReader::Next() {
  // The length is checked before waiting for the body, so an impossible length fails at once
  // instead of buffering toward it. The buffer is left untouched until a whole frame is present.
  if (buffer_.size() < 4) return std::nullopt;
  uint32_t length = GetU32(buffer_.data());
  if (length > kMaxFrame) Fail("frame too long");
  if (length < 5) Fail("frame too short");
  if (buffer_.size() - 4 < length) return std::nullopt;
  const char* body = buffer_.data() + 4;
  uint8_t kind = static_cast<uint8_t>(body[0]);
  if (!IsValidKind(kind)) Fail("unknown message kind");
  uint32_t itemLength = GetU32(body + 1);
  // length - 5 cannot underflow because length >= 5 was checked; the data is whatever follows the
  // item inside the frame.
  if (itemLength > length - 5) Fail("item longer than its frame");
  Message m;
  m.kind = static_cast<Kind>(kind);
  m.item.assign(body + 5, itemLength);
  m.data.assign(body + 5 + itemLength, length - 5 - itemLength);
  // Only this frame is erased, so bytes of the next frame stay for the following call.
  buffer_.erase(0, 4 + size_t{length});
  return m;
}

// ---- names ----

std::string SocketFolder() {
  // An empty XDG_RUNTIME_DIR counts as unset.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = runtime && *runtime ? std::string(runtime) + "/mirosoka-dde"
                                           : "/tmp/mirosoka-dde-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) < 0 && errno != EEXIST) Fail("cannot make " + folder, errno);
  struct stat st{};
  // lstat rather than stat, so a symbolic link at this path fails the folder test instead of being
  // followed.
  if (::lstat(folder.c_str(), &st) < 0) Fail(folder, errno);
  if (!S_ISDIR(st.st_mode)) Fail(folder + " is not a folder");
  if (st.st_uid != ::geteuid()) Fail(folder + " belongs to another user");
  // Only the group and other bits are checked; a folder with mode 0755, for example, is set to
  // 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) < 0) Fail(folder, errno);
  return folder;
}

std::string SocketFileName(std::string_view service, std::string_view topic) {
  return EncodeName(service) + "." + EncodeName(topic) + ".sock";
}

std::string SocketPath(std::string_view service, std::string_view topic) {
  return SocketFolder() + "/" + SocketFileName(service, topic);
}

// The file name is split at its first '.', which is safe because encoded names never contain one.
// A file whose lstat fails or that is not a socket is skipped. A folder that cannot be opened
// gives an empty list, although SocketFolder itself may throw.
std::vector<std::pair<std::string, std::string>> ListServices() {
  std::vector<std::pair<std::string, std::string>> out;
  std::string folder = SocketFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (!name.ends_with(".sock")) continue;
    name.remove_suffix(5);
    size_t dot = name.find('.');
    if (dot == std::string_view::npos) continue;
    struct stat st{};
    if (::lstat((folder + "/" + e->d_name).c_str(), &st) < 0 || !S_ISSOCK(st.st_mode)) continue;
    out.emplace_back(DecodeName(name.substr(0, dot)), DecodeName(name.substr(dot + 1)));
  }
  ::closedir(dir);
  return out;
}

// ---- poll loop ----

Watcher PollLoop::AsWatcher() {
  // The lambdas capture this, so the Watcher must not be used after this PollLoop is gone.
  return Watcher{[this](int fd, std::function<void()> ready) { watched_[fd] = std::move(ready); },
                 [this](int fd) { watched_.erase(fd); }};
}

bool PollLoop::RunOnce(int timeoutMs) {
  if (watched_.empty()) return false;
  std::vector<pollfd> fds;
  // The descriptor list is a snapshot taken before poll. A callback may unwatch other descriptors,
  // hence the lookup before each call, and the callback is copied so that it survives erasing its
  // own entry. After EINTR every revents is 0, so nothing runs.
  for (auto& [fd, ready] : watched_) fds.push_back(pollfd{fd, POLLIN, 0});
  int n = ::poll(fds.data(), fds.size(), timeoutMs);
  if (n < 0 && errno != EINTR) Fail("poll", errno);
  for (const pollfd& p : fds) {
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    auto it = watched_.find(p.fd);
    if (it == watched_.end()) continue;  // unwatched by an earlier callback
    auto ready = it->second;
    ready();
  }
  return true;
}

// ---- server ----

Server::~Server() { Close(); }

void Server::Open(std::string_view service, std::string_view topic, Watcher watcher,
                  Handler handler) {
  // Any earlier offer is closed first, so one Server holds at most one listening socket.
  Close();
  std::string folder = SocketFolder();
  std::string path = folder + "/" + SocketFileName(service, topic);
  sockaddr_un addr = AddressOf(path);
  // The lock is taken after AddressOf, so a path that is too long throws before locking. It is
  // held until Open returns and covers the liveness check, the unlink and the bind.
  FolderLock lock(folder);
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) {
    int live = -1;
    // An existing file is unlinked only when no one accepts a connection on it; a file that is not
    // a socket is unlinked too.
    if (S_ISSOCK(st.st_mode) && TryConnect(path, live) == 0) {
      ::close(live);
      Fail("the service is already offered: " + std::string(service) + " " + std::string(topic));
    }
    if (::unlink(path.c_str()) < 0 && errno != ENOENT) Fail("cannot replace " + path, errno);
  }
  // Non-blocking, so Accept can drain every pending connection until EAGAIN.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) Fail("socket", errno);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd, 16) < 0) {
    int err = errno;
    ::close(fd);
    Fail("cannot offer " + path, err);
  }
  ::chmod(path.c_str(), 0600);
  // The inode is recorded so that Close removes the file only while it is still the one bound
  // here.
  if (::lstat(path.c_str(), &st) == 0) inode_ = st.st_ino;
  listenFd_ = fd;
  path_ = path;
  watcher_ = std::move(watcher);
  handler_ = std::move(handler);
  // Close replaces alive_, so the old pointer expires and this callback and those registered later
  // for connections do nothing.
  std::weak_ptr<bool> alive = alive_;
  watcher_.watch(listenFd_, [this, alive] {
    if (alive.lock()) Accept();
  });
}

void Server::Close() {
  if (listenFd_ < 0) return;
  // Callbacks already handed to the event loop must find nothing to do.
  alive_ = std::make_shared<bool>(true);
  for (auto& [fd, c] : connections_) {
    if (watcher_.unwatch) watcher_.unwatch(fd);
    ::close(fd);
  }
  connections_.clear();
  if (watcher_.unwatch) watcher_.unwatch(listenFd_);
  ::close(listenFd_);
  listenFd_ = -1;
  struct stat st{};
  if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode_)
    ::unlink(path_.c_str());
  path_.clear();
}

void Server::Accept() {
  // Accepts in a loop because one readiness notice may stand for several pending clients.
  while (listenFd_ >= 0) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN, or a client that went away meanwhile
    }
    // The folder keeps others out; the peer's user is checked all the same.
    ucred cred{};
    socklen_t len = sizeof cred;
    // Root (uid 0) is accepted besides the same effective user; a failed credentials query also
    // closes the socket.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0 ||
        (cred.uid != ::geteuid() && cred.uid != 0)) {
      ::close(fd);
      continue;
    }
    // operator[] creates the Connection with an empty FrameReader.
    connections_[fd].fd = fd;
    std::weak_ptr<bool> alive = alive_;
    watcher_.watch(fd, [this, alive, fd] {
      if (alive.lock()) Readable(fd);
    });
  }
}

void Server::Drop(int fd) {
  // A descriptor no longer in connections_ is ignored, so a second Drop of the same fd does
  // nothing.
  if (!connections_.erase(fd)) return;
  watcher_.unwatch(fd);
  ::close(fd);
}

void Server::Readable(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  std::weak_ptr<bool> alive = alive_;
  // Deferred work is collected and run only after every buffered request has been answered, so
  // replies always go out first and in request order.
  std::vector<std::function<void()>> then;
  bool broken = false;
  char buf[65536];
  while (!broken) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A return of 0 means the peer closed; any other error also ends the connection.
    if (n <= 0) {
      broken = true;
      break;
    }
    it->second.reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
    try {
      while (auto request = it->second.reader.Next()) {
        Reply reply;
        // A peer that sends reply kinds gets a failure reply, and its connection stays open.
        if (request->kind == Kind::kReply || request->kind == Kind::kFailure) {
          reply = Reply{false, "not a request", nullptr};
        } else {
          try {
            reply = handler_(*request);
          } catch (const std::exception& e) {
            reply = Reply{false, e.what(), nullptr};
          }
          // Once the server is closed, it and fd are no longer valid, so Readable returns without
          // touching them.
          if (!alive.lock()) return;  // the handler closed the server
        }
        Message answer{reply.ok ? Kind::kReply : Kind::kFailure, {}, std::move(reply.data)};
        if (reply.then) then.push_back(std::move(reply.then));
        // Blocks for up to kSendTimeoutMs if the peer does not read, then throws, which drops the
        // connection.
        WriteAll(fd, EncodeFrame(answer), kSendTimeoutMs);
      }
    } catch (const IpcError&) {
      broken = true;
    }
  }
  // A broken connection is dropped before the deferred work runs, and that work still runs.
  if (broken) Drop(fd);
  if (then.empty()) return;
  // The connection stays quiet while the work runs: the work may run an
  // event loop of its own, which would otherwise call Readable again.
  bool open = connections_.count(fd) > 0;
  if (open) watcher_.unwatch(fd);
  for (auto& work : then) {
    work();
    if (!alive.lock()) return;  // the server was closed meanwhile
  }
  // The connection is watched again only if it was open before the work and still exists after it.
  if (open && connections_.count(fd)) {
    watcher_.watch(fd, [this, alive, fd] {
      if (alive.lock()) Readable(fd);
    });
  }
}

// ---- client ----

Client::~Client() { Close(); }

void Client::Connect(std::string_view service, std::string_view topic) {
  // Any earlier link is closed. ENOENT means there is no file and ECONNREFUSED means a stale file,
  // and both count as no server.
  Close();
  std::string path = SocketPath(service, topic);
  int fd = -1;
  int err = TryConnect(path, fd);
  if (err == ENOENT || err == ECONNREFUSED)
    Fail("no server offers " + std::string(service) + " " + std::string(topic));
  if (err) Fail("cannot connect to " + path, err);
  fd_ = fd;
  // A new reader, so that bytes left from an earlier link are never read as replies.
  reader_ = FrameReader();
}

// Retries every 20 ms on any IpcError, not only on a missing service, and always tries at least
// once, even with waitMs 0.
bool Client::ConnectWithin(std::string_view service, std::string_view topic, int waitMs) {
  int64_t deadline = NowMs() + waitMs;
  while (true) {
    try {
      Connect(service, topic);
      return true;
    } catch (const IpcError&) {
      if (NowMs() >= deadline || StopRequested()) return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Client::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Message Client::Send(const Message& request, int timeoutMs) {
  return Send(request, timeoutMs, nullptr);
}

Message Client::Send(const Message& request, int timeoutMs, const std::function<void()>& between,
                     int sliceMs) {
  if (fd_ < 0) Fail("not connected");
  // WriteAll gets its own timeoutMs, so writing and waiting for the reply can together take up to
  // about twice timeoutMs.
  int64_t deadline = NowMs() + timeoutMs;
  try {
    WriteAll(fd_, EncodeFrame(request), timeoutMs);
    char buf[65536];
    while (true) {
      // The reader is checked before waiting, so a reply that is already buffered returns without
      // a read.
      if (auto reply = reader_.Next()) {
        if (reply->kind != Kind::kReply && reply->kind != Kind::kFailure) Fail("not a reply");
        return *reply;
      }
      if (between) {
        // Each slice ends at whichever comes first, the deadline or now + sliceMs; with timeoutMs
        // 100 and sliceMs 10, between runs about ten times before the time runs out.
        int64_t sliceEnd = std::min(deadline, NowMs() + sliceMs);
        if (!WaitFor(fd_, POLLIN, sliceEnd)) {
          if (NowMs() >= deadline) Fail("no reply in time");
          between();
          continue;
        }
      } else if (!WaitFor(fd_, POLLIN, deadline)) {
        Fail("no reply in time");
      }
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // EINTR and EAGAIN just go round again, which rechecks the reader and the deadline.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) Fail("recv", errno);
      if (n == 0) Fail("the server closed the link");
      reader_.Feed(std::string_view(buf, static_cast<size_t>(n)));
    }
  } catch (const IpcError&) {
    // Any failure closes the link, so that a reply arriving late cannot be taken for the answer to
    // a later request.
    Close();
    throw;
  }
}

namespace {
// A negative reply becomes an IpcError carrying the server's text.
Message Checked(Message reply) {
  if (reply.kind == Kind::kFailure) throw IpcError(reply.data);
  return reply;
}
}  // namespace

void Client::Execute(std::string_view macro, int timeoutMs) {
  Checked(Send(Message{Kind::kExecute, {}, std::string(macro)}, timeoutMs));
}

std::string Client::Request(std::string_view item, int timeoutMs) {
  return Checked(Send(Message{Kind::kRequest, std::string(item), {}}, timeoutMs)).data;
}

void Client::Poke(std::string_view item, std::string_view data, int timeoutMs) {
  Checked(Send(Message{Kind::kPoke, std::string(item), std::string(data)}, timeoutMs));
}

}  // namespace miro::ipc
