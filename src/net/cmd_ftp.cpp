// FTP: one session from "FTP接続" to "FTP切断"; transfers, remote files
// and folders, listings.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "net/families.h"
#include "net/ftp.h"
#include "net/netcmd.h"
#include "text/strcmd.h"
#include "text/strlib.h"
#include "text/tablelib.h"
#include "text/wildcard.h"

namespace miro {
namespace {

using net::Quoted;
using net::TransferCommand;
using net::TransferResult;

// Each TMiroBase gets one session slot in a function-local map keyed by its address. The slot is
// created empty on first use, and reset only empties it.
std::unique_ptr<net::FtpSession>& SessionSlot(TMiroBase& m) {
  static std::map<const TMiroBase*, std::unique_ptr<net::FtpSession>> sessions;
  return sessions[&m];
}

// Every command that needs a live connection comes through here, so without a session it raises
// the not-connected message.
net::FtpSession& Connected(TMiroBase& m) {
  auto& slot = SessionSlot(m);
  if (!slot) m.Raise(SJ("FTPで接続が確立されていません。"));
  return *slot;
}

// A failed step raises its message; a step given up because the program
// is ending raises nothing, and the command ends quietly.
bool Failed(TMiroBase& m, const TransferCommand& command, const TransferResult& r) {
  // Callers raise only when this is true: the step failed and the program is not ending.
  return !r.ok() && !command.ProgramEnding();
}

std::string Trimmed(std::string text) { return strlib::Trim(text); }

// The command's transfer, with the progress form under the label; "中止"
// aborts it, as the session offers from its connection on.
struct FtpStep : TransferCommand {
  FtpStep(TMiroBase& m, const std::string& label) : TransferCommand(m) { ShowProgress(label, true); }
};

void Connect(TMiroBase& m) {
  // Any earlier session is dropped first, so a failed connect leaves no session rather than the
  // old one.
  SessionSlot(m).reset();
  net::FtpSettings s;
  s.host = Trimmed(net::Setting(m, SJ("FTPホスト")));
  s.user = Trimmed(net::Setting(m, SJ("FTPユーザーID")));
  s.password = Trimmed(net::Setting(m, SJ("FTPパスワード")));
  // Passive mode is used only when the setting equals PASV, ignoring ASCII case.
  s.passive = SameTextAscii(net::Setting(m, SJ("FTP接続方式")), "PASV");
  auto session = std::make_unique<net::FtpSession>(s);
  TransferCommand command(m);
  TransferResult r = session->Connect(command);
  // While the program is ending, the command returns without storing the session or raising.
  if (command.ProgramEnding()) return;
  if (!r.ok()) m.Raise(SJ("FTPのエラー。接続に失敗。") + r.error);
  // The session is stored only after its connect has succeeded.
  SessionSlot(m) = std::move(session);
}

void Disconnect(TMiroBase& m) { SessionSlot(m).reset(); }

void Upload(TMiroBase& m) {
  // Arguments are read in reverse of "?を,?へ": the remote path へ first, then the local file を.
  std::string remote = m.GetArgString();
  std::string local = m.GetArgString();
  net::FtpSession& ftp = Connected(m);
  std::string native = OsPath(ResolveFileName(m, local));
  // A folder is refused whether it is found by its program name or by its native path.
  if (DirectoryExists(local) || std::filesystem::is_directory(native))
    m.Raise(SJ("フォルダをアップすることは出来ません。"));
  FtpStep command(m, remote + SJ("をアップロード中"));
  TransferResult r = ftp.Upload(command, native, remote);
  if (Failed(m, command, r)) m.Raise(Quoted(remote) + SJ("へのFTPアップロードに失敗"));
}

void Download(TMiroBase& m) {
  std::string local = m.GetArgString();
  // Here the local path へ comes first and the remote file を second, again reversing the parameter
  // list.
  std::string remote = m.GetArgString();
  net::FtpSession& ftp = Connected(m);
  // When ConfirmFileOperation returns true, the command ends without transferring anything.
  if (ConfirmFileOperation(m, local, Quoted(local) + SJ("へ書き込みます。"))) return;
  FtpStep command(m, local + SJ("をダウンロード中"));
  TransferResult r = ftp.Download(command, remote, OsPathForCreate(local));
  if (Failed(m, command, r)) m.Raise(Quoted(local) + SJ("へのFTPダウンロードに失敗"));
}

// Runs commands that move no data; raises `failure` when they fail.
void RunCommands(TMiroBase& m, std::vector<std::string> lines, const std::string& label,
                 const std::string& failure) {
  net::FtpSession& ftp = Connected(m);
  FtpStep command(m, label);
  // All lines are sent in one step, so Rename's RNFR and RNTO go out in that order within one
  // progress form.
  TransferResult r = ftp.Commands(command, lines);
  if (Failed(m, command, r)) m.Raise(failure);
}

void Rename(TMiroBase& m) {
  std::string to = m.GetArgString();
  std::string from = m.GetArgString();
  // Arguments are read as へ (new name) first, then から (old name).
  RunCommands(m, {"RNFR " + from, "RNTO " + to}, from + SJ("をファイル名変更中"),
              Quoted(to) + SJ("へのFTPファイル名変更に失敗"));
}

void TransferMode(TMiroBase& m) {
  std::string mode = m.GetArgString();
  Connected(m).SetBinary(mode.find(SJ("バイナリ")) != std::string::npos);
}

void WorkFolder(TMiroBase& m) {
  std::string folder = m.GetArgString();
  net::FtpSession& ftp = Connected(m);
  FtpStep command(m, folder + SJ(" へFTPフォルダ変更"));
  if (Failed(m, command, ftp.ChangeFolder(command, folder)))
    m.Raise(Quoted(folder) + SJ("へのFTPフォルダ変更に失敗"));
}

void ParentFolder(TMiroBase& m) {
  net::FtpSession& ftp = Connected(m);
  FtpStep command(m, SJ("FTP親ディレクトリに移動"));
  if (Failed(m, command, ftp.ChangeToParent(command))) m.Raise(SJ("FTP親ディレクトリに移動に失敗"));
}

void MakeFolder(TMiroBase& m) {
  std::string folder = m.GetArgString();
  net::FtpSession& ftp = Connected(m);
  FtpStep command(m, folder + SJ(" へFTPフォルダ作成"));
  TransferResult r = ftp.Commands(command, {"MKD " + folder});
  // Unlike RunCommands, the server's error text is added to the message.
  if (Failed(m, command, r)) m.Raise(Quoted(folder) + SJ("へのFTPフォルダ作成に失敗。") + r.error);
}

void DeleteFile(TMiroBase& m) {
  std::string file = m.GetArgString();
  RunCommands(m, {"DELE " + file}, file + SJ(" のFTPファイル削除"), Quoted(file) + SJ("のFTPファイル削除に失敗"));
}

void RemoveFolder(TMiroBase& m) {
  std::string folder = m.GetArgString();
  RunCommands(m, {"RMD " + folder}, folder + SJ(" へFTPフォルダ削除"),
              Quoted(folder) + SJ("へのFTPフォルダ削除に失敗"));
}

void ChangeMode(TMiroBase& m) {
  int64_t mode = strcmd::Truncated(m.GetArgNumber());
  std::string file = m.GetArgString();
  // The truncated number is written in decimal, so 644 is sent as "SITE chmod 644 file".
  RunCommands(m, {"SITE chmod " + std::to_string(mode) + " " + file}, file + SJ(" のFTPファイル属性変更"),
              Quoted(file) + SJ(" のFTPファイル属性変更に失敗"));
}

// Lines with CR LF after each; blanks and line breaks trimmed at both ends.
std::string TrimmedLines(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    // Lines are split on LF and any trailing CR is dropped. For example, "a\nb\r\n" becomes
    // "a\r\nb\r\n", which trims to "a\r\nb".
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\r\n";
    start = end + 1;
  }
  return strlib::Trim(out);
}

// The listing of a command whose failures leave それ empty.
std::string Listing(TMiroBase& m, const std::string& verb, const std::string& argument,
                    const std::string& label) {
  // それ is cleared before Connected, so even the not-connected raise leaves それ empty.
  strcmd::SetText(m, "");
  net::FtpSession& ftp = Connected(m);
  FtpStep command(m, label);
  std::string listing;
  TransferResult r = ftp.List(command, verb, argument, listing);
  // A failed listing gives empty text without raising, and r.error is dropped.
  return r.ok() ? listing : std::string();
}

void ListFiles(TMiroBase& m) {
  std::string pattern = m.GetArgString();
  strcmd::SetText(m, TrimmedLines(Listing(m, "NLST", pattern, Quoted(pattern) + SJ(" のファイル一覧を取得中"))));
}

// The folders of a detailed listing: lines starting with "d"; the name is
// the last space-separated word.
void ListFolders(TMiroBase& m) {
  std::string pattern = m.GetArgString();
  // LIST is sent with no argument, so the whole working folder is listed and the pattern filters
  // names here.
  std::string listing = Listing(m, "LIST", "", Quoted(pattern) + SJ(" のディレクトリ一覧を取得中"));
  std::optional<wildcard::Pattern> match;
  if (!pattern.empty()) match.emplace(pattern);
  std::string out;
  for (const std::string& raw : tables::SplitLines(listing)) {
    std::string line = Trimmed(raw);
    // Only lines starting with 'd' count as folders.
    if (line.empty() || line[0] != 'd') continue;
    size_t space = line.find(' ');
    std::string first = line.substr(0, space);
    std::transform(first.begin(), first.end(), first.begin(), [](unsigned char c) { return std::tolower(c); });
    if (first == "total") continue;
    size_t last = line.rfind(' ');
    // The name is the last word; for example, "drwxr-xr-x 2 u g 4096 docs" gives docs.
    std::string name = last == std::string::npos ? line : line.substr(last + 1);
    // An empty pattern keeps every folder.
    if (!match || match->Matches(name)) out += name + "\r\n";
  }
  strcmd::SetText(m, strlib::Trim(out));
}

void FileInformation(TMiroBase& m) {
  std::string name = m.GetArgString();
  strcmd::SetText(m, Listing(m, "LIST", name, Quoted(name) + SJ(" の情報を取得中")));
}

// Limits how deep UploadTree goes into nested folders.
constexpr int kMaxUploadDepth = 256;

// Uploads the files and subfolders of a local folder (native path) into
// the session's folder. Failures of single files and folders are skipped;
// folders reached through symbolic links are not entered.
void UploadTree(net::FtpSession& ftp, TransferCommand& command, const std::string& native, int depth) {
  std::vector<std::filesystem::directory_entry> entries;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives no entries instead of throwing.
  for (const auto& e : std::filesystem::directory_iterator(native, ec)) entries.push_back(e);
  // Entries are sorted by path, so the upload order does not depend on directory order.
  std::sort(entries.begin(), entries.end());
  for (const auto& e : entries) {
    // Checked before each entry, so a stop ends the walk between files.
    if (command.StopWanted()) return;
    std::string name = FromNativePath(e.path().filename().string());
    if (e.is_regular_file(ec)) {
      command.Progress(Quoted(name) + SJ("をアップ中."));
      // A failed single file is ignored and the walk goes on.
      ftp.Upload(command, e.path().string(), name);
    } else if (e.is_directory(ec) && !e.is_symlink(ec) && depth < kMaxUploadDepth) {
      // The MKD result is ignored because the folder may already exist; whether ChangeFolder
      // succeeds decides if the folder is entered.
      ftp.Commands(command, {"MKD " + name});
      if (!ftp.ChangeFolder(command, name).ok()) continue;
      UploadTree(ftp, command, e.path().string(), depth + 1);
      // Returns to the parent so the session's folder matches this call's level for the next
      // entry.
      ftp.ChangeToParent(command);
    }
  }
}

void UploadFolder(TMiroBase& m) {
  std::string remote = m.GetArgString();
  std::string local = m.GetArgString();
  net::FtpSession& ftp = Connected(m);
  FtpStep command(m, "");
  if (!remote.empty()) {
    // As in UploadTree, MKD may fail on an existing folder; only a failed change into the folder
    // raises.
    ftp.Commands(command, {"MKD " + remote});
    if (Failed(m, command, ftp.ChangeFolder(command, remote)))
      m.Raise(Quoted(remote) + SJ("へのFTPフォルダ変更に失敗"));
  }
  UploadTree(ftp, command, OsPath(local), 0);
  // A stop asked for while the program keeps running raises the aborted message; one caused by the
  // program ending stays quiet.
  if (command.StopWanted() && !command.ProgramEnding())
    m.Raise(Quoted(local) + SJ("のFTPフォルダアップロードを中止しました。"));
}

constexpr CommandDef kCommands[] = {
    {"FTP接続", "", 232, Connect,
     "Connects and logs in to the server in FTPホスト with FTPユーザーID and FTPパスワード."},
    {"FTP切断", "", 235, Disconnect, "Ends the FTP connection."},
    {"FTPアップロード", "?を,?へ", 233, Upload, "Uploads the local file を to the remote path へ."},
    {"FTPダウンロード", "?を,?へ", 234, Download, "Downloads the remote file を to the local path へ."},
    {"FTPファイル名変更", "?から,?へ", 448, Rename, "Renames the remote file から to へ."},
    {"FTP転送モード", "?の", 320, TransferMode,
     "Sets the transfer type: binary when の contains バイナリ, else ASCII."},
    {"FTP作業フォルダ", "?へ", 321, WorkFolder, "Changes the remote working folder to へ."},
    {"FTP親フォルダ移動", "", 427, ParentFolder, "Moves to the parent of the remote working folder."},
    {"FTPフォルダ作成", "?の", 326, MakeFolder, "Creates the remote folder の."},
    {"FTPファイル削除", "?の", 322, DeleteFile, "Deletes the remote file の."},
    {"FTPフォルダ削除", "?の", 323, RemoveFolder, "Removes the remote folder の."},
    {"FTPファイル属性変更", "?を,?に", 426, ChangeMode,
     "Sets the permissions of the remote file を to the mode に (such as 644)."},
    {"FTPファイル列挙", "?の", 324, ListFiles,
     "Returns the names of the remote files matching the pattern の, one per line."},
    {"FTPフォルダ列挙", "?の", 325, ListFolders,
     "Returns the names of the remote folders matching the pattern の, one per line."},
    {"FTPファイル情報", "?の", 433, FileInformation, "Returns the detailed remote listing of の."},
    {"FTPフォルダアップロード", "?を,?へ", 499, UploadFolder,
     "Uploads the local folder を with everything in it into the remote folder へ."},
};

}  // namespace

const CommandFamily kFtpFamily{"ftp", kCommands, {}};

}  // namespace miro
