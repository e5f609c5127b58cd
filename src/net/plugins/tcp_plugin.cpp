// TCP sockets on Qt Network, built as a library that the runtime loads on
// the first TCP command.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "net/tcp_api.h"

namespace miro::tcp {
namespace {

// The call goes through a copy, so a callback that reassigns or clears its own std::function while
// it runs does not destroy the code being run. An empty callback is skipped.
template <typename... Args>
void Call(const std::function<void(Args...)>& callback, Args... args) {
  if (auto copy = callback) copy(args...);
}

// The number a Windows socket layer gives the error, so that programs see
// the numbers they know.
int WinsockNumber(QAbstractSocket::SocketError e) {
  switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::NetworkError: return 10051;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    default: return 10050;
  }
}

class QtConnection : public Connection {
 public:
  explicit QtConnection(QTcpSocket* socket) : socket_(socket) {
    // Each Qt signal is forwarded to the matching std::function member, which the owner may set or
    // leave empty at any time.
    QObject::connect(socket_, &QTcpSocket::connected, [this] { Call(onConnected); });
    QObject::connect(socket_, &QTcpSocket::disconnected, [this] { Call(onDisconnected); });
    QObject::connect(socket_, &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
      // A peer closing the connection raises no error. It shows only through disconnected and the
      // change to the unconnected state.
      if (e != QAbstractSocket::RemoteHostClosedError) Call(onError, WinsockNumber(e));
    });
    QObject::connect(socket_, &QAbstractSocket::stateChanged, [this](QAbstractSocket::SocketState s) {
      // Any return to the unconnected state calls this, both after a failed connect and after a
      // disconnect.
      if (s == QAbstractSocket::UnconnectedState) Call(onUnconnected);
    });
    QObject::connect(socket_, &QTcpSocket::readyRead, [this] { Call(onReadyRead); });
  }

  void ConnectTo(const std::string& utf8Host, uint16_t port) override {
    socket_->connectToHost(QString::fromStdString(utf8Host), port);
  }
  State state() const override {
    // Host lookup, connecting, bound and listening states all report as connecting.
    switch (socket_->state()) {
      case QAbstractSocket::UnconnectedState: return State::kUnconnected;
      case QAbstractSocket::ConnectedState: return State::kConnected;
      case QAbstractSocket::ClosingState: return State::kClosing;
      default: return State::kConnecting;
    }
  }
  std::string ReadAll() override {
    QByteArray data = socket_->readAll();
    return std::string(data.constData(), data.size());
  }
  bool Write(std::string_view bytes) override {
    auto size = static_cast<qint64>(bytes.size());
    // A short or failed write reports false. flush pushes the buffered bytes to the socket without
    // waiting for them to be sent.
    if (socket_->write(bytes.data(), size) != size) return false;
    socket_->flush();
    return true;
  }
  std::string ErrorText() const override { return socket_->errorString().toStdString(); }
  std::string PeerAddress() const override {
    QHostAddress address = socket_->peerAddress();
    bool isV4 = false;
    // IPv4-mapped IPv6 addresses (::ffff:a.b.c.d) print as plain dotted IPv4, so the same peer
    // always gives the same text.
    quint32 v4 = address.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4).toString() : address.toString()).toStdString();
  }
  void DisconnectFromHost() override { socket_->disconnectFromHost(); }
  void Release() override {
    // Signals are cut first so that no callback reaches the object being deleted. abort drops
    // unsent data, and deleteLater lets Qt free the socket from its event loop.
    socket_->disconnect();
    if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->abort();
    socket_->deleteLater();
    delete this;
  }
  // The wrapper is deleted at once and the socket lives on alone. It frees itself on disconnected
  // or after limitMs, whichever comes first, so callers must not touch this object after the call.
  void Close(int limitMs) override {
    QTcpSocket* socket = socket_;
    socket->disconnect();
    delete this;
    if (socket->state() == QAbstractSocket::UnconnectedState) {
      socket->deleteLater();
      return;
    }
    // This is connected before disconnectFromHost because Qt may emit disconnected at once when
    // nothing is left to write.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never lets the rest be written is cut off.
    QTimer::singleShot(limitMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    socket->disconnectFromHost();
  }

 private:
  QTcpSocket* socket_;
};

class QtListener : public Listener {
 public:
  QtListener() {
    QObject::connect(server_, &QTcpServer::newConnection, [this] { Call(onNewConnection); });
  }
  // Listens on IPv4 only, on every interface.
  bool Listen(uint16_t port) override { return server_->listen(QHostAddress::AnyIPv4, port); }
  bool IsListening() const override { return server_->isListening(); }
  Failure failure() const override {
    switch (server_->serverError()) {
      case QAbstractSocket::AddressInUseError: return Failure::kAddressInUse;
      case QAbstractSocket::SocketAccessError: return Failure::kAccess;
      default: return Failure::kOther;
    }
  }
  std::string ErrorText() const override { return server_->errorString().toStdString(); }
  Connection* NextPending() override {
    // Null when nothing is waiting, so the caller can loop until the queue is empty.
    QTcpSocket* socket = server_->hasPendingConnections() ? server_->nextPendingConnection() : nullptr;
    if (!socket) return nullptr;
    socket->setParent(nullptr);  // the connection owns it, not the listening socket
    return new QtConnection(socket);
  }
  void Close() override { server_->close(); }
  void Release() override {
    server_->disconnect();
    server_->close();
    server_->deleteLater();
    delete this;
  }

 private:
  // Created without a parent; Release hands it to deleteLater.
  QTcpServer* server_ = new QTcpServer;
};

class QtTcp : public TcpApi {
 public:
  Connection* MakeConnection() override { return new QtConnection(new QTcpSocket()); }
  Listener* MakeListener() override { return new QtListener; }
};

}  // namespace
}  // namespace miro::tcp

// One instance for the whole process. The connections and listeners it makes are created with new
// and end only through Release or Close.
extern "C" __attribute__((visibility("default"))) miro::tcp::TcpApi* MiroTcpApi() {
  static miro::tcp::QtTcp api;
  return &api;
}
