/*
 * Sends one prepared message text through libcurl's SMTP. Send checks the host, then sets the URL,
 * the optional LOGIN credentials, the bracketed sender and the recipient list. It streams the
 * message from memory through ReadMessage, with a fresh handle and engine for each call. The
 * recipient list and the reader live on the stack until Run returns.
 */
#include "net/smtp.h"

#include <algorithm>
#include <cstring>

#include "core/sjis.h"
#include "net/curl_api.h"

namespace miro::net::smtp {
namespace {

struct Reader {
  const std::string* text;
  size_t at = 0;
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
  auto* r = static_cast<Reader*>(user);
  // Copies at most what is left. Once at reaches the end it returns 0, which tells libcurl the
  // upload is complete.
  size_t n = std::min(size * count, r->text->size() - r->at);
  std::memcpy(buffer, r->text->data() + r->at, n);
  r->at += n;
  return n;
}

bool IsPlainHost(const std::string& host) {
  if (host.empty()) return false;
  for (unsigned char c : host)
    if (c <= 0x20 || c >= 0x7F || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\') return false;
  return true;
}

// An address fit for MAIL FROM / RCPT TO: in angle brackets, nothing that
// could end the command line.
std::string Bracketed(const std::string& address) {
  std::string clean;
  for (char c : address)
    if (c != '\r' && c != '\n' && c != '<' && c != '>') clean += c;
  return "<" + clean + ">";
}

class SList {
 public:
  ~SList() {
    if (list_) Curl().slist_free_all(list_);  // only made once libcurl is loaded
  }
  // slist_append returns the new head; on the first Add the null list becomes a one-line list.
  void Add(const std::string& line) { list_ = Curl().slist_append(list_, line.c_str()); }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

}  // namespace

bool IsConnectFailure(const TransferResult& r) {
  // Bad host names and timeouts are counted as connect failures too.
  return r.code == CURLE_COULDNT_CONNECT || r.code == CURLE_COULDNT_RESOLVE_HOST ||
         r.code == CURLE_URL_MALFORMAT || r.code == CURLE_OPERATION_TIMEDOUT;
}

TransferResult Send(TransferCommand& command, const Envelope& envelope, const std::string& message) {
  TransferResult r;
  if (!IsPlainHost(envelope.host)) {
    r.code = CURLE_URL_MALFORMAT;
    r.error = "bad host name";
    return r;
  }
  EasyHandle h;
  TransferEngine engine;
  CURL* e = h.get();
  std::string url = "smtp://" + envelope.host;
  Curl().easy_setopt(e, CURLOPT_URL, url.c_str());
  Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp");
  std::string user = SjisToUtf8(envelope.user), password = SjisToUtf8(envelope.password);
  // Without login, no user name or password is set on the handle.
  if (envelope.login) {
    Curl().easy_setopt(e, CURLOPT_USERNAME, user.c_str());
    Curl().easy_setopt(e, CURLOPT_PASSWORD, password.c_str());
    Curl().easy_setopt(e, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
  }
  std::string from = Bracketed(envelope.from);
  Curl().easy_setopt(e, CURLOPT_MAIL_FROM, from.c_str());
  SList recipients;
  for (const std::string& to : envelope.recipients) recipients.Add(Bracketed(to));
  Curl().easy_setopt(e, CURLOPT_MAIL_RCPT, recipients.get());
  Reader reader{&message};
  Curl().easy_setopt(e, CURLOPT_UPLOAD, 1L);
  Curl().easy_setopt(e, CURLOPT_READFUNCTION, ReadMessage);
  Curl().easy_setopt(e, CURLOPT_READDATA, &reader);
  // The exact size tells libcurl the upload length in advance.
  Curl().easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  r = command.Run(engine, e);
  if (r.code != CURLE_OK && r.error.empty()) r.error = h.ErrorText(r.code);
  return r;
}

}  // namespace miro::net::smtp
