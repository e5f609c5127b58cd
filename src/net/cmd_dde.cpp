// DDE: macros to other programs' topics, and topics of the program's own.
#include "core/sjis.h"
#include "net/dde.h"
#include "net/families.h"

namespace miro {
namespace {

// Gives empty text when Lookup finds no variable of that name.
std::string Setting(TMiroBase& m, const std::string& name) {
  THashNode* w = m.Lookup(name, false);
  return w ? w->GetValue() : std::string();
}

void Send(TMiroBase& m) {
  std::string macro = m.GetArgString();
  // Arguments are read in the order を, に, の, the reverse of the parameter list "?の,?に,?を".
  std::string topic = m.GetArgString();
  std::string service = m.GetArgString();
  dde::Execute(m, service, topic, macro, Setting(m, SJ("DDEファイル名")));
}

void CreateServer(TMiroBase& m) {
  std::string topic = m.GetArgString();
  // The label is taken as its raw token with quotes removed, not as an evaluated string.
  std::string label = UnquoteToken(m.PopRawArg());
  dde::CreateServer(m, label, topic);
}

constexpr CommandDef kCommands[] = {
    {"DDE送信", "?の,?に,?を", 208, Send, "Sends the macro を to the DDE service の with the topic に."},
    {"DDEサーバー作成", "?を呼ぶ,?という", 209, CreateServer,
     "Serves the DDE topic という; a macro sent to it runs the label を呼ぶ with the text in DDE文字列."},
};

}  // namespace

const CommandFamily kDdeFamily{"dde", kCommands, {}};

}  // namespace miro
