// TCP: a client and a server whose events run labels of the program.
#include "core/sjis.h"
#include "net/families.h"
#include "net/tcp.h"
#include "text/strcmd.h"

namespace miro {
namespace {

void Connect(TMiroBase& m) { tcp::Connect(m, m.GetArgString(), SJ("TCP接続")); }
void Disconnect(TMiroBase& m) { tcp::Disconnect(m); }
void State(TMiroBase& m) { strcmd::SetText(m, tcp::State(m)); }
void Send(TMiroBase& m) { tcp::Send(m, m.GetArgString()); }

// Label arguments are taken as raw tokens with quotes removed, not as evaluated text.
std::string LabelArgument(TMiroBase& m) { return UnquoteToken(m.PopRawArg()); }
// Each handler command stores a label for one event kind, which the tcp code runs when that event
// happens.
void OnClientRead(TMiroBase& m) { tcp::SetHandler(m, tcp::Event::kClientRead, LabelArgument(m)); }
void OnServerRead(TMiroBase& m) { tcp::SetHandler(m, tcp::Event::kServerRead, LabelArgument(m)); }
void OnServerConnect(TMiroBase& m) {
  tcp::SetHandler(m, tcp::Event::kServerConnect, LabelArgument(m));
}

void StartServer(TMiroBase& m) { tcp::StartServer(m); }
void StopServer(TMiroBase& m) { tcp::StopServer(m); }
void Connections(TMiroBase& m) { strcmd::SetText(m, tcp::ConnectionList(m)); }

// Arguments are read as を (text) first, then へ (peer), the reverse of "?へ,?を".
void SendFromServer(TMiroBase& m) {
  std::string text = m.GetArgString();
  std::string peer = m.GetArgString();
  tcp::SendToPeer(m, peer, text);
}

void CloseFromServer(TMiroBase& m) {
  tcp::ClosePeer(m, m.GetArgString(), SJ("TCPサーバーから切断"));
}

// Each entry gives the command name, its parameter pattern, a number, the handler and a
// description.
constexpr CommandDef kCommands[] = {
    {"TCP接続", "?へ", 356, Connect,
     "Connects to the server へ (address or host name) on the port TCPポート."},
    {"TCP切断", "", 357, Disconnect, "Closes the client connection."},
    {"TCP接続状態", "", 358, State, "Returns the state of the connection (未接続, 接続中, 切断 ...)."},
    {"TCP送信", "?を", 359, Send, "Sends the text を to the server."},
    {"TCP受信処理設定", "?に", 360, OnClientRead,
     "Runs the label に whenever text arrives from the server (in TCP文字列)."},
    {"TCPサーバー起動", "", 361, StartServer, "Starts listening on the port TCPポート."},
    {"TCPサーバー終了", "", 362, StopServer, "Stops listening and closes every connection."},
    {"TCPサーバー接続先列挙", "", 363, Connections, "Returns the connected peers, one per line."},
    {"TCPサーバーから送信", "?へ,?を", 364, SendFromServer, "Sends the text を to the connected peer へ."},
    {"TCPサーバーから切断", "?を", 405, CloseFromServer, "Closes the connection to the peer を."},
    {"TCPサーバー受信処理設定", "?に", 365, OnServerRead,
     "Runs the label に whenever text arrives from a peer (in TCP文字列, sender in TCP送信元)."},
    {"TCPサーバー接続処理設定", "?に", 371, OnServerConnect, "Runs the label に whenever a peer connects."},
};

}  // namespace

// The family is exported under the name "tcp" with this table and an empty final member.
const CommandFamily kTcpFamily{"tcp", kCommands, {}};

}  // namespace miro
