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

std::string LabelArgument(TMiroBase& m) { return UnquoteToken(m.PopRawArg()); }
void OnClientRead(TMiroBase& m) { tcp::SetHandler(m, tcp::Event::kClientRead, LabelArgument(m)); }
void OnServerRead(TMiroBase& m) { tcp::SetHandler(m, tcp::Event::kServerRead, LabelArgument(m)); }
void OnServerConnect(TMiroBase& m) {
  tcp::SetHandler(m, tcp::Event::kServerConnect, LabelArgument(m));
}

void StartServer(TMiroBase& m) { tcp::StartServer(m); }
void StopServer(TMiroBase& m) { tcp::StopServer(m); }
void Connections(TMiroBase& m) { strcmd::SetText(m, tcp::ConnectionList(m)); }

void SendFromServer(TMiroBase& m) {
  std::string text = m.GetArgString();
  std::string peer = m.GetArgString();
  tcp::SendToPeer(m, peer, text);
}

void CloseFromServer(TMiroBase& m) {
  tcp::ClosePeer(m, m.GetArgString(), SJ("TCPサーバーから切断"));
}

constexpr CommandDef kCommands[] = {
    {"TCP接続", "?へ", 356, Connect},
    {"TCP切断", "", 357, Disconnect},
    {"TCP接続状態", "", 358, State},
    {"TCP送信", "?を", 359, Send},
    {"TCP受信処理設定", "?に", 360, OnClientRead},
    {"TCPサーバー起動", "", 361, StartServer},
    {"TCPサーバー終了", "", 362, StopServer},
    {"TCPサーバー接続先列挙", "", 363, Connections},
    {"TCPサーバーから送信", "?へ,?を", 364, SendFromServer},
    {"TCPサーバーから切断", "?を", 405, CloseFromServer},
    {"TCPサーバー受信処理設定", "?に", 365, OnServerRead},
    {"TCPサーバー接続処理設定", "?に", 371, OnServerConnect},
};

}  // namespace

const CommandFamily kTcpFamily{"tcp", kCommands, {}};

}  // namespace miro
