/*
 * Turns the program's CP932 texts into HTTP requests made with libcurl. WireUrl and FormBody build
 * the bytes for the wire. Download and Post each set up one easy handle, hand it to the command's
 * Run together with a fresh TransferEngine, and turn the outcome into a TransferResult. Both share
 * CommonOptions, so both allow only http and https, follow redirects and fail on an error status.
 * Download streams the body through a TFileReplacer and commits it only after a successful run.
 * Post collects the reply in memory, up to the whole-file limit.
 */
#include "net/http.h"

#include "core/paths.h"
#include "core/sjis.h"
#include "core/wholefile.h"
#include "net/curl_api.h"

namespace miro::net::http {
namespace {

// Upper-case hex digits indexed by nibble: AppendEscaped writes byte 0xE9 as "%E9" (0xE9 >> 4 = 14
// gives 'E', 0xE9 & 15 = 9 gives '9').
constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

bool IsFormSafe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '*';
}

std::string FormEncode(std::string_view text) {
  std::string out;
  // Three bytes per input byte is the size when every byte is escaped, so the loop never
  // reallocates; for example "a b&" becomes "a+b%26".
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (IsFormSafe(c)) out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else AppendEscaped(out, c);
  }
  return out;
}

// Lines at CR LF, a lone CR or a lone LF; a final break starts no line.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  // Trace of "a\r\nb\n": "a" ends at the CR at 1, and the LF after it moves end to 2, so start is
  // 3; "b" ends at 4 and start becomes 5, the size, so no empty line follows. "a\n\nb" yields "a",
  // "" and "b".
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    f(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

// FAILONERROR turns a status of 400 and above into a transfer error, so such a body never counts
// as a success. Setting both the first and the redirect protocols keeps a redirect on http or
// https too.
void CommonOptions(CURL* easy, const std::string& url) {
  Curl().easy_setopt(easy, CURLOPT_URL, url.c_str());
  Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
  Curl().easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  Curl().easy_setopt(easy, CURLOPT_USERAGENT, "mirosoka");
}

struct FileSink {
  TFileReplacer* file;
  bool failed = false;
};

// libcurl offers size * count bytes per call; returning anything else (0 here) aborts the transfer
// with CURLE_WRITE_ERROR, so a failed write stops the download at once.
size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  size_t bytes = size * count;
  if (!sink->file->Write(std::string_view(data, bytes))) {
    sink->failed = true;
    return 0;
  }
  return bytes;
}

struct MemorySink {
  std::string* out;
};

// Refuses a chunk whole once it would pass kWholeFileLimit, which aborts the transfer the same
// way; with L - 10 bytes held, an 11-byte chunk is dropped entirely and nothing of it is appended.
size_t WriteToMemory(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<MemorySink*>(user);
  size_t bytes = size * count;
  if (sink->out->size() + bytes > kWholeFileLimit) return 0;
  sink->out->append(data, bytes);
  return bytes;
}

// The handle's text for the code is used only when Run left the error empty, so a message set by
// the command is kept.
TransferResult Finish(const EasyHandle& h, TransferResult r) {
  if (r.code != CURLE_OK && r.error.empty()) r.error = h.ErrorText(r.code);
  return r;
}

}  // namespace

// Converts first, then escapes each UTF-8 byte: 0x00 to 0x20 and 0x7F to 0xFF become %XX, and
// everything else, '%' included, stays as it is. A space therefore becomes "%20", not "+".
std::string WireUrl(std::string_view url) {
  std::string utf8 = SjisToUtf8(url);
  std::string out;
  out.reserve(utf8.size());
  for (unsigned char c : utf8) {
    if (c <= 0x20 || c >= 0x7F) AppendEscaped(out, c);
    else out += static_cast<char>(c);
  }
  return out;
}

// Example: "q=a b\nx" gives "q=a+b&x". The '&' goes before every line after the first, so an empty
// line adds an empty field ("a=1\n\nb=2" gives "a=1&&b=2"). Only the first '=' splits, so "k=v=w"
// gives "k=v%3Dw".
std::string FormBody(std::string_view lines) {
  std::string body;
  ForEachLine(lines, [&](std::string_view line) {
    if (!body.empty()) body += '&';
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      body += FormEncode(line);
      return;
    }
    body += FormEncode(line.substr(0, eq));
    body += '=';
    body += FormEncode(line.substr(eq + 1));
  });
  return body;
}

TransferResult Download(TransferCommand& command, const std::string& url, const std::string& target) {
  TFileReplacer file;
  // Opening the target comes first, so a target that cannot be created fails with
  // CURLE_WRITE_ERROR before any request is made.
  if (!file.Open(target)) {
    TransferResult r;
    r.code = CURLE_WRITE_ERROR;
    r.error = "cannot create the file";
    return r;
  }
  EasyHandle h;
  TransferEngine engine;
  std::string wire = WireUrl(url);
  CommonOptions(h.get(), wire);
  FileSink sink{&file};
  Curl().easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
  Curl().easy_setopt(h.get(), CURLOPT_WRITEDATA, &sink);
  TransferResult r = Finish(h, command.Run(engine, h.get()));
  // Commit runs only after a successful transfer, and a failed commit is reported as a write error
  // as well.
  if (r.ok() && !file.Commit()) {
    r.code = CURLE_WRITE_ERROR;
    r.error = "cannot replace the file";
  }
  return r;  // without Commit the replacer removes its file
}

TransferResult Post(TransferCommand& command, const std::string& url, const std::string& body,
                    std::string& response) {
  EasyHandle h;
  TransferEngine engine;
  std::string wire = WireUrl(url);
  CommonOptions(h.get(), wire);
  // libcurl keeps this pointer rather than a copy, so body must outlive Run. The explicit size
  // sends bodies that contain zero bytes whole.
  Curl().easy_setopt(h.get(), CURLOPT_POSTFIELDS, body.data());
  Curl().easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_slist* headers = Curl().slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  Curl().easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers);
  MemorySink sink{&response};
  Curl().easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, WriteToMemory);
  Curl().easy_setopt(h.get(), CURLOPT_WRITEDATA, &sink);
  TransferResult r = Finish(h, command.Run(engine, h.get()));
  // The header list is freed only after Run, because the handle uses it for the whole transfer.
  Curl().slist_free_all(headers);
  return r;
}

}  // namespace miro::net::http
