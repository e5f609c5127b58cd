// A POP3 mailbox session (port 110 unless the host names another): one
// connection from the count of messages to QUIT, so marks for deletion take
// effect only when the session ends cleanly.
#pragma once
#include <memory>
#include <string>

#include "net/transfer.h"

namespace miro::net {

struct Pop3Settings {
  std::string host, user, password;  // CP932
  bool apop = false;
};

class Pop3Session {
 public:
  explicit Pop3Session(Pop3Settings settings);

  // Connects, logs in and counts the messages.
  TransferResult Count(TransferCommand& command, int& count);
  // Message n (1-based), at most the whole-file limit.
  TransferResult Retrieve(TransferCommand& command, int n, std::string& raw);
  // Marks message n for deletion (carried out at QUIT).
  TransferResult Delete(TransferCommand& command, int n);
  // Ends the session with QUIT.
  void Quit();

 private:
  void Prepare(EasyHandle& h, const std::string& path);
  TransferResult Perform(TransferCommand& command, EasyHandle& h);

  Pop3Settings settings_;
  std::unique_ptr<TransferEngine> engine_;
};

// True for failures before the server accepted the login.
bool IsLoginDenied(const TransferResult& r);

}  // namespace miro::net
