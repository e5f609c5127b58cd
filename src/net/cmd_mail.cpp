// Mail: sending through SMTP, receiving through POP3, and taking messages
// out of mailbox text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/number.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "core/wholefile.h"
#include "net/families.h"
#include "net/mailmsg.h"
#include "net/mailparse.h"
#include "net/netcmd.h"
#include "net/pop3.h"
#include "net/smtp.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using net::Quoted;
using net::Setting;

// [[noreturn]] makes each check that calls this end the command.
[[noreturn]] void SendError(TMiroBase& m, const std::string& reason) {
  m.Raise(SJ("メールの送信エラー。") + reason);
}

// Joins the current time, the process id and a counter. The counter is atomic, so two calls in the
// same second and process still give different ids.
std::string UniqueMailId() {
  static std::atomic<unsigned> counter{0};
  return std::to_string(std::time(nullptr)) + "." + std::to_string(::getpid()) + "." +
         std::to_string(++counter);
}

std::vector<net::mail::Attachment> Attachments(TMiroBase& m) {
  std::vector<net::mail::Attachment> out;
  // Each line of the attachment setting names one file.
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
  // Host, recipients and body are checked before anything is built or sent.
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
  // Attachments are read before the message is built, so a missing file raises before any
  // connection.
  mail.attachments = Attachments(m);
  std::string message = net::mail::BuildMessage(mail, std::time(nullptr), UniqueMailId());

  net::smtp::Envelope envelope;
  envelope.host = host;
  envelope.user = Setting(m, SJ("メールID"));
  envelope.password = Setting(m, SJ("メールパスワード"));
  // LOGIN authentication is chosen when the method contains LOGIN in any case.
  envelope.login = UpperAscii(Setting(m, SJ("メール認証方式"))).find("LOGIN") != std::string::npos;
  envelope.from = net::mail::EnvelopeAddress(mail.from);
  // Blind copies travel in the envelope only: no header names them.
  for (const auto* list : {&to, &mail.cc})
    for (const std::string& address : *list) envelope.recipients.push_back(net::mail::EnvelopeAddress(address));
  for (const std::string& address : AddressLines(Setting(m, SJ("メールBCC"))))
    envelope.recipients.push_back(net::mail::EnvelopeAddress(address));

  net::TransferCommand command(m);
  command.ShowProgress(SJ("サーバーに接続中"), true);
  command.LabelWhenConnected(SJ("メール送信"));
  net::TransferResult r = net::smtp::Send(command, envelope, message);
  if (r.ok()) {
    // On success the progress shows 完了 for a short linger before the command returns.
    command.Progress(SJ("完了"), 100, 100);
    command.Linger(100);
  }
  if (r.ok() || command.ProgramEnding()) return;
  // Errors are checked in order: stopped, then connect failure (shown without the send-failure
  // prefix), then any other error.
  if (r.stopped) m.Raise(SJ("送信に失敗。") + SJ("中止しました。"));
  if (net::smtp::IsConnectFailure(r)) m.Raise(SJ("接続に失敗"));
  m.Raise(SJ("送信に失敗。") + r.error);
}

[[noreturn]] void ReceiveError(TMiroBase& m, const std::string& reason) {
  m.Raise(SJ("メールの受信エラー。") + reason);
}

// A file made anew in the folder (never replacing one); -1 when the name
// is taken, an exception for any other failure.
int CreateNew(TMiroBase& m, const std::string& native) {
  // O_EXCL never replaces an existing file, and O_NOFOLLOW refuses a symbolic link as the final
  // name.
  int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno != EEXIST)
    ReceiveError(m, SJ("メールの受信に失敗しました。") + std::strerror(errno));
  return fd;
}

