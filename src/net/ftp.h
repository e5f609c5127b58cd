// An FTP session for the FTP commands: the server settings, the connection
// libcurl keeps between commands, the current remote folder and the
// transfer type.
//
// Every operation first changes to the tracked remote folder, so names the
// program gives are taken from there just as the server's own current
// folder would take them, whichever connection libcurl uses. Remote names
// are CP932 in the program and UTF-8 on the wire; listings that arrive as
// UTF-8 are turned back into CP932. A name with a line break is refused:
// it would smuggle a second command to the server.
#pragma once
#include <string>
#include <vector>

#include "net/transfer.h"

namespace miro::net {

struct FtpSettings {
  std::string host, user, password;  // CP932
  bool passive = false;
};

class FtpSession {
 public:
  explicit FtpSession(FtpSettings settings);

  // Logs in and learns the folder the server starts in.
  TransferResult Connect(TransferCommand& command);

  void SetBinary(bool binary) { binary_ = binary; }
  const std::string& Folder() const { return folder_; }

  // The local file (native path) stored under the remote name.
  TransferResult Upload(TransferCommand& command, const std::string& local, const std::string& remote);
  // The remote file saved to the local file (native path); an existing
  // local file is never replaced, and a failure leaves no file behind.
  TransferResult Download(TransferCommand& command, const std::string& remote, const std::string& local);
  // Commands that move no data: each is sent as written after the change to
  // the tracked folder ("DELE a.txt", "RNFR a", "RNTO b", "SITE chmod ...").
  TransferResult Commands(TransferCommand& command, const std::vector<std::string>& lines);
  // Changes the tracked folder ("CWD folder", or "CDUP" for ".."), taking
  // the folder the server then reports.
  TransferResult ChangeFolder(TransferCommand& command, const std::string& folder);
  TransferResult ChangeToParent(TransferCommand& command);
  // "NLST pattern" / "LIST argument" of the tracked folder; the text goes
  // to `listing` (CP932 when it came as UTF-8).
  TransferResult List(TransferCommand& command, const std::string& verb, const std::string& argument,
                      std::string& listing);

 private:
  void Prepare(EasyHandle& h, const std::string& path);
  TransferResult Perform(TransferCommand& command, EasyHandle& h);
  TransferResult MoveTo(TransferCommand& command, const std::string& cwdLine);

  FtpSettings settings_;
  TransferEngine engine_;
  std::string folder_ = "/";  // CP932, as the server reported it
  bool binary_ = true;
};

// The arguments of a PWD reply ("257 "/a ""b"" c" created"): the quoted
// path with doubled quotes made single; "" when there is none.
std::string PathOfPwdReply(const std::string& reply);

}  // namespace miro::net
