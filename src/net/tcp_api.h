// TCP sockets on Qt Network, made by a library loaded on the first TCP
// command (libmiro_tcp.so), so that start-up does not load Qt Network and
// the proxy and Kerberos libraries it brings. Everything runs on the GUI
// thread; the callbacks run from its event loop and are copied before they
// are called, so a callback may release its own connection.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace miro::tcp {

// One connection: the client's, or one that a listener accepted. Freed
// only through Release or Close.
class Connection {
 public:
  enum class State { kUnconnected, kConnecting, kConnected, kClosing };
  std::function<void()> onConnected, onDisconnected, onUnconnected, onReadyRead;
  // A failure as the number a Windows socket layer gives it; not called
  // when the peer closes the connection.
  std::function<void(int winsockError)> onError;
  void Silence() {
    onConnected = onDisconnected = onUnconnected = onReadyRead = nullptr;
    onError = nullptr;
  }

  virtual void ConnectTo(const std::string& utf8Host, uint16_t port) = 0;
  virtual State state() const = 0;
  virtual std::string ReadAll() = 0;
  // Queues all bytes and starts writing them; false when it could not.
  virtual bool Write(std::string_view bytes) = 0;
  virtual std::string ErrorText() const = 0;    // UTF-8
  virtual std::string PeerAddress() const = 0;  // IPv4 dotted when it is one
  // Closes after writing what is pending; the callbacks still run.
  virtual void DisconnectFromHost() = 0;
  // Drops the connection at once and frees it; no callback runs any more.
  virtual void Release() = 0;
  // Closes after writing what is pending (cut off after limitMs) and frees
  // it; no callback runs any more.
  virtual void Close(int limitMs) = 0;

 protected:
  virtual ~Connection() = default;
};

// A listening socket on every IPv4 address. Freed only through Release.
class Listener {
 public:
  enum class Failure { kAddressInUse, kAccess, kOther };
  std::function<void()> onNewConnection;

  virtual bool Listen(uint16_t port) = 0;
  virtual bool IsListening() const = 0;
  virtual Failure failure() const = 0;   // of the last Listen
  virtual std::string ErrorText() const = 0;  // UTF-8
  // The next accepted connection, null when none waits; the caller owns it.
  virtual Connection* NextPending() = 0;
  virtual void Close() = 0;
  // Stops listening and frees it; no callback runs any more.
  virtual void Release() = 0;

 protected:
  virtual ~Listener() = default;
};

class TcpApi {
 public:
  virtual Connection* MakeConnection() = 0;
  virtual Listener* MakeListener() = 0;

 protected:
  virtual ~TcpApi() = default;
};

// The library's entry point: one object for the run.
using TcpApiFn = TcpApi* (*)();
inline constexpr const char kTcpApiSymbol[] = "MiroTcpApi";

}  // namespace miro::tcp
