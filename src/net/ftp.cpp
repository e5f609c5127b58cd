/*
 * Runs each FTP operation as one libcurl transfer on the session's engine. Prepare sets the URL,
 * login and mode; a quote list first sends CWD to the tracked folder, then the operation's own
 * commands; and Perform runs it and fills in an error text. Callbacks move data between libcurl
 * and a file, a descriptor or memory. Downloads go to a temporary file beside the target, linked
 * into place only on success.
 */
#include "net/ftp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/sjis.h"
#include "core/wholefile.h"
#include "net/curl_api.h"

namespace miro::net {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Every byte but the unreserved ones percent-encoded, "/" included: the
// URL's path then decodes to exactly the name.
std::string EncodeAll(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      // Two upper-case hex digits of the byte: a space gives "%20", a slash "%2F".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A host name that cannot change the meaning of the URL around it.
bool IsPlainHost(std::string_view host) {
  if (host.empty()) return false;
  // Control bytes, space, non-ASCII and the URL delimiters are refused; a colon passes, so
  // "host:21" gives a port.
  for (unsigned char c : host)
    if (c <= 0x20 || c >= 0x7F || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\') return false;
  return true;
}

// Listings and replies come as UTF-8 from most servers, as the server's
// own bytes from others.
std::string FromWire(const std::string& text) {
  return LooksLikeUtf8(text) ? Utf8ToSjis(text) : text;
}

TransferResult Failure(CURLcode code, std::string error) {
  TransferResult r;
  r.code = code;
  r.error = std::move(error);
  return r;
}

size_t KeepReplies(char* data, size_t size, size_t count, void* user) {
  auto* replies = static_cast<std::string*>(user);
  size_t bytes = size * count;
  // Only about the first 64 KiB are kept (one chunk may run past the mark), but every byte is
  // reported taken so the transfer goes on.
  if (replies->size() < 65536) replies->append(data, bytes);
  return bytes;
}

size_t WriteToMemory(char* data, size_t size, size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  size_t bytes = size * count;
  // Returning fewer bytes than given makes libcurl end the transfer with a write error; here that
  // happens when the text would pass kWholeFileLimit.
  if (out->size() + bytes > kWholeFileLimit) return 0;
  out->append(data, bytes);
  return bytes;
}

size_t WriteToFd(char* data, size_t size, size_t count, void* user) {
  int fd = *static_cast<int*>(user);
  size_t bytes = size * count, done = 0;
  // Retries on EINTR and keeps writing after short writes; a failed or zero write returns 0 and
  // stops the transfer.
  while (done < bytes) {
    ssize_t n = ::write(fd, data + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    done += static_cast<size_t>(n);
  }
  return bytes;
}

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* user) {
  auto* file = static_cast<std::FILE*>(user);
  size_t n = std::fread(buffer, 1, size * count, file);
  // fread gives 0 both at end of file and on error; only the error aborts the upload.
  if (n == 0 && std::ferror(file)) return CURL_READFUNC_ABORT;
  return n;
}

// The text of a local file for an upload in ASCII mode. libcurl turns every
// LF into CR LF on the wire; a file that already ends its lines in CR LF
// (as Windows programs write them) loses its CR before an LF here, so that
// the server gets each line end once.
struct AsciiReader {
  std::FILE* file;
  bool pendingCR = false;
  std::string raw;
};

size_t ReadAscii(char* buffer, size_t size, size_t count, void* user) {
  auto* r = static_cast<AsciiReader*>(user);
  size_t room = size * count;
  // Returning 0 ends the upload, so a buffer of under two bytes is treated as the end.
  if (room < 2) return 0;
  // One byte under the room: a CR held back from the last call can add a byte before the first one
  // read, so n bytes give at most n + 1 out.
  r->raw.resize(room - 1);
  size_t out = 0;
  // A read that gives only a held-back CR must not look like the end.
  while (out == 0) {
    size_t n = std::fread(r->raw.data(), 1, r->raw.size(), r->file);
    if (n == 0) {
      if (std::ferror(r->file)) return CURL_READFUNC_ABORT;
      if (r->pendingCR) buffer[out++] = '\r';
      r->pendingCR = false;
      break;
    }
    // Each CR waits until the next byte shows what follows: "a\r\nb" comes out as "a\nb", "a\rb"
    // keeps its CR, and a final CR is written at end of file.
    for (size_t i = 0; i < n; ++i) {
      char c = r->raw[i];
      if (r->pendingCR && c != '\n') buffer[out++] = '\r';
      r->pendingCR = c == '\r';
      if (!r->pendingCR) buffer[out++] = c;
    }
  }
  return out;
}

class SList {
 public:
  ~SList() {
    if (list_) Curl().slist_free_all(list_);  // only made once libcurl is loaded
  }
  void Add(const std::string& line) { list_ = Curl().slist_append(list_, line.c_str()); }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// A new file beside the target (same folder, so linking it into place is
// one step of the file system); removed unless kept.
class TempBeside {
 public:
  explicit TempBeside(const std::string& target) {
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // A hidden name in the target's folder, or in the current folder when the target has no slash;
    // mkstemp fills in the Xs and gives -1 on failure.
    path_ = folder + ".mirosoka-ftp-XXXXXX";
    fd_ = ::mkstemp(path_.data());
  }
  ~TempBeside() {
    if (fd_ >= 0) ::close(fd_);
    // The temporary name is always removed; after a successful LinkAs the target is a second link
    // to the same file, so the data stays under the target name.
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  int& fd() { return fd_; }
  // Gives the file the target's name unless that name exists.
  bool LinkAs(const std::string& target) {
    // The data reaches the disk before the name appears; fd_ becomes -1 either way so the
    // destructor does not close it again.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
      fd_ = -1;
      return false;
    }
    fd_ = -1;
    ::fchmodat(AT_FDCWD, path_.c_str(), 0644, 0);
    // link fails when the target exists, so an existing file is never replaced, even one that
    // appeared after Download checked.
    return ::link(path_.c_str(), target.c_str()) == 0;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

std::string PathOfPwdReply(const std::string& reply) {
  // Example: `257 "/a ""b"" c" created` gives `/a "b" c`; a reply with no opening or no closing
  // quote gives "".
  size_t open = reply.find('"');
  if (open == std::string::npos) return {};
  std::string path;
  for (size_t i = open + 1; i < reply.size(); ++i) {
    if (reply[i] != '"') {
      path += reply[i];
    } else if (i + 1 < reply.size() && reply[i + 1] == '"') {
      path += '"';
      ++i;
    } else {
      return path;
    }
  }
  return {};
}

FtpSession::FtpSession(FtpSettings settings) : settings_(std::move(settings)) {}

void FtpSession::Prepare(EasyHandle& h, const std::string& path) {
  CURL* e = h.get();
  // The whole path is percent-encoded, slashes included, after the host's slash; an empty path
  // leaves the URL ending in "/".
  std::string url = "ftp://" + settings_.host + "/" + EncodeAll(SjisToUtf8(path));
  Curl().easy_setopt(e, CURLOPT_URL, url.c_str());
  Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
  std::string user = SjisToUtf8(settings_.user), password = SjisToUtf8(settings_.password);
  Curl().easy_setopt(e, CURLOPT_USERNAME, user.c_str());
  Curl().easy_setopt(e, CURLOPT_PASSWORD, password.c_str());
  // NOCWD: libcurl sends the name as one path without CWDs of its own, so names resolve against
  // the folder the quote list changed to.
  Curl().easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  // Passive uses PASV with EPSV off; active lets libcurl pick the address ("-") and sends PORT
  // rather than EPRT.
  if (settings_.passive) {
    Curl().easy_setopt(e, CURLOPT_FTP_USE_EPSV, 0L);
  } else {
    Curl().easy_setopt(e, CURLOPT_FTPPORT, "-");
    Curl().easy_setopt(e, CURLOPT_FTP_USE_EPRT, 0L);
  }
  Curl().easy_setopt(e, CURLOPT_TRANSFERTEXT, binary_ ? 0L : 1L);
}

TransferResult FtpSession::Perform(TransferCommand& command, EasyHandle& h) {
  TransferResult r = command.Run(engine_, h.get());
  // The command's own error text wins; otherwise the handle's text for the code is used.
  if (r.code != CURLE_OK && r.error.empty()) r.error = h.ErrorText(r.code);
  return r;
}

TransferResult FtpSession::Connect(TransferCommand& command) {
  if (!IsPlainHost(settings_.host)) return Failure(CURLE_URL_MALFORMAT, "bad host name");
  EasyHandle h;
  Prepare(h, "");
  Curl().easy_setopt(h.get(), CURLOPT_NOBODY, 1L);
  TransferResult r = Perform(command, h);
  if (!r.ok()) return r;
  char* entry = nullptr;
  // The entry path becomes the tracked folder only when libcurl reports a non-empty one; otherwise
  // the folder keeps its value.
  if (Curl().easy_getinfo(h.get(), CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && *entry)
    folder_ = FromWire(entry);
  return r;
}

TransferResult FtpSession::Commands(TransferCommand& command, const std::vector<std::string>& lines) {
  std::string replies;
  SList quote;
  // The folder and all lines are checked before anything is sent; one bad line refuses the whole
  // batch.
  if (HasLineBreak(folder_)) return Failure(CURLE_URL_MALFORMAT, "bad folder name");
  quote.Add("CWD " + SjisToUtf8(folder_));
  for (const std::string& line : lines) {
    if (HasLineBreak(line)) return Failure(CURLE_URL_MALFORMAT, "a name with a line break");
    quote.Add(SjisToUtf8(line));
  }
  EasyHandle h;
  Prepare(h, "");
  Curl().easy_setopt(h.get(), CURLOPT_NOBODY, 1L);
  Curl().easy_setopt(h.get(), CURLOPT_QUOTE, quote.get());
  return Perform(command, h);
}

TransferResult FtpSession::MoveTo(TransferCommand& command, const std::string& cwdLine) {
  std::string replies;
  SList quote;
  if (HasLineBreak(cwdLine)) return Failure(CURLE_URL_MALFORMAT, "a name with a line break");
  quote.Add("CWD " + SjisToUtf8(folder_));
  quote.Add(SjisToUtf8(cwdLine));
  quote.Add("PWD");
  EasyHandle h;
  Prepare(h, "");
  Curl().easy_setopt(h.get(), CURLOPT_NOBODY, 1L);
  Curl().easy_setopt(h.get(), CURLOPT_QUOTE, quote.get());
  Curl().easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, KeepReplies);
  Curl().easy_setopt(h.get(), CURLOPT_HEADERDATA, &replies);
  TransferResult r = Perform(command, h);
  if (!r.ok()) return r;
  // The last "257" reply is the PWD's.
  size_t at = replies.rfind("257 ");
  while (at != std::string::npos && at > 0 && replies[at - 1] != '\n') at = replies.rfind("257 ", at - 1);
  if (at != std::string::npos) {
    size_t end = replies.find('\n', at);
    std::string path = PathOfPwdReply(replies.substr(at, end == std::string::npos ? end : end - at));
    if (!path.empty()) folder_ = FromWire(path);
  }
  return r;
}

TransferResult FtpSession::ChangeFolder(TransferCommand& command, const std::string& folder) {
  return MoveTo(command, "CWD " + folder);
}

TransferResult FtpSession::ChangeToParent(TransferCommand& command) { return MoveTo(command, "CDUP"); }

TransferResult FtpSession::Upload(TransferCommand& command, const std::string& local,
                                  const std::string& remote) {
  if (HasLineBreak(folder_)) return Failure(CURLE_URL_MALFORMAT, "bad folder name");
  std::FILE* file = std::fopen(local.c_str(), "rb");
  if (!file) return Failure(CURLE_READ_ERROR, "cannot open the local file");
  struct stat st {};
  ::fstat(fileno(file), &st);
  SList quote;
  quote.Add("CWD " + SjisToUtf8(folder_));
  EasyHandle h;
  Prepare(h, remote);
  Curl().easy_setopt(h.get(), CURLOPT_QUOTE, quote.get());
  Curl().easy_setopt(h.get(), CURLOPT_UPLOAD, 1L);
  AsciiReader ascii{file};
  if (binary_) {
    Curl().easy_setopt(h.get(), CURLOPT_READFUNCTION, ReadFromFile);
    Curl().easy_setopt(h.get(), CURLOPT_READDATA, file);
    // Only binary uploads give a size: ASCII mode changes the length as it drops CRs.
    Curl().easy_setopt(h.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
  } else {
    Curl().easy_setopt(h.get(), CURLOPT_READFUNCTION, ReadAscii);
    Curl().easy_setopt(h.get(), CURLOPT_READDATA, &ascii);
  }
  TransferResult r = Perform(command, h);
  std::fclose(file);
  return r;
}

TransferResult FtpSession::Download(TransferCommand& command, const std::string& remote,
                                    const std::string& local) {
  if (HasLineBreak(folder_)) return Failure(CURLE_URL_MALFORMAT, "bad folder name");
  struct stat st {};
  // lstat also counts a symbolic link, dangling or not, as an existing file.
  if (::lstat(local.c_str(), &st) == 0) return Failure(CURLE_WRITE_ERROR, "the local file exists");
  TempBeside temp(local);
  if (temp.fd() < 0) return Failure(CURLE_WRITE_ERROR, "cannot create the local file");
  SList quote;
  quote.Add("CWD " + SjisToUtf8(folder_));
  EasyHandle h;
  Prepare(h, remote);
  Curl().easy_setopt(h.get(), CURLOPT_QUOTE, quote.get());
  Curl().easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, WriteToFd);
  Curl().easy_setopt(h.get(), CURLOPT_WRITEDATA, &temp.fd());
  TransferResult r = Perform(command, h);
  // The temporary file is linked in only on success; on any failure the TempBeside destructor
  // removes it.
  if (r.ok() && !temp.LinkAs(local)) return Failure(CURLE_WRITE_ERROR, "cannot create the local file");
  return r;
}

TransferResult FtpSession::List(TransferCommand& command, const std::string& verb,
                                const std::string& argument, std::string& listing) {
  std::string request = argument.empty() ? verb : verb + " " + argument;
  if (HasLineBreak(folder_) || HasLineBreak(request))
    return Failure(CURLE_URL_MALFORMAT, "a name with a line break");
  SList quote;
  quote.Add("CWD " + SjisToUtf8(folder_));
  std::string wireRequest = SjisToUtf8(request), raw;
  EasyHandle h;
  Prepare(h, "");
  Curl().easy_setopt(h.get(), CURLOPT_QUOTE, quote.get());
  // The custom request replaces libcurl's own listing command with the verb and argument as the
  // program wrote them.
  Curl().easy_setopt(h.get(), CURLOPT_CUSTOMREQUEST, wireRequest.c_str());
  Curl().easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, WriteToMemory);
  Curl().easy_setopt(h.get(), CURLOPT_WRITEDATA, &raw);
  TransferResult r = Perform(command, h);
  // The listing is set even on failure, from whatever arrived.
  listing = FromWire(raw);
  return r;
}

}  // namespace miro::net
