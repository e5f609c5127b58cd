// The message writer: header texts can never start a header of their own,
// and the message carries exactly the headers and parts it should.
#include "net/mailmsg.h"
#include "net/mailparse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/sjis.h"

namespace miro::net::mail {
namespace {

TEST(MailMessageTest, HeaderTextsStayOnTheirLine) {
  // CR and LF each turn into a space, so the injected "Bcc:" stays inside the header text instead
  // of starting a new header; the tab case shows a tab also becomes one space.
  EXPECT_EQ(HeaderText("a\r\nBcc: x@y"), "a  Bcc: x@y");
  // HeaderText runs on both sides, so this only requires ASCII double quotes and the full-width ”
  // to come out the same.
  EXPECT_EQ(HeaderText("say \"hi\""), HeaderText("say " + Utf8ToSjis("”") + "hi" + Utf8ToSjis("”")));
  EXPECT_EQ(HeaderText("tab\there"), "tab here");
}

TEST(MailMessageTest, AddressesAreTrimmedLinesAndEnvelopeTakesTheBracketedPart) {
  // Lines may end in CR LF or a lone LF; each line is trimmed and empty lines are dropped.
  EXPECT_EQ(AddressLines(" a@x \r\n\r\nb@y\n"), (std::vector<std::string>{"a@x", "b@y"}));
  EXPECT_EQ(EnvelopeAddress("Name <a@x>"), "a@x");
  EXPECT_EQ(EnvelopeAddress(" a@x "), "a@x");
}

TEST(MailMessageTest, PlainMailHasOneTextPartAndMultipartCarriesAttachments) {
  OutgoingMail mail;
  mail.subject = "s";
  mail.body = "line1\nline2";
  mail.from = "me@example.test";
  mail.to = {"a@example.test"};
  // The third argument fills the Message-Id (with the domain of From) and, further down, the
  // multipart boundary. The body's LF line ends come out as CR LF, and no Cc or Bcc header is
  // written while those lists are empty.
  std::string plain = BuildMessage(mail, 0, "1");
  EXPECT_NE(plain.find("Content-Type: text/plain; charset=\"iso-2022-jp\"\r\n"), std::string::npos);
  EXPECT_NE(plain.find("Message-Id: <1@example.test>\r\n"), std::string::npos);
  EXPECT_NE(plain.find("\r\n\r\nline1\r\nline2\r\n"), std::string::npos);
  EXPECT_EQ(plain.find("Bcc"), std::string::npos);
  EXPECT_EQ(plain.find("Cc:"), std::string::npos);

  mail.attachments = {{"a.bin", std::string("\x00\x01\x02", 3)}};
  std::string multi = BuildMessage(mail, 0, "2");
  EXPECT_NE(multi.find("Content-Type: multipart/mixed; boundary=\"=_mirosoka_2\"\r\n"), std::string::npos);
  // The attachment bytes 00 01 02 are Base64 "AAEC", followed directly by the closing boundary.
  EXPECT_NE(multi.find("filename=\"a.bin\"\r\n\r\nAAEC\r\n--=_mirosoka_2--\r\n"), std::string::npos);
}

TEST(MailMessageTest, DateIsWrittenInEnglishWithTheZoneOffset) {
  // The old TZ is copied into saved before setenv runs, because setenv may change the storage
  // getenv pointed to. TZ is then restored, or removed if it was unset, with tzset after each
  // change.
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(MailDate(0), "Thu, 1 Jan 1970 00:00:00 +0000");
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(MailMessageTest, ReceivedNamesStayInsideTheFolder) {
  // Folder parts are cut from the name, "..", and an empty name become "attachment", and control
  // characters, ':' and '?' become '_'.
  const std::pair<std::string, std::string> cases[] = {
      {"../../evil.txt", "evil.txt"},
      {"/etc/passwd", "passwd"},
      {"C:\\Windows\\x.dll", "x.dll"},
      {"..", "attachment"},
      {"", "attachment"},
      {"a\x01" "b:c?.txt", "a_b_c_.txt"},
      {"\x95\\.txt", "\x95\\.txt"},  // the trail byte 0x5C of a CP932 character is no separator
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(SafeFileName(name), safe) << name;
}

}  // namespace
}  // namespace miro::net::mail
