/*
 * Turns a raw received message into CP932 fields through a MIME reader looked up by symbol in
 * libmiro_mail.so. ParseReceived calls the reader, converts each UTF-8 field to CP932, sorts the
 * leaves into attachments and body text, and makes the line ends CR LF. SummaryText then lays
 * those fields out as labelled lines. The library is opened on the first MimeReader call, and the
 * result, found or not, is kept for the life of the process. When the reader rejects the text, the
 * raw text itself becomes the body and every header field stays empty.
 */
#include "net/mailparse.h"

#include <dlfcn.h>

#include <stdexcept>

#include "core/sjis.h"
#include "net/mail_api.h"
#include "system/packed.h"
#include "text/jconv.h"
#include "text/strlib.h"

namespace miro::net::mail {
namespace {

ParseMimeFn MimeReader() {
  // The lambda runs once. A failed open or symbol lookup caches nullptr, so later calls never
  // retry and ReaderAvailable keeps answering false.
  static ParseMimeFn reader = [] {
    void* lib = packed::OpenTravelling("libmiro_mail.so");
    return lib ? reinterpret_cast<ParseMimeFn>(dlsym(lib, kParseMimeSymbol)) : nullptr;
  }();
  return reader;
}

std::string WithoutQuotes(std::string text) {
  std::erase(text, '"');
  return text;
}

// A raw subject that starts "$B$R" is JIS that lost its escape.
std::string SubjectText(const MimeMessage& message) {
  std::string raw = strlib::Trim(message.rawSubject);
  // Prepending ESC restores ESC $ B, the ISO-2022-JP shift into JIS X 0208, so the converter sees
  // the two-byte run again. Any other subject uses the reader's decoded UTF-8 value.
  if (raw.starts_with("$B$R")) return jconv::JisToSjis("\x1b" + raw);
  return Utf8ToSjis(message.subject);
}

// "a b.txt" names the file "b.txt": the part after the first space, when
// there is one.
std::string AttachmentName(const std::string& utf8) {
  std::string name = Utf8ToSjis(utf8);
  // Only the first space splits the name, so "a b c.txt" gives "b c.txt". When nothing but spaces
  // follows it, as in "a ", the whole name is kept.
  size_t space = name.find(' ');
  if (space != std::string::npos) {
    std::string rest = strlib::Trim(std::string_view(name).substr(space + 1));
    if (!rest.empty()) name = rest;
  }
  return SafeFileName(name);
}

std::string CrLfText(std::string_view text) {
  std::string out;
  // A lone CR, a lone LF and a CR LF pair each become one CR LF. For example, "a\rb\n\r\nc" gives
  // "a\r\nb\r\n\r\nc".
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string SafeFileName(const std::string& name) {
  std::string last = name;
  const char* p = name.data();
  const char* end = p + name.size();
  // The last component, stepping whole characters (a trail byte 0x5C is no
  // separator).
  while (p < end) {
    // CharLen steps over a whole CP932 character. Each single-byte slash or backslash resets last
    // to the text after it, so "x/y\\z.txt" ends as "z.txt".
    int len = CharLen(p, end);
    if (len == 1 && (*p == '/' || *p == '\\')) last.assign(p + 1, end);
    p += len;
  }
  std::string out;
  p = last.data();
  end = p + last.size();
  while (p < end) {
    int len = CharLen(p, end);
    unsigned char c = static_cast<unsigned char>(*p);
    // Only single-byte characters are tested; two-byte characters are copied whole.
    bool bad = len == 1 && (c < 0x20 || c == 0x7F || c == ':' || c == '*' || c == '?' || c == '"' ||
                            c == '<' || c == '>' || c == '|');
    if (bad) out += '_';
    else out.append(p, len);
    p += len;
  }
  out = strlib::Trim(out);
  // Empty names and names made only of dots, such as "." or "..", fall back to "attachment".
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) return "attachment";
  return out;
}

bool ReaderAvailable() { return MimeReader() != nullptr; }

std::string ReaderMissing() { return SJ("メールを読む機能(libmiro_mail.so)が見つかりません。"); }

ReceivedMail ParseReceived(const std::string& raw) {
  ParseMimeFn parse = MimeReader();
  // Without a reader nothing can be parsed, so the missing-library message is thrown instead of
  // returning an empty mail.
  if (!parse) throw std::runtime_error(ReaderMissing());
  ReceivedMail mail;
  MimeMessage message;
  if (!parse(raw, message)) {
    mail.body = CrLfText(raw);
    return mail;
  }
  mail.replyTo = Utf8ToSjis(message.replyTo);
  mail.sender = WithoutQuotes(Utf8ToSjis(message.from));
  mail.recipients = Utf8ToSjis(message.to);
  mail.date = message.date;
  mail.subject = SubjectText(message);
  std::string plain, html;
  // Text leaves of each kind are joined in message order. The body takes the plain text and uses
  // HTML only when no plain text was found.
  for (const MimeLeaf& leaf : message.leaves) {
    switch (leaf.kind) {
      case MimeLeaf::kAttachment:
        mail.attachments.push_back({AttachmentName(leaf.fileName), leaf.content});
        break;
      case MimeLeaf::kPlainText: plain += Utf8ToSjis(leaf.content); break;
      case MimeLeaf::kHtmlText: html += Utf8ToSjis(leaf.content); break;
    }
  }
  mail.body = CrLfText(plain.empty() ? html : plain);
  return mail;
}

std::string SummaryText(const ReceivedMail& mail, const std::vector<std::string>& savedNames) {
  std::string out;
  // Only the reply-to line depends on its value. Every other label is written even when its value
  // is empty, and the body follows a blank line unchanged.
  if (!mail.replyTo.empty()) out += SJ("返信先:") + mail.replyTo + "\r\n";
  out += SJ("送信者:") + mail.sender + "\r\n";
  out += SJ("受信者:") + mail.recipients + "\r\n";
  out += SJ("日時:") + mail.date + "\r\n";
  out += SJ("件名:") + strlib::Trim(mail.subject) + "\r\n";
  for (const std::string& name : savedNames) out += SJ("添付ファイル:") + name + "\r\n";
  out += SJ("本文:") + "\r\n\r\n" + mail.body;
  return out;
}

}  // namespace miro::net::mail
