/*
 * Converts full-width characters to half-width forms through a shared table, and prepares program
 * text for reading. TConvToHalf::Get builds the table once. Each two-byte code maps to a slot that
 * points into a list of replacement strings. ToHalfWidthAscii uses the table but leaves separator
 * and quote entries as they are. Preparer walks the source one character at a time and keeps flags
 * for comments and literals. It drops comments, converts characters outside literals, copies
 * literal bytes unchanged, and writes CR LF, the line number and ":" at each line end outside
 * literals. At the end it throws PrepareError for a brace comment, literal or here-document still
 * open.
 */
#include "core/prepare.h"

#include "core/sjis.h"

namespace miro {
namespace {

struct WidthPair {
  const char* full;  // UTF-8
  const char* half;
};

// Symbols; digits and Latin letters are added by the constructor.
constexpr WidthPair kWidthPairs[] = {
    {"！", "!"}, {"”", "\""}, {"＃", "#"}, {"＄", "$"}, {"％", "%"}, {"＆", "&"},
    {"’", "'"}, {"※", "'"}, {"（", "("}, {"）", ")"}, {"＝", "="}, {"－", "-"},
    {"＾", "^"}, {"～", "~"}, {"￥", "\\"}, {"｜", "|"}, {"｛", "{"}, {"｝", "}"},
    {"＠", "@"}, {"‘", "`"}, {"；", ";"}, {"：", ":"}, {"＋", "+"}, {"＊", "*"},
    {"／", "/"}, {"×", "*"}, {"÷", "/"}, {"？", "?"}, {"＿", "_"}, {"＜", "<"},
    {"＞", ">"}, {"≠", "<>"}, {"≦", "<="}, {"≧", ">="}, {"，", ","}, {"．", "."},
    {"　", " "}, {"、", ","}, {"。", ";"}, {"「", "\""}, {"」", "\""}, {"『", "`"},
    {"』", "`"},
};

// The entries of kWidthPairs that are not plain full-width forms of ASCII.
bool IsSeparatorOrQuote(std::string_view full) {
  // These are the full forms whose half form is a separator or quote rather than the same ASCII
  // symbol.
  static const char* const kNotAscii[] = {"※", "×", "÷", "≠", "≦", "≧", "、", "。",
                                          "「", "」", "『", "』", "”", "’", "‘"};
  for (const char* s : kNotAscii)
    if (full == s) return true;
  return false;
}

}  // namespace

// A slot of 0 means no replacement. A slot of k means replacements_[k - 1], so each slot is set to
// the vector size after the push. For example, the first pair pushes "!", the size becomes 1, and
// its slot is 1.
TConvToHalf::TConvToHalf() {
  replacements_.reserve(128);
  auto add = [this](const std::string& full, std::string half) {
    // Only full forms that become two Shift_JIS bytes get a slot; any other result is skipped.
    if (full.size() != 2) return;
    unsigned code = CharCode(full.data(), full.data() + 2);
    replacements_.push_back(std::move(half));
    // If two entries share a code, the later one takes the slot and the earlier string stays in
    // the vector unused.
    slot_[code] = static_cast<uint16_t>(replacements_.size());
  };
  for (const auto& p : kWidthPairs) add(Utf8ToSjis(p.full), p.half);
  // Digits and letters: contiguous in Shift_JIS.
  for (int i = 0; i < 10; ++i) {
    replacements_.push_back(std::string(1, static_cast<char>('0' + i)));
    slot_[0x824F + i] = static_cast<uint16_t>(replacements_.size());
  }
  for (int i = 0; i < 26; ++i) {
    replacements_.push_back(std::string(1, static_cast<char>('A' + i)));
    slot_[0x8260 + i] = static_cast<uint16_t>(replacements_.size());
    replacements_.push_back(std::string(1, static_cast<char>('a' + i)));
    slot_[0x8281 + i] = static_cast<uint16_t>(replacements_.size());
  }
  // Half-width corner brackets.
  replacements_.push_back("\"");
  // These two single-byte codes share one replacement.
  slot_[0xA2] = slot_[0xA3] = static_cast<uint16_t>(replacements_.size());
}

const TConvToHalf& TConvToHalf::Get() {
  // The table is a function-local static, so it is built once, on the first call.
  static const TConvToHalf table;
  return table;
}

std::string_view TConvToHalf::One(const char* p, const char* end) const {
  uint16_t s = slot_[CharCode(p, end)];
  // The slot is one past the index, so zero can mean "none".
  return s ? std::string_view(replacements_[s - 1]) : std::string_view();
}

std::string TConvToHalf::All(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    int len = CharLen(p, end);
    std::string_view r = One(p, end);
    // A character with no replacement is copied with its own byte length.
    if (r.empty()) out.append(p, len); else out += r;
    p += len;
  }
  return out;
}

