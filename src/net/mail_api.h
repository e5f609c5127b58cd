// The MIME reader of received mail, in a library loaded on the first mail
// that is read (libmiro_mail.so, on GMime), so that start-up does not load
// GMime and the GLib I/O and GnuPG libraries it brings. Texts are UTF-8 as
// GMime decodes them; the runtime makes them CP932.
#pragma once
#include <string>
#include <vector>

namespace miro::net::mail {

struct MimeLeaf {
  enum Kind { kAttachment, kPlainText, kHtmlText };
  Kind kind = kAttachment;
  std::string fileName;  // of an attachment, as the mail names it
  std::string content;   // an attachment's bytes, or a text part's text
};

struct MimeMessage {
  std::string replyTo, from, to;  // address lists; "" when absent
  std::string date;               // local time "YYYY/MM/DD hh:mm:ss"; "" when absent
  std::string rawSubject;         // the header as it stands; "" when absent
  std::string subject;            // decoded
  std::vector<MimeLeaf> leaves;   // in the order of the message
};

// The library's entry point: false when the bytes are no message at all.
using ParseMimeFn = bool (*)(const std::string& raw, MimeMessage& out);
inline constexpr const char kParseMimeSymbol[] = "MiroParseMime";

}  // namespace miro::net::mail
