// Mail: sending through SMTP, receiving through POP3, and taking messages
// out of mailbox text.
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "core/wholefile.h"
#include "net/families.h"
#include "net/mailmsg.h"
#include "net/netcmd.h"
#include "net/smtp.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using net::Quoted;
using net::Setting;

[[noreturn]] void SendError(TMiroBase& m, const std::string& reason) {
  m.Raise(SJ("メールの送信エラー。") + reason);
}

std::string UniqueMailId() {
  static std::atomic<unsigned> counter{0};
  return std::to_string(std::time(nullptr)) + "." + std::to_string(::getpid()) + "." +
         std::to_string(++counter);
}

std::vector<net::mail::Attachment> Attachments(TMiroBase& m) {
  std::vector<net::mail::Attachment> out;
  for (const std::string& line : net::mail::AddressLines(Setting(m, SJ("メール添付ファイル")))) {
    std::string path = ResolveFileName(m, line);
    if (!FileExists(path)) SendError(m, SJ("添付ファイル") + Quoted(path) + SJ("がありません。"));
    auto bytes = ReadWholeFile(OsPath(path));
    if (!bytes) m.Raise(SJ("メールのデコードに失敗"));
    out.push_back({ExtractFileName(path), std::move(*bytes)});
  }
  return out;
}

void SendMail(TMiroBase& m) {
  using net::mail::AddressLines;
  std::string host = Setting(m, SJ("メールホスト"));
  std::vector<std::string> to = AddressLines(Setting(m, SJ("メール送信先")));
  std::string body = Setting(m, SJ("メール本文"));
  if (host.empty()) SendError(m, SJ("ホスト名が未設定です。"));
  if (to.empty()) SendError(m, SJ("送信先が未設定です。"));
  if (body.empty()) SendError(m, SJ("本文が未設定です。"));

  net::mail::OutgoingMail mail;
  mail.subject = Setting(m, SJ("メールタイトル"));
  mail.body = body;
  mail.from = Setting(m, SJ("メール送信元"));
  mail.fromName = Setting(m, SJ("メール送信者名"));
  mail.to = to;
  mail.cc = AddressLines(Setting(m, SJ("メールCC")));
  mail.attachments = Attachments(m);
  std::string message = net::mail::BuildMessage(mail, std::time(nullptr), UniqueMailId());

  net::smtp::Envelope envelope;
  envelope.host = host;
  envelope.user = Setting(m, SJ("メールID"));
  envelope.password = Setting(m, SJ("メールパスワード"));
  envelope.login = UpperAscii(Setting(m, SJ("メール認証方式"))).find("LOGIN") != std::string::npos;
  envelope.from = net::mail::EnvelopeAddress(mail.from);
  // Blind copies travel in the envelope only: no header names them.
  for (const auto* list : {&to, &mail.cc})
    for (const std::string& address : *list) envelope.recipients.push_back(net::mail::EnvelopeAddress(address));
  for (const std::string& address : AddressLines(Setting(m, SJ("メールBCC"))))
    envelope.recipients.push_back(net::mail::EnvelopeAddress(address));

  net::TransferCommand command(m);
  net::TransferResult r = net::smtp::Send(command, envelope, message);
  if (r.ok() || command.ProgramEnding()) return;
  if (r.stopped) m.Raise(SJ("送信に失敗。") + SJ("中止しました。"));
  if (net::smtp::IsConnectFailure(r)) m.Raise(SJ("接続に失敗"));
  m.Raise(SJ("送信に失敗。") + r.error);
}

// Lines up to and including the first line that is exactly "." go to それ
// (each with CR LF); the rest stays in the variable.
void TakeMbxMessage(TMiroBase& m) {
  std::string name = UnquoteToken(m.PopRawArg());
  THashNode* w = m.Lookup(name, false);
  if (!w) {
    strcmd::SetText(m, "");
    m.Raise("\"" + SJ("部品") + "\"" + name + "\"" + SJ("が特定できません。"));
  }
  std::string value = w->GetValue(), taken;
  size_t at = 0;
  while (at < value.size()) {
    size_t end = value.find_first_of("\r\n", at);
    size_t next = end == std::string::npos ? value.size() : end + 1;
    if (end != std::string::npos && value[end] == '\r' && next < value.size() && value[next] == '\n') ++next;
    std::string line = value.substr(at, (end == std::string::npos ? value.size() : end) - at);
    taken += line + "\r\n";
    at = next;
    if (line == ".") break;
  }
  if (w != m.Sore.get()) w->SetValue(value.substr(at));
  strcmd::SetText(m, std::move(taken));
}

constexpr CommandDef kCommands[] = {
    {"メール送信", "", 138, SendMail},
    {"MBXメッセージ取得", "?から", 459, TakeMbxMessage},
};

}  // namespace

const CommandFamily kMailFamily{"mail", kCommands, {}};

}  // namespace miro