std::string ToHalfWidthAscii(std::string_view text) {
  // This holds the two-byte codes of the excluded entries, one after another, and is scanned in
  // byte pairs below.
  static const std::string kExcluded = [] {
    std::string codes;
    for (const auto& p : kWidthPairs)
      if (IsSeparatorOrQuote(p.full)) codes += Utf8ToSjis(p.full);
    return codes;
  }();
  const TConvToHalf& table = TConvToHalf::Get();
  std::string out;
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    int len = CharLen(p, end);
    // Only two-byte characters are looked up, so the single-byte bracket codes are never converted
    // here.
    std::string_view r = len == 2 ? table.One(p, end) : std::string_view();
    bool excluded = false;
    for (size_t k = 0; !r.empty() && k + 1 < kExcluded.size(); k += 2)
      if (kExcluded[k] == p[0] && kExcluded[k + 1] == p[1]) excluded = true;
    if (r.empty() || excluded) out.append(p, len); else out += r;
    p += len;
  }
  return out;
}

// ---- PrepareText ----

namespace {

class Preparer {
 public:
  explicit Preparer(std::string_view source)
      : p_(source.data()), end_(source.data() + source.size()), table_(TConvToHalf::Get()) {
    // Input ends at the first zero byte; anything after it is ignored.
    for (const char* z = p_; z < end_; ++z)
      if (*z == 0) { end_ = z; break; }
    // The extra room is for the line markers added after each line.
    out_.reserve(source.size() + source.size() / 8 + 16);
  }

  std::string Run() {
    while (p_ < end_) Step();
    Finish();
    return std::move(out_);
  }

 private:
  struct Open {
    int line = 0;
    std::string near;
  };

  bool InLiteral() const { return dq_ || bq_ || here_; }
  bool InComment() const { return brace_ || line_ || block_; }

  std::string_view Converted(const char* p) const {
    if (p >= end_) return {};
    std::string_view r = table_.One(p, end_);
    return r.empty() ? std::string_view(p, CharLen(p, end_)) : r;
  }
  // The near text of an error: the first 20 bytes after the opening
  // construct, cut before a character that would not fit whole.
  Open OpenAt(const char* after) const {
    const char* q = after;
    while (q < end_ && q + CharLen(q, end_) - after <= 20) q += CharLen(q, end_);
    return {lineNo_, std::string(after, q)};
  }

