/*
 * Runs POP3 operations through libcurl. Each operation gets its own easy handle, while one
 * TransferEngine is shared from Count until Quit resets it. Every call builds a pop3 URL from the
 * host plus an empty or message-number path, converts the CP932 credentials to UTF-8, and runs
 * through the command's Run. A missing error text is filled from the handle.
 */
#include "net/pop3.h"

#include "core/sjis.h"
#include "core/wholefile.h"
#include "net/curl_api.h"

namespace miro::net {
namespace {

size_t WriteToMemory(char* data, size_t size, size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  size_t bytes = size * count;
  // Returning fewer bytes than given makes libcurl abort the transfer, so a message past the
  // whole-file limit fails instead of growing without bound.
  if (out->size() + bytes > kWholeFileLimit) return 0;
  out->append(data, bytes);
  return bytes;
}

bool IsPlainHost(const std::string& host) {
  if (host.empty()) return false;
  // Rejects control bytes, spaces, non-ASCII bytes and the characters that would start a path,
  // user info, query or fragment. A port such as "host:110" still passes.
  for (unsigned char c : host)
    if (c <= 0x20 || c >= 0x7F || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\') return false;
  return true;
}

TransferResult Failure(CURLcode code, std::string error) {
  TransferResult r;
  r.code = code;
  r.error = std::move(error);
  return r;
}

}  // namespace

bool IsLoginDenied(const TransferResult& r) { return r.code == CURLE_LOGIN_DENIED; }

Pop3Session::Pop3Session(Pop3Settings settings)
    : settings_(std::move(settings)), engine_(std::make_unique<TransferEngine>()) {}

void Pop3Session::Prepare(EasyHandle& h, const std::string& path) {
  CURL* e = h.get();
  // An empty path lists the mailbox; a number path retrieves that message.
  std::string url = "pop3://" + settings_.host + "/" + path;
  Curl().easy_setopt(e, CURLOPT_URL, url.c_str());
  Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "pop3");
  std::string user = SjisToUtf8(settings_.user), password = SjisToUtf8(settings_.password);
  Curl().easy_setopt(e, CURLOPT_USERNAME, user.c_str());
  Curl().easy_setopt(e, CURLOPT_PASSWORD, password.c_str());
  if (settings_.apop) Curl().easy_setopt(e, CURLOPT_LOGIN_OPTIONS, "AUTH=+APOP");
}

TransferResult Pop3Session::Perform(TransferCommand& command, EasyHandle& h) {
  TransferResult r = command.Run(*engine_, h.get());
  // Fills a missing error text from the handle's own text for the code.
  if (r.code != CURLE_OK && r.error.empty()) r.error = h.ErrorText(r.code);
  return r;
}

TransferResult Pop3Session::Count(TransferCommand& command, int& count) {
  count = 0;
  if (!IsPlainHost(settings_.host)) return Failure(CURLE_URL_MALFORMAT, "bad host name");
  EasyHandle h;
  Prepare(h, "");
  std::string listing;
  Curl().easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, WriteToMemory);
  Curl().easy_setopt(h.get(), CURLOPT_WRITEDATA, &listing);
  TransferResult r = Perform(command, h);
  if (!r.ok()) return r;
  for (size_t at = 0; at < listing.size();) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    // Each non-empty line that starts with a digit is one message of the listing. For example, "1
    // 320\r\n2 1045\r\n" counts 2.
    if (end > at && listing[at] >= '0' && listing[at] <= '9') ++count;
    at = end + 1;
  }
  return r;
}

TransferResult Pop3Session::Retrieve(TransferCommand& command, int n, std::string& raw) {
  EasyHandle h;
  Prepare(h, std::to_string(n));
  Curl().easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, WriteToMemory);
  Curl().easy_setopt(h.get(), CURLOPT_WRITEDATA, &raw);
  return Perform(command, h);
}

TransferResult Pop3Session::Delete(TransferCommand& command, int n) {
  EasyHandle h;
  Prepare(h, std::to_string(n));
  Curl().easy_setopt(h.get(), CURLOPT_CUSTOMREQUEST, "DELE");
  // DELE with NOBODY sends only the command and expects no message body back.
  Curl().easy_setopt(h.get(), CURLOPT_NOBODY, 1L);
  return Perform(command, h);
}

void Pop3Session::Quit() { engine_.reset(); }

}  // namespace miro::net
