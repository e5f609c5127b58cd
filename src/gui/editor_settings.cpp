/*
 * Turns editor settings into a tagged binary form and reads it back with strict checks. It also
 * converts those bytes to and from hex lines, and applies a text form of key=value items. The
 * binary form is a four-byte magic followed by fields, each a one-byte tag, a little-endian 16-bit
 * length and the payload. Numbers and colours are little-endian 32-bit values. ReadEditorSettings
 * starts from a default EditorSettings, overwrites only the fields present and skips unknown tags.
 */
#include "gui/editor_settings.h"

#include <QColor>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace miro {
namespace {

constexpr char kMagic[] = "MTE1";
constexpr size_t kMagicSize = 4;
// Family names are cut to this many bytes when written, and longer ones are rejected when read.
constexpr size_t kMaxFamilyBytes = 255;

enum Tag : unsigned char {
  kFamily = 1, kFontSize = 2, kTabWidth = 3, kFlags = 4, kColors = 5,
};

// Writes the low 16 bits, low byte first; the payloads here are at most 255 bytes.
void PutU16(std::string& out, size_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}

// Reads four bytes low byte first: 01 02 03 04 gives 0x04030201. The caller ensures four bytes
// exist.
uint32_t GetU32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

void PutField(std::string& out, Tag tag, std::string_view payload) {
  out += static_cast<char>(tag);
  PutU16(out, payload.size());
  out += payload;
}

std::string U32(uint32_t v) {
  std::string s;
  PutU32(s, v);
  return s;
}

}  // namespace

std::string StreamEditorSettings(const EditorSettings& s) {
  std::string out(kMagic, kMagicSize);
  // The cut keeps the field within the length ReadEditorSettings accepts.
  std::string family = s.fontFamily.substr(0, kMaxFamilyBytes);
  PutField(out, kFamily, family);
  PutField(out, kFontSize, U32(static_cast<uint32_t>(s.fontSize)));
  PutField(out, kTabWidth, U32(static_cast<uint32_t>(s.tabWidth)));
  // Bit 1 is wrap, 2 line numbers, 4 brace matching, 8 whitespace; the reader rejects values above
  // 15.
  uint32_t flags = (s.wrap ? 1u : 0u) | (s.lineNumbers ? 2u : 0u) | (s.braceMatching ? 4u : 0u) |
                   (s.showWhitespace ? 8u : 0u);
  PutField(out, kFlags, U32(flags));
  std::string colors;
  for (uint32_t c : {s.foreColor, s.backColor, s.selectionBack, s.marginFore, s.marginBack})
    PutU32(colors, c & 0xFFFFFFu);
  PutField(out, kColors, colors);
  return out;
}

std::optional<EditorSettings> ReadEditorSettings(std::string_view b, std::string* error) {
  // error is optional and, when given, receives the message.
  auto fail = [error](const char* why) -> std::optional<EditorSettings> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (b.size() < kMagicSize || b.substr(0, kMagicSize) != std::string_view(kMagic, kMagicSize))
    return fail("エディタの設定ではありません");
  EditorSettings s;
  size_t at = kMagicSize;
  while (at < b.size()) {
    // Each field header needs three bytes.
    if (b.size() - at < 3) return fail("項目の見出しが途中で切れています");
    auto tag = static_cast<unsigned char>(b[at]);
    // Little-endian length: bytes 0x14 0x00 give 20.
    size_t length = static_cast<unsigned char>(b[at + 1]) | static_cast<size_t>(static_cast<unsigned char>(b[at + 2])) << 8;
    at += 3;
    // Comparing with the bytes that remain keeps at + length from overflowing.
    if (length > b.size() - at) return fail("項目の長さがデータの終わりを越えています");
    std::string_view payload = b.substr(at, length);
    at += length;
    switch (tag) {
      case kFamily:
        if (length > kMaxFamilyBytes) return fail("書体名が長すぎます");
        // Valid UTF-8 survives decoding and re-encoding unchanged; invalid sequences are replaced
        // on decoding, so they fail the comparison.
        if (QString::fromUtf8(payload.data(), static_cast<qsizetype>(length)).toUtf8() !=
            QByteArray(payload.data(), static_cast<qsizetype>(length)))
          return fail("書体名の文字が壊れています");
        s.fontFamily = std::string(payload);
        break;
      case kFontSize: case kTabWidth: case kFlags: {
        if (length != 4) return fail("数値の項目の長さが違います");
        uint32_t v = GetU32(payload, 0);
        if (tag == kFontSize) {
          // Font sizes must be 1..400.
          if (v < 1 || v > 400) return fail("文字サイズが範囲外です");
          s.fontSize = static_cast<int>(v);
        } else if (tag == kTabWidth) {
          // Tab widths must be 1..64.
          if (v < 1 || v > 64) return fail("タブ幅が範囲外です");
          s.tabWidth = static_cast<int>(v);
        } else {
          if (v > 15) return fail("未知のフラグがあります");
          s.wrap = v & 1, s.lineNumbers = v & 2, s.braceMatching = v & 4, s.showWhitespace = v & 8;
        }
        break;
      }
      case kColors: {
        if (length != 20) return fail("色の項目の長さが違います");
        uint32_t* colors[] = {&s.foreColor, &s.backColor, &s.selectionBack, &s.marginFore, &s.marginBack};
        for (size_t i = 0; i < 5; ++i) {
          uint32_t v = GetU32(payload, 4 * i);
          if (v > 0xFFFFFFu) return fail("色の値が範囲外です");
          *colors[i] = v;
        }
        break;
      }
      // An unknown tag's length has already been consumed, so data with extra fields still reads.
      default:
        break;  // a field of a later version
    }
  }
  // A repeated field overwrites the earlier one.
  return s;
}

