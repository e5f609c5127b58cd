#include "net/mailparse.h"

#include <gmime/gmime.h>

#include "core/sjis.h"
#include "text/jconv.h"
#include "text/strlib.h"

namespace miro::net::mail {
namespace {

void InitGMimeOnce() {
  static const bool done = [] {
    g_mime_init();
    return true;
  }();
  (void)done;
}

// Owns one GObject reference.
template <typename T>
struct Ref {
  T* p;
  explicit Ref(T* object) : p(object) {}
  ~Ref() {
    if (p) g_object_unref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
};

std::string FromUtf8(const char* text) { return text ? Utf8ToSjis(text) : std::string(); }

std::string Addresses(InternetAddressList* list) {
  if (!list || internet_address_list_length(list) == 0) return {};
  char* text = internet_address_list_to_string(list, nullptr, FALSE);
  std::string out = FromUtf8(text);
  g_free(text);
  return out;
}

std::string WithoutQuotes(std::string text) {
  std::erase(text, '"');
  return text;
}

std::string DateText(GMimeMessage* message) {
  GDateTime* date = g_mime_message_get_date(message);
  if (!date) return {};
  GDateTime* local = g_date_time_to_local(date);
  gchar* text = g_date_time_format(local ? local : date, "%Y/%m/%d %H:%M:%S");
  std::string out = text ? text : "";
  g_free(text);
  if (local) g_date_time_unref(local);
  return out;
}

// A raw subject that starts "$B$R" is JIS that lost its escape.
std::string SubjectText(GMimeMessage* message) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
  GMimeHeader* header = headers ? g_mime_header_list_get_header(headers, "Subject") : nullptr;
  const char* raw = header ? g_mime_header_get_raw_value(header) : nullptr;
  if (raw) {
    std::string value = strlib::Trim(raw);
    if (value.starts_with("$B$R")) return jconv::JisToSjis("\x1b" + value);
  }
  return FromUtf8(g_mime_message_get_subject(message));
}

std::string PartBytes(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return {};
  Ref<GMimeStream> stream(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, stream.p);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.p));
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) : std::string();
}

// "a b.txt" names the file "b.txt": the part after the first space, when
// there is one.
std::string AttachmentName(const char* utf8) {
  std::string name = FromUtf8(utf8);
  size_t space = name.find(' ');
  if (space != std::string::npos) {
    std::string rest = strlib::Trim(std::string_view(name).substr(space + 1));
    if (!rest.empty()) name = rest;
  }
  return SafeFileName(name);
}

struct Collected {
  ReceivedMail* mail;
  std::string plain, html;
};

void VisitPart(GMimeObject* parent, GMimeObject* object, gpointer data) {
  auto* c = static_cast<Collected*>(data);
  if (!GMIME_IS_PART(object)) return;
  GMimePart* part = GMIME_PART(object);
  const char* filename = g_mime_part_get_filename(part);
  if (g_mime_part_is_attachment(part) || filename) {
    c->mail->attachments.push_back({AttachmentName(filename ? filename : ""), PartBytes(part)});
    return;
  }
  if (!GMIME_IS_TEXT_PART(object)) return;
  char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
  std::string sjis = FromUtf8(text);
  g_free(text);
  GMimeContentType* type = g_mime_object_get_content_type(object);
  bool html = type && g_mime_content_type_is_type(type, "text", "html");
  (html ? c->html : c->plain) += sjis;
}

std::string CrLfText(std::string_view text) {
  std::string out;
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
    bool bad = len == 1 && (c < 0x20 || c == 0x7F || c == ':' || c == '*' || c == '?' || c == '"' ||
                            c == '<' || c == '>' || c == '|');
    if (bad) out += '_';
    else out.append(p, len);
    p += len;
  }
  out = strlib::Trim(out);
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) return "attachment";
  return out;
}

ReceivedMail ParseReceived(const std::string& raw) {
  InitGMimeOnce();
  ReceivedMail mail;
  Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
  Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
  Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.p, nullptr));
  if (!message.p) {
    mail.body = CrLfText(raw);
    return mail;
  }
  mail.replyTo = Addresses(g_mime_message_get_reply_to(message.p));
  mail.sender = WithoutQuotes(Addresses(g_mime_message_get_from(message.p)));
  mail.recipients = Addresses(g_mime_message_get_to(message.p));
  mail.date = DateText(message.p);
  mail.subject = SubjectText(message.p);
  Collected c{&mail, {}, {}};
  g_mime_message_foreach(message.p, VisitPart, &c);
  mail.body = CrLfText(c.plain.empty() ? c.html : c.plain);
  return mail;
}

std::string SummaryText(const ReceivedMail& mail, const std::vector<std::string>& savedNames) {
  std::string out;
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
