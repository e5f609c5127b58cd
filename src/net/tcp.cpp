#include "net/tcp.h"

#include <netdb.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

#include "core/actions.h"
#include "core/control.h"
#include "core/number.h"
#include "core/sjis.h"

namespace miro::tcp {
namespace {

constexpr int64_t kConnectLimitMs = 20000;
constexpr int64_t kCloseLimitMs = 5000;

struct Handler {
  TextPos label;
  std::string file;
};

struct Session {
  QTcpSocket* client = nullptr;
  std::string clientPeer;
  bool clientCounted = false;  // in eventSources while it can raise events
  QTcpServer* server = nullptr;
  bool serverCounted = false;
  // The connection table: sockets and their peer texts, index-aligned. A
  // socket closed with the server stays listed as nullptr until the next start.
  std::vector<QTcpSocket*> sockets;
  std::vector<std::string> peers;
  std::string state;
  Handler clientRead, serverRead, serverConnect;
};

// Keyed by interpreter; a runtime has one.
Session& SessionOf(TMiroBase& m) {
  static std::map<const TMiroBase*, Session> sessions;
  auto [it, made] = sessions.try_emplace(&m);
  if (made) it->second.state = SJ("未接続");
  return it->second;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool Stopping(const TMiroBase& m) { return m.Stop || g_stopSignal; }

std::string Trim(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

// Upper case of the ASCII letters that begin characters.
std::string UpperAscii(std::string_view text) {
  std::string out(text);
  const char* begin = out.data();
  const char* end = begin + out.size();
  for (const char* p = begin; p < end; p += CharLen(p, end)) {
    if (*p >= 'a' && *p <= 'z') out[p - begin] = static_cast<char>(*p - 'a' + 'A');
  }
  return out;
}

void SetVariable(TMiroBase& m, const std::string& name, const std::string& value) {
  if (THashNode* w = m.Lookup(name, false)) {
    w->SetValue(value);
    w->TypeTag = "s";
  }
}

void Count(TMiroBase& m, bool& counted, bool on) {
  if (counted == on) return;
  counted = on;
  m.eventSources += on ? 1 : -1;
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

std::string AddressText(const QHostAddress& address) {
  bool isV4 = false;
  quint32 v4 = address.toIPv4Address(&isV4);
  QString text = isV4 ? QHostAddress(v4).toString() : address.toString();
  return text.toStdString();
}

std::string PeerText(const QTcpSocket* socket) {
  std::string address = AddressText(socket->peerAddress());
  return address + "," + HostNameOf(address);
}

// Stores the data of an event and runs its label, if one is set.
void PostTcpEvent(TMiroBase& m, const Handler& handler, std::function<void(TMiroBase&)> store) {
  if (!handler.label.IsSet()) {
    PostAction(m, std::move(store));
    return;
  }
  PostEvent(m, PendingEvent{handler.label, handler.file, true, std::move(store)});
}

void PostReceived(TMiroBase& m, const Handler& handler, std::string text, std::string peer) {
  PostTcpEvent(m, handler, [text = std::move(text), peer = std::move(peer)](TMiroBase& m) {
    SetVariable(m, SJ("TCP文字列"), text);
    SetVariable(m, SJ("TCP送信元"), peer);
  });
}

std::string Bytes(const QByteArray& data) { return std::string(data.constData(), data.size()); }

// Lets window messages run until done() or the time is over; false then.
bool WaitWithEvents(TMiroBase& m, int64_t limitMs, const std::function<bool()>& done) {
  int64_t end = NowMs() + limitMs;
  m.host.ProcessEvents();
  while (!done()) {
    if (Stopping(m) || NowMs() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    m.host.ProcessEvents();
  }
  return true;
}

// The port from "TCPサービス名" when set, else from "TCPポート".
quint16 PortSetting(TMiroBase& m) {
  THashNode* serviceWord = m.Lookup(SJ("TCPサービス名"), false);
  std::string service = serviceWord ? Trim(serviceWord->GetValue()) : std::string();
  if (!service.empty()) {
    int port = ServicePort(SjisToUtf8(service));
    if (port <= 0) throw std::runtime_error(SJ("サービス名\"") + service + SJ("\"が見つかりません。"));
    return static_cast<quint16>(port);
  }
  THashNode* portWord = m.Lookup(SJ("TCPポート"), false);
  long double port = portWord ? StrToValue(portWord->GetValue()) : 0;
  if (!(port >= 0 && port < 65536))
    throw std::runtime_error(SJ("ポート番号が範囲を超えています。"));
  return static_cast<quint16>(port);
}

// ---- client ----

void ReleaseClient(TMiroBase& m, Session& s) {
  if (!s.client) return;
  QTcpSocket* socket = s.client;
  s.client = nullptr;
  socket->disconnect();
  socket->abort();
  socket->deleteLater();
  Count(m, s.clientCounted, false);
}

void MakeClient(TMiroBase& m, Session& s) {
  auto* socket = new QTcpSocket();
  s.client = socket;
  s.clientPeer.clear();
  QObject::connect(socket, &QTcpSocket::connected, [&s, socket] {
    s.state = SJ("接続中");
    s.clientPeer = PeerText(socket);
  });
  QObject::connect(socket, &QTcpSocket::disconnected, [&s] { s.state = SJ("未接続"); });
  QObject::connect(socket, &QAbstractSocket::errorOccurred,
                   [&s](QAbstractSocket::SocketError e) {
                     if (e == QAbstractSocket::RemoteHostClosedError) return;
                     s.state = SJ("エラー") + std::to_string(WinsockNumber(e));
                   });
  QObject::connect(socket, &QAbstractSocket::stateChanged,
                   [&m, &s](QAbstractSocket::SocketState state) {
                     if (state == QAbstractSocket::UnconnectedState)
                       Count(m, s.clientCounted, false);
                   });
  QObject::connect(socket, &QTcpSocket::readyRead, [&m, &s, socket] {
    QByteArray data = socket->readAll();
    if (data.isEmpty()) return;
    PostReceived(m, s.clientRead, Bytes(data), s.clientPeer);
  });
}

// ---- server ----

void CloseConnection(QTcpSocket* socket) {
  if (!socket) return;
  socket->disconnect();
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    socket->deleteLater();
    return;
  }
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  // A peer that never lets the rest be written is cut off.
  QTimer::singleShot(kCloseLimitMs, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  socket->disconnectFromHost();
}

void RemoveConnection(Session& s, QTcpSocket* socket) {
  for (size_t i = 0; i < s.sockets.size(); ++i) {
    if (s.sockets[i] != socket) continue;
    s.sockets.erase(s.sockets.begin() + static_cast<std::ptrdiff_t>(i));
    s.peers.erase(s.peers.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void Accept(TMiroBase& m, Session& s) {
  while (s.server && s.server->hasPendingConnections()) {
    QTcpSocket* socket = s.server->nextPendingConnection();
    if (!socket) break;
    socket->setParent(nullptr);  // the table owns it, not the listening socket
    std::string peer = PeerText(socket);
    s.sockets.push_back(socket);
    s.peers.push_back(peer);
    QObject::connect(socket, &QTcpSocket::readyRead, [&m, &s, socket, peer] {
      QByteArray data = socket->readAll();
      if (data.isEmpty()) return;
      PostReceived(m, s.serverRead, Bytes(data), peer);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, [&s, socket] {
      RemoveConnection(s, socket);
      socket->disconnect();
      socket->deleteLater();
    });
    if (s.serverConnect.label.IsSet()) {
      PostTcpEvent(m, s.serverConnect,
                   [peer](TMiroBase& m) { SetVariable(m, SJ("TCP送信元"), peer); });
    }
  }
}

std::string ListenError(QTcpServer& server, quint16 port) {
  switch (server.serverError()) {
    case QAbstractSocket::AddressInUseError:
      return SJ("ポート") + std::to_string(port) + SJ("は既に使われています。");
    case QAbstractSocket::SocketAccessError:
      return SJ("ポート") + std::to_string(port) + SJ("を使う権限がありません。");
    default:
      return Utf8ToSjis(server.errorString().toStdString());
  }
}

Session& ActiveServer(TMiroBase& m) {
  Session& s = SessionOf(m);
  if (!s.server || !s.server->isListening())
    m.Raise(SJ("TCP/IPのエラー。サーバーがアクティブではありません。"));
  return s;
}

}  // namespace

void SetHandler(TMiroBase& m, Event event, const std::string& labelName) {
  Session& s = SessionOf(m);
  Handler& h = event == Event::kClientRead   ? s.clientRead
               : event == Event::kServerRead ? s.serverRead
                                             : s.serverConnect;
  if (labelName.empty()) {
    h = {};
    return;
  }
  THashNode* label = m.Lookup(labelName, false);
  if (!label || label->Kind != kLabel)
    m.Raise(SJ("未定義のラベル\"") + labelName + SJ("\"に、ジャンプしようとしました。"));
  h = {label->Label, label->TypeTag};
}

void Connect(TMiroBase& m, const std::string& argument, const std::string& commandName) {
  Session& s = SessionOf(m);
  ReleaseClient(m, s);
  std::string target = Trim(argument);
  if (target.empty())
    m.Raise("\"" + commandName + SJ("\"命令の引数に誤りがあります。接続先が設定されていません"));
  std::string failure;
  try {
    quint16 port = PortSetting(m);
    MakeClient(m, s);
    s.state = SJ("接続準備中");
    Count(m, s.clientCounted, true);
    s.client->connectToHost(QString::fromStdString(SjisToUtf8(target)), port);
    bool settled = WaitWithEvents(m, kConnectLimitMs, [&s] { return s.state != SJ("接続準備中"); });
    if (Stopping(m)) return;
    if (!settled) {
      ReleaseClient(m, s);
      failure = SJ("タイムアップ");
    } else if (s.state.starts_with(SJ("エラー"))) {
      ReleaseClient(m, s);
      failure = SJ("TCP/IPクライアントでエラーが発生しました。エラー番号:") +
                s.state.substr(SJ("エラー").size());
    } else if (s.state != SJ("接続中")) {
      failure = s.state;
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty())
    m.Raise(SJ("TCP/IPのエラー。サーバー\"") + target + SJ("\"へ接続できませんでした。") + failure);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void Disconnect(TMiroBase& m) {
  Session& s = SessionOf(m);
  if (!s.client) return;
  QTcpSocket* socket = s.client;
  socket->disconnect();
  if (socket->state() != QAbstractSocket::UnconnectedState) {
    socket->disconnectFromHost();  // writes what is still pending first
    WaitWithEvents(m, kCloseLimitMs,
                   [socket] { return socket->state() == QAbstractSocket::UnconnectedState; });
  }
  ReleaseClient(m, s);
  s.state = SJ("切断");
}

void Send(TMiroBase& m, const std::string& text) {
  Session& s = SessionOf(m);
  const std::string prefix = SJ("サーバーへの送信に失敗。");
  if (!s.client || s.client->state() != QAbstractSocket::ConnectedState)
    m.Raise(prefix + SJ("接続していません。"));
  if (s.client->write(text.data(), static_cast<qint64>(text.size())) !=
      static_cast<qint64>(text.size()))
    m.Raise(prefix + Utf8ToSjis(s.client->errorString().toStdString()));
  s.client->flush();
}

std::string State(TMiroBase& m) { return SessionOf(m).state; }

void StartServer(TMiroBase& m) {
  Session& s = SessionOf(m);
  s.state = SJ("起動準備中");
  for (QTcpSocket* socket : s.sockets) CloseConnection(socket);
  s.sockets.clear();
  s.peers.clear();
  s.serverRead = {};
  quint16 port = 0;
  try {
    port = PortSetting(m);
    if (!s.server) {
      s.server = new QTcpServer();
      QObject::connect(s.server, &QTcpServer::newConnection, [&m, &s] { Accept(m, s); });
    }
    s.server->close();
    Count(m, s.serverCounted, false);
    if (!s.server->listen(QHostAddress::AnyIPv4, port))
      throw std::runtime_error(ListenError(*s.server, port));
  } catch (const std::exception& e) {
    m.Raise(SJ("TCP/IPサーバーの起動に失敗。") + e.what());
  }
  Count(m, s.serverCounted, true);
  s.state = SJ("起動中");
}

void StopServer(TMiroBase& m) {
  Session& s = SessionOf(m);
  if (!s.server) return;
  for (QTcpSocket*& socket : s.sockets) {
    CloseConnection(socket);
    socket = nullptr;
  }
  s.server->disconnect();
  s.server->close();
  s.server->deleteLater();
  s.server = nullptr;
  Count(m, s.serverCounted, false);
  s.state = SJ("停止中");
}

std::string ConnectionList(TMiroBase& m) {
  std::string out;
  for (const std::string& peer : SessionOf(m).peers) out += peer + "\r\n";
  return out;
}

void SendToPeer(TMiroBase& m, const std::string& peer, const std::string& text) {
  std::string name = Trim(peer);
  if (name.empty()) m.Raise(SJ("TCP/IPのエラー。相手先が設定されていません"));
  Session& s = ActiveServer(m);
  int i = FindPeer(s.peers, name);
  if (i < 0 || !s.sockets[i]) return;
  s.sockets[i]->write(text.data(), static_cast<qint64>(text.size()));
  s.sockets[i]->flush();
}

void ClosePeer(TMiroBase& m, const std::string& peer, const std::string& commandName) {
  std::string name = Trim(peer);
  if (name.empty())
    m.Raise("\"" + commandName + SJ("\"命令の引数に誤りがあります。相手先が設定されていません"));
  Session& s = ActiveServer(m);
  int i = FindPeer(s.peers, name);
  if (i < 0) return;
  QTcpSocket* socket = s.sockets[i];
  s.sockets.erase(s.sockets.begin() + i);
  s.peers.erase(s.peers.begin() + i);
  CloseConnection(socket);
}

int FindPeer(const std::vector<std::string>& table, std::string_view peer) {
  std::string upperPeer = UpperAscii(peer);
  for (size_t i = 0; i < table.size(); ++i) {
    std::string_view entry = table[i];
    size_t comma = entry.find(',');
    std::string address = Trim(entry.substr(0, comma));
    std::string host = comma == std::string_view::npos ? std::string() : Trim(entry.substr(comma + 1));
    if (peer == address || (!host.empty() && upperPeer == UpperAscii(host)))
      return static_cast<int>(i);
  }
  return -1;
}

int ServicePort(const std::string& service) {
  servent entry{};
  servent* found = nullptr;
  char buffer[4096];
  if (getservbyname_r(service.c_str(), "tcp", &entry, buffer, sizeof buffer, &found) != 0 || !found)
    return 0;
  return ntohs(static_cast<uint16_t>(found->s_port));
}

std::string HostNameOf(const std::string& address) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* info = nullptr;
  if (getaddrinfo(address.c_str(), nullptr, &hints, &info) != 0 || !info) return {};
  char host[NI_MAXHOST];
  int rc = getnameinfo(info->ai_addr, info->ai_addrlen, host, sizeof host, nullptr, 0, NI_NAMEREQD);
  freeaddrinfo(info);
  return rc == 0 ? Utf8ToSjis(host) : std::string();
}

}  // namespace miro::tcp
