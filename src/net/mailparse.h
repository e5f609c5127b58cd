// Received mail read with GMime (in libmiro_mail.so, loaded on the first
// mail read): the summary text the program gets as
// N.txt and the attachments to save beside it. Texts are CP932.
#pragma once
#include <string>
#include <vector>

namespace miro::net::mail {

struct ReceivedAttachment {
  std::string name;   // decoded and made safe (SafeFileName)
  std::string bytes;  // transfer encoding undone
};

struct ReceivedMail {
  std::string replyTo, sender, recipients, date, subject, body;
  std::vector<ReceivedAttachment> attachments;
};

// The message's headers, text and attachments; nothing is lost when parts
// are malformed: what GMime can read is taken. Throws ReaderMissing() when
// the library is not installed.
ReceivedMail ParseReceived(const std::string& raw);
// Loads the library; false when it is not installed.
bool ReaderAvailable();
std::string ReaderMissing();

// The name a received attachment may have in the receiving folder: the
// last component of what the mail said (after any "/" or "\"), control
// bytes and characters that no file name takes made "_", never "." or ".."
// or empty ("attachment" then). Only a plain name in the folder remains.
std::string SafeFileName(const std::string& name);

// The summary text: "返信先:" (only when there is one), "送信者:",
// "受信者:", "日時:", "件名:", a line "添付ファイル:" + name for each
// name given, then "本文:", an empty line and the body; CR LF line ends.
std::string SummaryText(const ReceivedMail& mail, const std::vector<std::string>& savedNames);

}  // namespace miro::net::mail
