// Mail messages for sending: the whole message text built from the
// program's settings, byte for byte as it goes to the server. Header texts
// are encoded by the runtime's own mail-header encoder, the body is
// ISO-2022-JP in 7 bits, attachments are base64 parts of multipart/mixed.
// Every text is CP932; line ends of the result are CR LF.
#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace miro::net::mail {

struct Attachment {
  std::string name;   // file name without folder, CP932
  std::string bytes;
};

struct OutgoingMail {
  std::string subject, body;           // CP932
  std::string from, fromName;          // address and display name
  std::vector<std::string> to, cc;     // addresses as the program wrote them
  std::vector<Attachment> attachments;
  std::string agent = "mirosoka 1.84f";
};

// The lines of a text, each trimmed, empty ones left out.
std::vector<std::string> AddressLines(std::string_view text);

// The address part of "Name <addr>" (or the text itself).
std::string EnvelopeAddress(std::string_view address);

// A header value: line breaks and control bytes made spaces (so no text can
// start a header of its own), double quotes made "”", then encoded.
std::string HeaderText(std::string_view text);

// The date as a mail header writes it ("Sun, 13 Dec 2026 12:10:00 +0900").
std::string MailDate(std::time_t when);

// The whole message. `unique` makes the Message-Id and the boundary
// distinct between messages.
std::string BuildMessage(const OutgoingMail& mail, std::time_t when, const std::string& unique);

}  // namespace miro::net::mail
