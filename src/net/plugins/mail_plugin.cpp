// The MIME reader of received mail on GMime, built as a library that the
// runtime loads on the first mail it reads.
#include <gmime/gmime.h>

#include "net/mail_api.h"

namespace miro::net::mail {
namespace {

// g_mime_init runs once per process, through a static initializer, before the first parse.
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
  // A null pointer is allowed, so the result of a failed GMime call can still be wrapped and then
  // tested through p.
  ~Ref() {
    if (p) g_object_unref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
};

// Turns a null C string into "" instead of building a std::string from null.
std::string Text(const char* text) { return text ? text : ""; }

std::string Addresses(InternetAddressList* list) {
  // An absent or empty list gives "" without asking GMime for a string. FALSE leaves the names
  // unencoded, so no RFC 2047 words are produced.
  if (!list || internet_address_list_length(list) == 0) return {};
  char* text = internet_address_list_to_string(list, nullptr, FALSE);
  std::string out = Text(text);
  g_free(text);
  return out;
}

std::string DateText(GMimeMessage* message) {
  GDateTime* date = g_mime_message_get_date(message);
  if (!date) return {};
  // The date is shown in the local zone when it can be converted, else as given, formatted as
  // year/month/day hour:minute:second.
  GDateTime* local = g_date_time_to_local(date);
  gchar* text = g_date_time_format(local ? local : date, "%Y/%m/%d %H:%M:%S");
  std::string out = Text(text);
  g_free(text);
  if (local) g_date_time_unref(local);
  return out;
}

std::string RawSubject(GMimeMessage* message) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
  GMimeHeader* header = headers ? g_mime_header_list_get_header(headers, "Subject") : nullptr;
  // The raw, undecoded header value lets the caller spot a JIS subject whose ESC bytes were lost.
  return Text(header ? g_mime_header_get_raw_value(header) : nullptr);
}

std::string PartBytes(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return {};
  Ref<GMimeStream> stream(g_mime_stream_mem_new());
  // Writing through the data wrapper undoes the transfer encoding, so the memory stream holds
  // decoded bytes. They are copied out before Ref drops the stream that owns the array.
  g_mime_data_wrapper_write_to_stream(content, stream.p);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.p));
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) : std::string();
}

void VisitPart(GMimeObject* parent, GMimeObject* object, gpointer data) {
  auto* leaves = static_cast<std::vector<MimeLeaf>*>(data);
  // Only GMimePart objects become leaves; container objects reached by the walk are skipped.
  if (!GMIME_IS_PART(object)) return;
  GMimePart* part = GMIME_PART(object);
  const char* filename = g_mime_part_get_filename(part);
  // A part marked as an attachment or carrying a file name becomes an attachment even when it is
  // text, so a named text/plain file never joins the body.
  if (g_mime_part_is_attachment(part) || filename) {
    leaves->push_back({MimeLeaf::kAttachment, Text(filename), PartBytes(part)});
    return;
  }
  if (!GMIME_IS_TEXT_PART(object)) return;
  char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
  GMimeContentType* type = g_mime_object_get_content_type(object);
  // Any text subtype other than text/html counts as plain text.
  bool html = type && g_mime_content_type_is_type(type, "text", "html");
  leaves->push_back({html ? MimeLeaf::kHtmlText : MimeLeaf::kPlainText, {}, Text(text)});
  g_free(text);
}

bool Parse(const std::string& raw, MimeMessage& out) {
  InitGMimeOnce();
  // The Ref destructors run in reverse order: message, then parser, then stream.
  Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
  Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
  Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.p, nullptr));
  // A null message tells the caller to fall back to the raw text as the body.
  if (!message.p) return false;
  out.replyTo = Addresses(g_mime_message_get_reply_to(message.p));
  out.from = Addresses(g_mime_message_get_from(message.p));
  out.to = Addresses(g_mime_message_get_to(message.p));
  out.date = DateText(message.p);
  out.rawSubject = RawSubject(message.p);
  out.subject = Text(g_mime_message_get_subject(message.p));
  g_mime_message_foreach(message.p, VisitPart, &out.leaves);
  return true;
}

}  // namespace
}  // namespace miro::net::mail

// This is the unmangled, exported entry point that dlsym finds. It takes C++ references, so the
// runtime and this library must agree on the MimeMessage layout and on std::string.
extern "C" __attribute__((visibility("default"))) bool MiroParseMime(
    const std::string& raw, miro::net::mail::MimeMessage& out) {
  return miro::net::mail::Parse(raw, out);
}