void WriteAll(TMiroBase& m, int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // Loops over partial writes and retries on EINTR; fd is closed on success and on error.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ReceiveError(m, SJ("メールの受信に失敗しました。") + std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// A name whose UTF-8 form the file system takes (at most 200 bytes).
std::string FittingName(std::string name) {
  // Drops the last Shift-JIS character until the UTF-8 form fits in 200 bytes. The last character
  // is found by walking from the start with CharLen, so a multi-byte character is never cut.
  while (SjisToUtf8(name).size() > 200 && name.size() > 1) {
    const char* p = name.data();
    const char* end = p + name.size();
    const char* last = p;
    while (p < end) {
      last = p;
      p += CharLen(p, end);
    }
    name.resize(static_cast<size_t>(last - name.data()));
  }
  return name;
}

// Attachments under their names ("_" put in front while the name is
// taken), then the summary and the raw message under the first number
// free for both.
void SaveReceived(TMiroBase& m, const std::string& folder, const std::string& raw) {
  net::mail::ReceivedMail mail = net::mail::ParseReceived(raw);
  std::vector<std::string> noted;
  for (const auto& a : mail.attachments) {
    // The summary lists each attachment's name as received, not the name it was saved under.
    noted.push_back(a.name);
    std::string name = FittingName(a.name);
    int fd = -1;
    // Up to 100 tries, each putting one more "_" in front of the name.
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
      fd = CreateNew(m, folder + SjisToUtf8(name));
      if (fd < 0) name = FittingName("_" + name);
    }
    if (fd < 0) ReceiveError(m, SJ("メールの受信に失敗しました。") + "too many files named " + name);
    WriteAll(m, fd, a.bytes);
  }
  // Numbers are tried from 1, and a number is skipped while its .eml exists. If the .txt is
  // created but the .eml is taken, the .txt is removed and the next number is tried; for example,
  // with 1.eml present the mail goes to 2.txt and 2.eml.
  for (int n = 1;; ++n) {
    std::string stem = folder + std::to_string(n);
    struct stat st {};
    if (::lstat((stem + ".eml").c_str(), &st) == 0) continue;
    int text = CreateNew(m, stem + ".txt");
    if (text < 0) continue;
    int eml = CreateNew(m, stem + ".eml");
    if (eml < 0) {
      ::close(text);
      ::unlink((stem + ".txt").c_str());
      continue;
    }
    WriteAll(m, text, net::mail::SummaryText(mail, noted));
    WriteAll(m, eml, raw);
    return;
  }
}

// The folder mails go into: "\" appended when missing, a folder without
// ":" or a root taken from the program's folder; made with its parents.
std::string ReceivingFolder(TMiroBase& m, std::string folder) {
  size_t last = LastSeparator(folder);
  // A folder with no trailing separator gets "\"; for example, "mail" becomes "mail\".
  if (folder.empty() || last != folder.size() - 1) folder += "\\";
  if (!IsAbsolutePath(folder) && folder.find(':') == std::string::npos) folder = m.ProgramFolder + folder;
  return folder;
}

