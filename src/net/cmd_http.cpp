// HTTP: downloading a URL into a file and posting form fields.
#include <stdexcept>

#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "net/families.h"
#include "net/http.h"
#include "net/netcmd.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using net::Quoted;

void Download(TMiroBase& m) {
  // Arguments are read as へ (file) first, then を (URL).
  std::string file = m.GetArgString();
  std::string url = m.GetArgString();
  // When ConfirmFileOperation returns true, the command ends without downloading.
  if (ConfirmFileOperation(m, file, Quoted(file) + SJ("へ書き込みます。"))) return;
  net::TransferCommand command(m);
  command.ShowProgress(Quoted(url) + SJ(" よりHTTPデータ取得中"), true);
  net::TransferResult r = net::http::Download(command, url, OsPathForCreate(file));
  // Success, or a failure while the program is ending, ends the command quietly; any other failure
  // raises.
  if (r.ok() || command.ProgramEnding()) return;
  m.Raise(Quoted(url) + SJ("からのダウンロードに失敗"));
}

void Post(TMiroBase& m) {
  std::string url = m.GetArgString();
  std::string data = m.GetArgString();
  net::TransferCommand command(m);
  command.ShowProgress(Quoted(url) + SJ(" よりHTTPポスト中"), false);
  std::string response;
  net::TransferResult r = net::http::Post(command, url, net::http::FormBody(data), response);
  if (command.ProgramEnding()) return;
  // A stopped post reports 中止しました; any other failure reports the transfer's error text.
  if (!r.ok()) throw std::runtime_error(r.stopped ? SJ("中止しました。") : r.error);
  // それ is set only after a successful post.
  strcmd::SetText(m, std::move(response));
}

constexpr CommandDef kCommands[] = {
    {"HTTPダウンロード", "?を,?へ", 236, Download, "Downloads the URL を into the file へ."},
    {"HTTPポスト", "?を,?へ", 460, Post,
     "Posts the form fields を (name=value lines) to the URL へ; returns the response body."},
};

}  // namespace

const CommandFamily kHttpFamily{"http", kCommands, {}};

}  // namespace miro