  void Step() {
    const char* raw = p_;
    int len = CharLen(p_, end_);
    // Conversion lets full-width forms act as the symbols they stand for; for example "「" becomes
    // "\"" and opens a quoted literal.
    std::string_view c = Converted(p_);
    p_ += len;
    // The here-document check comes first, so its delimiter closes it even when that delimiter is
    // a quote or comment sign.
    if (here_ && c == hereDelim_) {
      out_ += hereDelim_;
      here_ = false;
      return;
    }
    // Line breaks are handled in every state and always end a "'" comment.
    if (c == "\r" || (c == "\n")) return LineBreak(c[0] == '\r');
    if (c == "\"" && !InComment() && !bq_ && !here_) {
      dq_ = !dq_;
      if (dq_) dqOpen_ = OpenAt(p_);
      out_ += '"';
      return;
    }
    // "'" starts a line comment, and so do "’" and "※", which convert to it.
    if (c == "'" && !InLiteral() && !brace_) { line_ = true; return; }
    if (c == "*" && !InLiteral() && !brace_ && Converted(p_) == "/") {
      p_ += CharLen(p_, end_);
      block_ = false;
      return;
    }
    if (c == "/" && !InLiteral() && !brace_ && !line_ && !block_) {
      std::string_view next = Converted(p_);
      if (next == "*" || next == "/") {
        p_ += CharLen(p_, end_);
        (next == "*" ? block_ : line_) = true;
        return;
      }
    }
    // "@@" takes the next character, converted, as its delimiter; at least one byte must follow
    // the second "@".
    if (c == "@" && !InComment() && !InLiteral() && Converted(p_) == "@" &&
        p_ + 1 < end_) {
      p_ += CharLen(p_, end_);
      hereOpen_ = OpenAt(p_);
      hereDelim_ = std::string(Converted(p_));
      p_ += CharLen(p_, end_);
      out_ += "@@";
      out_ += hereDelim_;
      here_ = true;
      return;
    }
    if (c == "\\") {
      if (InComment()) return;
      // Inside a quoted literal, a backslash and the next raw character are copied together, so an
      // escaped quote does not close the literal. A backslash before a line break falls through
      // instead.
      if (dq_ && p_ < end_ && *p_ != '\r' && *p_ != '\n') {
        out_ += '\\';
        int n = CharLen(p_, end_);
        out_.append(p_, n);
        p_ += n;
        return;
      }
    }
    if (c == "`" && !InComment() && !dq_ && !here_) {
      // A doubled backquote is written as "``" and never opens or closes a literal.
      if (Converted(p_) == "`") {
        p_ += CharLen(p_, end_);
        out_ += "``";
        return;
      }
      bq_ = !bq_;
      if (bq_) bqOpen_ = OpenAt(p_);
      out_ += '`';
      return;
    }
    // Brace comments do not nest: the first "}" closes them, and a stray "}" is dropped.
    if ((c == "{" || c == "}") && !InLiteral() && !line_) {
      brace_ = c == "{";
      if (brace_) braceOpen_ = OpenAt(p_);
      return;
    }
    if (InComment()) return;
    if (!InLiteral()) {
      out_ += c;
    } else {
      // Inside literals the raw bytes are kept, so full-width characters there stay unconverted.
      out_.append(raw, len);
      // Backquoted texts double every backquote byte, a trail byte too.
      if (bq_ && len == 2 && raw[1] == '`') out_ += '`';
    }
  }

  void LineBreak(bool cr) {
    // CR LF counts as one line break, as does a lone CR or a lone LF.
    if (cr && p_ < end_ && *p_ == '\n') ++p_;
    out_ += "\r\n";
    // Inside a literal no marker is written, but lineNo_ still advances so later markers match
    // source lines.
    if (!InLiteral()) {
      out_ += std::to_string(lineNo_);
      out_ += ':';
    }
    ++lineNo_;
    line_ = false;
  }

  [[noreturn]] void Fail(const Open& at, std::string message) {
    throw PrepareError{std::move(message), at.line};
  }

  void Finish() {
    // The checks run in a fixed order, so only the first unclosed construct is reported.
    if (brace_)
      Fail(braceOpen_, SJ("{ }が対応していません。『") + braceOpen_.near + SJ("』の近く"));
    if (dq_)
      Fail(dqOpen_, SJ("「」または\"\"が対応していません。『") + dqOpen_.near + SJ("』の近く"));
    if (bq_)
      Fail(bqOpen_, SJ("『』または''''が対応していません。『") + bqOpen_.near + SJ("』の近く"));
    if (here_)
      Fail(hereOpen_, "@@" + hereDelim_ + "..." + hereDelim_ + SJ("が対応していません。『") +
                          hereOpen_.near + SJ("』の近く"));
  }

  const char* p_;
  const char* end_;
  const TConvToHalf& table_;
  std::string out_;
  int lineNo_ = 1;
  bool brace_ = false, line_ = false, block_ = false;
  bool dq_ = false, bq_ = false, here_ = false;
  std::string hereDelim_;
  Open braceOpen_, dqOpen_, bqOpen_, hereOpen_;
};

}  // namespace

std::string PrepareText(std::string_view source) { return Preparer(source).Run(); }

}  // namespace miro
