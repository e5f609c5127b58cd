// Sending one mail through SMTP (port 25 unless the host names another),
// with LOGIN authentication when asked for.
#pragma once
#include <string>
#include <vector>

#include "net/transfer.h"

namespace miro::net::smtp {

struct Envelope {
  std::string host, user, password;  // CP932
  bool login = false;
  std::string from;
  std::vector<std::string> recipients;  // To, Cc and Bcc: addresses only
};

// True for a failure before the server answered (no connection at all).
bool IsConnectFailure(const TransferResult& r);

TransferResult Send(TransferCommand& command, const Envelope& envelope, const std::string& message);

}  // namespace miro::net::smtp
