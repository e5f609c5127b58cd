/*
 * Builds outgoing mail as internet mail text with CR LF line ends. Every header text passes
 * through HeaderText. The body is converted by SjisToJis and labelled iso-2022-jp. When there are
 * attachments, the message becomes multipart/mixed with a base64 part for each attachment. The
 * helpers split address lists, take the bare address out of a display form and format the Date
 * header. BuildMessage takes a unique string from the caller and uses it for both the Message-Id
 * and the multipart boundary.
 */
#include "net/mailmsg.h"

#include "core/sjis.h"
#include "text/jconv.h"
#include "text/strlib.h"

namespace miro::net::mail {
namespace {

// Indexed by tm_wday (0 is Sunday) and tm_mon (0 is January), so the Date header uses English
// names whatever the locale.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Every line end made CR LF (a lone CR or LF too); the text ends in one.
std::string CrLfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  // Example: "a\rb\r\n" becomes "a\r\nb\r\n", and an empty text becomes "\r\n".
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += c;
    }
  }
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

std::string Base64Lines(std::string_view bytes) {
  std::string encoded = jconv::Base64Encode(bytes), out;
  // Cut into lines of 76 characters, each followed by CR LF; the last line may be shorter.
  for (size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
  return out;
}

// Takes what follows the last '@' of the bare address. Any byte other than a letter, digit, '.' or
// '-', or an empty result, gives the fixed fallback domain instead.
std::string Domain(const std::string& address) {
  std::string plain = EnvelopeAddress(address);
  size_t at = plain.rfind('@');
  std::string domain = at == std::string::npos ? std::string() : plain.substr(at + 1);
  for (char c : domain)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return "mirosoka.localhost";
  return domain.empty() ? "mirosoka.localhost" : domain;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ", ";
    out += HeaderText(item);
  }
  return out;
}

const char kTextType[] = "Content-Type: text/plain; charset=\"iso-2022-jp\"\r\n"
                         "Content-Transfer-Encoding: 7bit\r\n";

}  // namespace

std::vector<std::string> AddressLines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The <= lets the piece after the last line break be visited; blank lines are dropped, so
  // "a\r\n\r\n b " gives {"a", "b"}.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = strlib::Trim(text.substr(start, end - start));
    if (!line.empty()) out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

std::string EnvelopeAddress(std::string_view address) {
  // Uses the last '<' and the last '>', so "Name <a@b>" gives "a@b". Without a bracket pair, the
  // whole text is trimmed.
  size_t open = address.rfind('<');
  size_t close = address.rfind('>');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open)
    return std::string(address.substr(open + 1, close - open - 1));
  return strlib::Trim(address);
}

std::string HeaderText(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    // Walks character by character, so the bytes of a two-byte character are never altered.
    // Control bytes become spaces so that a header cannot be split into new lines, and a double
    // quote is swapped for another character so that quoted names stay balanced.
    int len = CharLen(p, end);
    unsigned char c = static_cast<unsigned char>(*p);
    if (len == 1 && (c < 0x20 || c == 0x7F)) clean += ' ';
    else if (len == 1 && c == '"') clean += SJ("”");
    else clean.append(p, len);
    p += len;
  }
  return jconv::MailHeaderEncode(clean);
}

std::string MailDate(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // tm_gmtoff is in seconds: 32400 gives 540 minutes and "+0900", and -16200 gives 270 minutes and
  // "-0430".
  long offset = local.tm_gmtoff / 60;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec, sign, offset / 60, offset % 60);
  return buffer;
}

std::string BuildMessage(const OutgoingMail& mail, std::time_t when, const std::string& unique) {
  std::string from = HeaderText(EnvelopeAddress(mail.from));
  std::string m;
  m += "From: ";
  // With a display name the header reads "Name <addr>"; Reply-To always carries only the address.
  m += mail.fromName.empty() ? from : HeaderText(mail.fromName) + " <" + from + ">";
  m += "\r\n";
  m += "Reply-To: " + from + "\r\n";
  m += "To: " + Joined(mail.to) + "\r\n";
  if (!mail.cc.empty()) m += "Cc: " + Joined(mail.cc) + "\r\n";
  m += "Subject: " + HeaderText(mail.subject) + "\r\n";
  m += "Date: " + MailDate(when) + "\r\n";
  m += "Message-Id: <" + unique + "@" + Domain(mail.from) + ">\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "X-Mailer: " + mail.agent + "\r\n";
  // The body is converted before the line ends are made CR LF, and it always ends with one.
  std::string body = CrLfLines(jconv::SjisToJis(mail.body));
  if (mail.attachments.empty()) {
    m += kTextType;
    m += "\r\n" + body;
    return m;
  }
  // The boundary shares unique with the Message-Id, so a new unique gives a new boundary.
  std::string boundary = "=_mirosoka_" + unique;
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
  m += "\r\nThis is a multi-part message in MIME format.\r\n";
  m += "--" + boundary + "\r\n" + kTextType + "\r\n" + body;
  for (const Attachment& a : mail.attachments) {
    std::string name = HeaderText(a.name);
    m += "--" + boundary + "\r\n";
    m += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    // The encoded name goes into both the Content-Type name and the Content-Disposition filename.
    m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    m += Base64Lines(a.bytes);
  }
  // The closing delimiter, with two trailing dashes, follows the last part.
  m += "--" + boundary + "--\r\n";
  return m;
}

}  // namespace miro::net::mail