void ReceiveMail(TMiroBase& m) {
  std::string folder = ReceivingFolder(m, m.GetArgString());
  if (ConfirmFileOperation(m, folder, Quoted(folder) + SJ("へメールを受信します。"))) return;
  std::string native = OsPathForCreate(folder);
  // The native folder ends in '/', so SaveReceived can append file names directly.
  if (native.empty() || native.back() != '/') native += '/';
  std::error_code ec;
  std::filesystem::create_directories(native, ec);
  // create_directories reports through ec; only whether a directory exists afterwards decides
  // success.
  if (!std::filesystem::is_directory(native, ec)) ReceiveError(m, SJ("メール受信用フォルダが作成できません。"));

  net::Pop3Settings s;
  s.host = Setting(m, SJ("メールホスト"));
  s.user = Setting(m, SJ("メールID"));
  s.password = Setting(m, SJ("メールパスワード"));
  // Host, user, password and the mail reader are all checked before connecting.
  if (s.host.empty()) ReceiveError(m, SJ("ホスト名が未設定です。"));
  if (s.user.empty()) ReceiveError(m, SJ("ユーザーＩＤが未設定です。"));
  if (s.password.empty()) ReceiveError(m, SJ("パスワードが未設定です。"));
  if (!net::mail::ReaderAvailable()) ReceiveError(m, net::mail::ReaderMissing());
  s.apop = UpperAscii(Setting(m, SJ("メール認証方式"))).find("APOP") != std::string::npos;
  // Any nonzero value of the setting removes mails from the server.
  bool removeFromServer = StrToValue(Setting(m, SJ("メールサーバーから削除"))) != 0;

  net::TransferCommand command(m);
  command.ShowProgress(SJ("メールの受信：ホストに接続中"), true);
  // Marks for deletion take effect at QUIT, when the session ends.
  net::Pop3Session pop(s);
  int count = 0;
  net::TransferResult r = pop.Count(command, count);
  if (command.ProgramEnding()) return;
  if (!r.ok()) {
    if (net::IsLoginDenied(r)) ReceiveError(m, SJ("ユーザー認証に失敗"));
    // A stop gives 中止しました, and a connect failure gives the bare error text.
    if (r.stopped || net::smtp::IsConnectFailure(r)) ReceiveError(m, r.stopped ? SJ("中止しました。") : r.error);
    ReceiveError(m, SJ("メールの受信に失敗しました。") + r.error);
  }
  command.Progress(SJ("メールの受信：") + std::to_string(count) + SJ(" 通のメール"));
  command.Linger(10);
  // POP3 messages are numbered from 1.
  for (int i = 1; i <= count; ++i) {
    command.Progress(std::to_string(i) + "/" + std::to_string(count) + SJ("番目のメールを受信中"), 0, 100);
    std::string raw;
    r = pop.Retrieve(command, i, raw);
    if (command.ProgramEnding()) return;
    if (!r.ok()) ReceiveError(m, std::to_string(i) + SJ("番のメール受信に失敗しました。"));
    // A mail is marked for deletion only after it has been saved.
    SaveReceived(m, native, raw);
    if (removeFromServer) {
      r = pop.Delete(command, i);
      if (command.ProgramEnding()) return;
      if (!r.ok()) ReceiveError(m, SJ("メールの受信に失敗しました。") + r.error);
    }
    command.Progress("", 100, 100);
    command.Linger(10);
  }
  pop.Quit();
}

// Lines up to and including the first line that is exactly "." go to それ
// (each with CR LF); the rest stays in the variable.
void TakeMbxMessage(TMiroBase& m) {
  // The variable name is taken as its raw token with quotes removed.
  std::string name = UnquoteToken(m.PopRawArg());
  THashNode* w = m.Lookup(name, false);
  if (!w) {
    // それ is cleared before raising, so a failed lookup also leaves それ empty.
    strcmd::SetText(m, "");
    m.Raise("\"" + SJ("部品") + "\"" + name + "\"" + SJ("が特定できません。"));
  }
  std::string value = w->GetValue(), taken;
  size_t at = 0;
  while (at < value.size()) {
    size_t end = value.find_first_of("\r\n", at);
    size_t next = end == std::string::npos ? value.size() : end + 1;
    // A line ends at CR, LF or CR LF; CR LF counts as one break.
    if (end != std::string::npos && value[end] == '\r' && next < value.size() && value[next] == '\n') ++next;
    std::string line = value.substr(at, (end == std::string::npos ? value.size() : end) - at);
    taken += line + "\r\n";
    at = next;
    // The "." line is taken as well; for example, "a\r\n.\r\nb" gives "a\r\n.\r\n" and leaves "b".
    if (line == ".") break;
  }
  // When the variable is それ itself, nothing is written back, since SetText below replaces it
  // anyway.
  if (w != m.Sore.get()) w->SetValue(value.substr(at));
  strcmd::SetText(m, std::move(taken));
}

constexpr CommandDef kCommands[] = {
    {"メール送信", "", 138, SendMail, "Sends a mail built from the メール system variables over SMTP."},
    {"メール受信", "?へ", 139, ReceiveMail,
     "Receives every mail of the POP3 mailbox into the folder へ as numbered .txt summaries and .eml files."},
    {"MBXメッセージ取得", "?から", 459, TakeMbxMessage,
     "Returns the first message of the mailbox text in the variable から and removes it there."},
};

}  // namespace

const CommandFamily kMailFamily{"mail", kCommands, {}};

}  // namespace miro
