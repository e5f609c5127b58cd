/*
 * Implements the program's TCP client and server commands over sockets from libmiro_tcp.so,
 * keeping one Session per interpreter. Socket callbacks run while the interpreter pumps window
 * messages. They update the session's state text, connection table and event-source counts, and
 * post received data as actions or label events that set TCP文字列 and TCP送信元. Connect pumps events
 * until the state text leaves its preparing value, and Disconnect waits for the socket to close
 * within a time limit. The server keeps index-aligned tables of connections and peer texts, which
 * FindPeer searches by address or host name.
 */
#include "net/tcp.h"

#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

#include "core/actions.h"
#include "core/control.h"
#include "core/number.h"
#include "core/sjis.h"
#include "net/tcp_api.h"
#include "system/packed.h"

namespace miro::tcp {
namespace {

// Connect gives up after 20 s; a closing socket is cut off after 5 s.
constexpr int64_t kConnectLimitMs = 20000;
constexpr int64_t kCloseLimitMs = 5000;

struct Handler {
  TextPos label;
  std::string file;
};

struct Session {
  Connection* client = nullptr;
  std::string clientPeer;
  bool clientCounted = false;  // in eventSources while it can raise events
  Listener* server = nullptr;
  bool serverCounted = false;
  // The connection table: connections and their peer texts, index-aligned. A
  // connection closed with the server stays listed as nullptr until the next start.
  std::vector<Connection*> sockets;
  // Each entry is "address,hostname" as made by PeerText.
  std::vector<std::string> peers;
  // Read by State, and also by Connect to see how a connect attempt settled.
  std::string state;
  // Labels to jump to; with an unset label, the received data is only stored.
  Handler clientRead, serverRead, serverConnect;
};

// Keyed by interpreter; a runtime has one. The sessions live as long as
// the process: their sockets are Qt objects, which may not be freed after
// the application is gone, and the system closes what is left open.
Session& SessionOf(TMiroBase& m) {
  // try_emplace creates a session on first use and sets its initial state text only then. Map
  // nodes never move, so the references held by callbacks stay valid.
  static auto& sessions = *new std::map<const TMiroBase*, Session>;
  auto [it, made] = sessions.try_emplace(&m);
  if (made) it->second.state = SJ("未接続");
  return it->second;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Either this interpreter's stop flag or the process-wide stop signal ends a wait.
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
  // Stepping by CharLen leaves the second byte of a two-byte character unchanged even when it lies
  // in 'a'..'z'.
  for (const char* p = begin; p < end; p += CharLen(p, end)) {
    if (*p >= 'a' && *p <= 'z') out[p - begin] = static_cast<char>(*p - 'a' + 'A');
  }
  return out;
}

void SetVariable(TMiroBase& m, const std::string& name, const std::string& value) {
  // A missing variable is left alone; a found one gets the value and a string type tag.
  if (THashNode* w = m.Lookup(name, false)) {
    w->SetValue(value);
    w->TypeTag = "s";
  }
}

// Keeps eventSources in step with the flag. Repeated calls with the same value change nothing, so
// each source counts at most once.
void Count(TMiroBase& m, bool& counted, bool on) {
  if (counted == on) return;
  counted = on;
  m.eventSources += on ? 1 : -1;
}

// The sockets, from libmiro_tcp.so (loaded on first use); throws when the
// library is not installed.
TcpApi& Sockets() {
  static TcpApi* api = [] {
    void* lib = packed::OpenTravelling("libmiro_tcp.so");
    auto entry = lib ? reinterpret_cast<TcpApiFn>(dlsym(lib, kTcpApiSymbol)) : nullptr;
    // A missing library or entry point caches nullptr, and every call after that throws the same
    // message.
    return entry ? entry() : nullptr;
  }();
  if (!api) throw std::runtime_error(SJ("TCP/IP通信機能(libmiro_tcp.so)が見つかりません。"));
  return *api;
}

std::string PeerText(const Connection& socket) {
  std::string address = socket.PeerAddress();
  return address + "," + HostNameOf(address);
}

// Stores the data of an event and runs its label, if one is set.
void PostTcpEvent(TMiroBase& m, const Handler& handler, std::function<void(TMiroBase&)> store) {
  // Without a label the store runs as a plain action; with one, it becomes an event that stores
  // the data and then jumps.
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

// Lets window messages run until done() or the time is over; false then.
bool WaitWithEvents(TMiroBase& m, int64_t limitMs, const std::function<bool()>& done) {
  // Events are pumped once before the first check, so a result that is already due counts without
  // a sleep.
  int64_t end = NowMs() + limitMs;
  m.host.ProcessEvents();
  while (!done()) {
    if (Stopping(m) || NowMs() >= end) return false;
    // Sleeping 2 ms between pumps keeps the loop from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    m.host.ProcessEvents();
  }
  return true;
}

// The port from "TCPサービス名" when set, else from "TCPポート".
uint16_t PortSetting(TMiroBase& m) {
  THashNode* serviceWord = m.Lookup(SJ("TCPサービス名"), false);
  // A blank or whitespace-only service name falls through to the port variable.
  std::string service = serviceWord ? Trim(serviceWord->GetValue()) : std::string();
  if (!service.empty()) {
    int port = ServicePort(SjisToUtf8(service));
    if (port <= 0) throw std::runtime_error(SJ("サービス名\"") + service + SJ("\"が見つかりません。"));
    return static_cast<uint16_t>(port);
  }
  THashNode* portWord = m.Lookup(SJ("TCPポート"), false);
  // A missing port variable gives 0. "80.7" passes and truncates to 80, while "65536" and "-1"
  // throw.
  long double port = portWord ? StrToValue(portWord->GetValue()) : 0;
  if (!(port >= 0 && port < 65536))
    throw std::runtime_error(SJ("ポート番号が範囲を超えています。"));
  return static_cast<uint16_t>(port);
}

// ---- client ----

void ReleaseClient(TMiroBase& m, Session& s) {
  if (!s.client) return;
  Connection* socket = s.client;
  // The session forgets the client before the object is freed. Count then clears the flag whether
  // or not onUnconnected already did.
  s.client = nullptr;
  socket->Release();
  Count(m, s.clientCounted, false);
}

void MakeClient(TMiroBase& m, Session& s) {
  Connection* socket = Sockets().MakeConnection();
  s.client = socket;
  s.clientPeer.clear();
  // Callbacks capture the session by reference, which holds because sessions are never erased from
  // the map.
  socket->onConnected = [&s, socket] {
    s.state = SJ("接続中");
    s.clientPeer = PeerText(*socket);
  };
  socket->onDisconnected = [&s] { s.state = SJ("未接続"); };
  socket->onError = [&s](int error) { s.state = SJ("エラー") + std::to_string(error); };
  // Any return to unconnected, a failed attempt or a lost connection, stops counting the client as
  // an event source.
  socket->onUnconnected = [&m, &s] { Count(m, s.clientCounted, false); };
  socket->onReadyRead = [&m, &s, socket] {
    std::string data = socket->ReadAll();
    // An empty read posts nothing.
    if (data.empty()) return;
    PostReceived(m, s.clientRead, std::move(data), s.clientPeer);
  };
}

// ---- server ----

void CloseConnection(Connection* socket) {
  // Close frees the wrapper, so the pointer must not be used afterwards.
  if (socket) socket->Close(kCloseLimitMs);
}

void RemoveConnection(Session& s, Connection* socket) {
  for (size_t i = 0; i < s.sockets.size(); ++i) {
    if (s.sockets[i] != socket) continue;
    // Erasing from both vectors at the same index keeps them aligned.
    s.sockets.erase(s.sockets.begin() + static_cast<std::ptrdiff_t>(i));
    s.peers.erase(s.peers.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void Accept(TMiroBase& m, Session& s) {
  // One signal may announce several connections, so this loops until the queue is empty. It stops
  // if the server was released meanwhile.
  while (s.server) {
    Connection* socket = s.server->NextPending();  // the table owns it
    if (!socket) break;
    std::string peer = PeerText(*socket);
    s.sockets.push_back(socket);
    s.peers.push_back(peer);
    // The peer text is copied into the callback, so reads keep reporting the peer as first seen
    // whatever happens to the table.
    socket->onReadyRead = [&m, &s, socket, peer] {
      std::string data = socket->ReadAll();
      if (data.empty()) return;
      PostReceived(m, s.serverRead, std::move(data), peer);
    };
    // A peer that disconnects removes its own table entry and frees its wrapper.
    socket->onDisconnected = [&s, socket] {
      RemoveConnection(s, socket);
      socket->Release();
    };
    // A connect event is posted only when a label is set; otherwise nothing is stored.
    if (s.serverConnect.label.IsSet()) {
      PostTcpEvent(m, s.serverConnect,
                   [peer](TMiroBase& m) { SetVariable(m, SJ("TCP送信元"), peer); });
    }
  }
}

std::string ListenError(const Listener& server, uint16_t port) {
  switch (server.failure()) {
    case Listener::Failure::kAddressInUse:
      return SJ("ポート") + std::to_string(port) + SJ("は既に使われています。");
    case Listener::Failure::kAccess:
      return SJ("ポート") + std::to_string(port) + SJ("を使う権限がありません。");
    default:
      return Utf8ToSjis(server.ErrorText());
  }
}

Session& ActiveServer(TMiroBase& m) {
  Session& s = SessionOf(m);
  // A listener that exists but failed to listen counts as inactive too.
  if (!s.server || !s.server->IsListening())
    m.Raise(SJ("TCP/IPのエラー。サーバーがアクティブではありません。"));
  return s;
}

}  // namespace

void SetHandler(TMiroBase& m, Event event, const std::string& labelName) {
  Session& s = SessionOf(m);
  // Any event other than the two read events selects the server-connect handler.
  Handler& h = event == Event::kClientRead   ? s.clientRead
               : event == Event::kServerRead ? s.serverRead
                                             : s.serverConnect;
  // An empty name clears the handler.
  if (labelName.empty()) {
    h = {};
    return;
  }
  THashNode* label = m.Lookup(labelName, false);
  if (!label || label->Kind != kLabel)
    m.Raise(SJ("未定義のラベル\"") + labelName + SJ("\"に、ジャンプしようとしました。"));
  // The node's TypeTag fills the handler's file field.
  h = {label->Label, label->TypeTag};
}

void Connect(TMiroBase& m, const std::string& argument, const std::string& commandName) {
  Session& s = SessionOf(m);
  // Any earlier client is dropped first, even when the new target turns out blank.
  ReleaseClient(m, s);
  std::string target = Trim(argument);
  if (target.empty())
    m.Raise("\"" + commandName + SJ("\"命令の引数に誤りがあります。接続先が設定されていません"));
  std::string failure;
  try {
    uint16_t port = PortSetting(m);
    MakeClient(m, s);
    s.state = SJ("接続準備中");
    Count(m, s.clientCounted, true);
    s.client->ConnectTo(SjisToUtf8(target), port);
    // Waits until a callback changes the state text, to connected, disconnected or an error.
    bool settled = WaitWithEvents(m, kConnectLimitMs, [&s] { return s.state != SJ("接続準備中"); });
    // When the program is stopping, this returns with no error and leaves the client in place.
    if (Stopping(m)) return;
    if (!settled) {
      ReleaseClient(m, s);
      failure = SJ("タイムアップ");
    } else if (s.state.starts_with(SJ("エラー"))) {
      ReleaseClient(m, s);
      // The failure text ends with the number that follows the error prefix in the state text.
      failure = SJ("TCP/IPクライアントでエラーが発生しました。エラー番号:") +
                s.state.substr(SJ("エラー").size());
    } else if (s.state != SJ("接続中")) {
      // When the state settles on some other text, such as disconnected, the client is kept and
      // that text is reported.
      failure = s.state;
    }
  } catch (const std::exception& e) {
    // Port-setting and missing-library exceptions become the failure text as well.
    failure = e.what();
  }
  if (!failure.empty())
    m.Raise(SJ("TCP/IPのエラー。サーバー\"") + target + SJ("\"へ接続できませんでした。") + failure);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void Disconnect(TMiroBase& m) {
  Session& s = SessionOf(m);
  if (!s.client) return;
  Connection* socket = s.client;
  socket->Silence();
  if (socket->state() != Connection::State::kUnconnected) {
    socket->DisconnectFromHost();  // writes what is still pending first
    // Waits up to 5 s. Either way the client is then released and the state set.
    WaitWithEvents(m, kCloseLimitMs,
                   [socket] { return socket->state() == Connection::State::kUnconnected; });
  }
  ReleaseClient(m, s);
  s.state = SJ("切断");
}

void Send(TMiroBase& m, const std::string& text) {
  Session& s = SessionOf(m);
  const std::string prefix = SJ("サーバーへの送信に失敗。");
  // Only a fully connected client may send.
  if (!s.client || s.client->state() != Connection::State::kConnected)
    m.Raise(prefix + SJ("接続していません。"));
  if (!s.client->Write(text)) m.Raise(prefix + Utf8ToSjis(s.client->ErrorText()));
}

std::string State(TMiroBase& m) { return SessionOf(m).state; }

void StartServer(TMiroBase& m) {
  Session& s = SessionOf(m);
  s.state = SJ("起動準備中");
  // A restart closes every accepted connection, including the nullptr entries that StopServer
  // leaves. It clears both tables and drops the read handler but keeps the connect handler.
  for (Connection* socket : s.sockets) CloseConnection(socket);
  s.sockets.clear();
  s.peers.clear();
  s.serverRead = {};
  uint16_t port = 0;
  try {
    port = PortSetting(m);
    // The listener is made once and reused by later starts.
    if (!s.server) {
      s.server = Sockets().MakeListener();
      s.server->onNewConnection = [&m, &s] { Accept(m, s); };
    }
    // Closing before Listen lets a running server rebind, for instance to a new port.
    s.server->Close();
    Count(m, s.serverCounted, false);
    if (!s.server->Listen(port))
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
  // Entries become nullptr instead of being erased, so both tables stay aligned and ConnectionList
  // still lists the peers until the next start.
  for (Connection*& socket : s.sockets) {
    CloseConnection(socket);
    socket = nullptr;
  }
  s.server->Release();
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
  // An unknown peer, or one already closed by StopServer, is ignored and raises no error.
  if (i < 0 || !s.sockets[i]) return;
  s.sockets[i]->Write(text);
}

void ClosePeer(TMiroBase& m, const std::string& peer, const std::string& commandName) {
  std::string name = Trim(peer);
  if (name.empty())
    m.Raise("\"" + commandName + SJ("\"命令の引数に誤りがあります。相手先が設定されていません"));
  Session& s = ActiveServer(m);
  int i = FindPeer(s.peers, name);
  if (i < 0) return;
  Connection* socket = s.sockets[i];
  s.sockets.erase(s.sockets.begin() + i);
  s.peers.erase(s.peers.begin() + i);
  // The entry is removed before closing, so the table keeps no pointer to the freed wrapper.
  CloseConnection(socket);
}

int FindPeer(const std::vector<std::string>& table, std::string_view peer) {
  // Addresses must match exactly, while host names match ignoring ASCII case.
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
  // The reentrant lookup fills entry using buffer. A failure or an unknown name gives 0, which
  // PortSetting reports as not found.
  if (getservbyname_r(service.c_str(), "tcp", &entry, buffer, sizeof buffer, &found) != 0 || !found)
    return 0;
  // s_port holds the port in network byte order.
  return ntohs(static_cast<uint16_t>(found->s_port));
}

std::string HostNameOf(const std::string& address) {
  addrinfo hints{};
  // AI_NUMERICHOST parses the text only as an address and never looks up a name.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* info = nullptr;
  if (getaddrinfo(address.c_str(), nullptr, &hints, &info) != 0 || !info) return {};
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes the call fail when no name is found, so an unresolved address gives ""
  // instead of echoing the address back.
  int rc = getnameinfo(info->ai_addr, info->ai_addrlen, host, sizeof host, nullptr, 0, NI_NAMEREQD);
  freeaddrinfo(info);
  return rc == 0 ? Utf8ToSjis(host) : std::string();
}

}  // namespace miro::tcp