std::vector<std::string> HexLines(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::vector<std::string> lines;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A new line starts every 32 bytes, so lines have 64 uppercase digits; empty input gives no
    // lines.
    if (i % 32 == 0) lines.emplace_back();
    auto b = static_cast<unsigned char>(bytes[i]);
    lines.back() += kDigits[b >> 4];
    lines.back() += kDigits[b & 15];
  }
  return lines;
}

std::string BytesFromHex(std::string_view hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  // An odd trailing digit is ignored, and a pair with a non-hex character becomes a zero byte.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    out += static_cast<char>(hi < 0 || lo < 0 ? 0 : hi * 16 + lo);
  }
  return out;
}

bool ApplySettingsText(EditorSettings& s, std::string_view text, std::string* error) {
  QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Carriage returns become line feeds, so items may be separated by ';' or by any line break.
  all.replace(QChar('\r'), QChar('\n'));
  auto fail = [&](const QString& why) {
    if (error) *error = why.toStdString();
    return false;
  };
  for (const QString& raw : all.split(QRegularExpression(QStringLiteral("[;\n]")), Qt::SkipEmptyParts)) {
    QString item = raw.trimmed();
    if (item.isEmpty()) continue;
    qsizetype eq = item.indexOf(QChar('='));
    if (eq < 0) return fail(QStringLiteral("値がありません: ") + item);
    // Keys are trimmed and lower-cased; the value is everything after the first '='.
    QString key = item.left(eq).trimmed().toLower(), value = item.mid(eq + 1).trimmed();
    bool ok = true;
    // toInt runs for every item, but only the number and flag lambdas use it.
    int n = value.toInt(&ok);
    auto number = [&](int lo, int hi, int& into) {
      if (!ok || n < lo || n > hi) return fail(QStringLiteral("値に誤りがあります: ") + item);
      into = n;
      return true;
    };
    auto flag = [&](bool& into) {
      if (!ok || (n != 0 && n != 1)) return fail(QStringLiteral("値に誤りがあります: ") + item);
      into = n == 1;
      return true;
    };
    auto color = [&](uint32_t& into) {
      QColor c(value);
      // The '#' form is required; c.rgb() masked to 24 bits keeps red in the high byte, so
      // "#FF8000" gives 0xFF8000.
      if (!value.startsWith(QChar('#')) || !c.isValid()) return fail(QStringLiteral("色に誤りがあります: ") + item);
      into = static_cast<uint32_t>(c.rgb() & 0xFFFFFFu);
      return true;
    };
    bool good;
    if (key == QLatin1String("font")) {
      // The family must be non-empty and at most 255 UTF-8 bytes, as in the binary form.
      good = !value.isEmpty() && value.toUtf8().size() <= static_cast<qsizetype>(kMaxFamilyBytes);
      if (good) s.fontFamily = value.toStdString();
      else return fail(QStringLiteral("書体名に誤りがあります: ") + item);
    } else if (key == QLatin1String("size")) good = number(1, 400, s.fontSize);
    else if (key == QLatin1String("tab")) good = number(1, 64, s.tabWidth);
    else if (key == QLatin1String("wrap")) good = flag(s.wrap);
    else if (key == QLatin1String("numbers")) good = flag(s.lineNumbers);
    else if (key == QLatin1String("braces")) good = flag(s.braceMatching);
    else if (key == QLatin1String("spaces")) good = flag(s.showWhitespace);
    else if (key == QLatin1String("fore")) good = color(s.foreColor);
    else if (key == QLatin1String("back")) good = color(s.backColor);
    else if (key == QLatin1String("selection")) good = color(s.selectionBack);
    else if (key == QLatin1String("marginfore")) good = color(s.marginFore);
    else if (key == QLatin1String("marginback")) good = color(s.marginBack);
    else return fail(QStringLiteral("未知の設定項目です: ") + key);
    // Items apply in order and stop at the first bad one, so earlier items stay applied when false
    // is returned.
    if (!good) return false;
  }
  return true;
}

}  // namespace miro
