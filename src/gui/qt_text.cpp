/*
 * Converts between CP932 byte strings and QString through iconv, with one thread-local converter
 * for each direction. Decoding turns each byte that iconv rejects into U+DC00 plus that byte.
 * FromQString cuts the text at those escape units, encodes the plain runs between them and writes
 * each escape back as its raw byte, so an unedited text survives the round trip. Both directions
 * stop at the first NUL. UnitBytes gives the CP932 length of each UTF-16 unit, and ByteOffsetOf
 * and PositionOfByteOffset sum these lengths to map between QString positions and byte offsets.
 */
#include "gui/qt_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace miro {
namespace {

// For example, the byte 0x93 travels as U+DC93. Bytes below 0x80 are never escaped.
constexpr char16_t kEscapeBase = 0xDC00;  // + the byte, for bytes 0x80..0xFF

// This range holds exactly the escapes of bytes 0x80..0xFF, so other low surrogates are not taken
// for escapes.
bool IsEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  // iconv_open returns (iconv_t)-1 on failure, so the destructor closes only a descriptor that
  // opened.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// CP932 bytes to UTF-16; a byte that starts no character is escaped.
QString Decode(std::string_view in) {
  // The descriptor keeps shift state between calls, so each thread opens its own on its first
  // call.
  thread_local Converter conv("UTF-16LE", "CP932");
  QString out;
  out.reserve(static_cast<qsizetype>(in.size()));
  // With no converter each byte becomes one Latin-1 character, and nothing is escaped.
  if (!conv.ok()) return QString::fromLatin1(in.data(), static_cast<qsizetype>(in.size()));
  // One input byte gives at most one UTF-16 unit. room counts bytes, hence the factor of two; if
  // the buffer still fills, iconv reports E2BIG and the loop appends what it made and goes round
  // again.
  std::vector<char16_t> buf(in.size() + 8);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  // Resets the shift state left over from the previous call.
  iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  while (left > 0) {
    char* dst = reinterpret_cast<char*>(buf.data());
    size_t room = buf.size() * 2;
    size_t r = iconv(conv.get(), &src, &left, &dst, &room);
    size_t made = (dst - reinterpret_cast<char*>(buf.data())) / 2;
    out.append(reinterpret_cast<const QChar*>(buf.data()), static_cast<qsizetype>(made));
    // On any other failure src stays at the first byte not converted, which is taken as a single
    // byte.
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    unsigned char c = static_cast<unsigned char>(*src);
    // A lone lead byte 0x81 at the end becomes U+DC81.
    out.append(QChar(c < 0x80 ? char16_t(c) : char16_t(kEscapeBase + c)));
    ++src;
    --left;
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

// UTF-16 without escapes to CP932; what CP932 lacks becomes "?".
void Encode(const char16_t* p, size_t n, std::string& out) {
  thread_local Converter conv("CP932", "UTF-16LE");
  if (!conv.ok()) {
    // Escapes never reach Encode, so here every non-ASCII unit becomes "?".
    for (size_t i = 0; i < n; ++i) out += p[i] < 0x80 ? char(p[i]) : '?';
    return;
  }
  iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  char buf[4096];
  char* src = reinterpret_cast<char*>(const_cast<char16_t*>(p));
  size_t left = n * 2;
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(conv.get(), &src, &left, &dst, &room);
    out.append(buf, dst - buf);
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // One unit (two for a surrogate pair) that CP932 lacks.
    char16_t c = *reinterpret_cast<char16_t*>(src);
    // A high surrogate followed by another unit is skipped as a pair, giving one "?"; any other
    // unit skips two bytes.
    size_t skip = (c >= 0xD800 && c <= 0xDBFF && left >= 4) ? 4 : 2;
    if (skip > left) skip = left;
    src += skip;
    left -= skip;
    out += '?';
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace

QString ToQString(std::string_view cp932) {
  size_t nul = cp932.find('\0');
  if (nul != std::string_view::npos) cp932 = cp932.substr(0, nul);
  return Decode(cp932);
}

std::string FromQString(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()) * 2);
  const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
  size_t n = static_cast<size_t>(text.size());
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    // Plain runs since start are encoded in one call each; only escapes and NUL split them.
    if (!IsEscape(p[i]) && p[i] != 0) continue;
    Encode(p + start, i - start, out);
    if (p[i] == 0) return out;  // a value ends at its first NUL
    // U+DC93 writes the byte 0x93 back.
    out += static_cast<char>(p[i] - kEscapeBase);
    start = i + 1;
  }
  Encode(p + start, n - start, out);
  return out;
}

QString ToQStringLines(std::string_view cp932) {
  QString text = ToQString(cp932);
  // CR LF is replaced first so that it becomes one "\n" and not two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

std::string FromQStringLines(const QString& text) {
  QString t = text;
  t.replace(QChar(0x2029), QChar('\n'));
  // Existing CR LF pairs are collapsed before every "\n" is widened, so they do not turn into CR
  // CR LF.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return FromQString(t);
}

// Bytes of one UTF-16 unit in CP932: ASCII, escaped bytes and half-width
// katakana take one; a surrogate pair (no CP932 character, "?") takes one in
// all; everything else two.
int UnitBytes(char16_t c) {
  if (c < 0x80 || IsEscape(c) || (c >= 0xFF61 && c <= 0xFF9F)) return 1;
  // A high surrogate counts 1 and a low one 0, so a pair totals the single "?" that Encode writes.
  if (c >= 0xD800 && c <= 0xDBFF) return 1;
  if (c >= 0xDC00 && c <= 0xDFFF) return 0;
  return 2;
}

int ByteOffsetOf(const QString& text, int position) {
  // The position is clamped to 0..size.
  int n = std::min<int>(std::max(position, 0), static_cast<int>(text.size()));
  int bytes = 0;
  for (int i = 0; i < n; ++i) bytes += UnitBytes(text.at(i).unicode());
  return bytes;
}

int PositionOfByteOffset(const QString& text, int byteOffset) {
  int bytes = 0;
  for (int i = 0; i < text.size(); ++i) {
    int len = UnitBytes(text.at(i).unicode());
    // Returns the unit whose bytes reach past the offset. Skipping zero-length units keeps the
    // result off the middle of a pair. For "aあb", offset 2 returns 1 (あ spans bytes 1..2), and
    // offset 3 returns 2.
    if (bytes + len > byteOffset && len > 0) return i;
    bytes += len;
  }
  return static_cast<int>(text.size());
}

}  // namespace miro
