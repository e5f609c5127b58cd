/*
 * Perl-style regular expressions on Shift_JIS text through Oniguruma, which is loaded with dlopen
 * on first use. The text of an m//, s/// or tr/// expression is read into an Expression, and a
 * Regex compiles its pattern with retry and stack limits. ForEachMatch walks the matches from left
 * to right for Split and Substitute. Translate does its own character mapping and never uses the
 * engine. Every scan steps whole characters by CharLen, so a trail byte is never read as a
 * character of its own.
 */
#include "text/regex.h"

#include <dlfcn.h>
#include <oniguruma.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "core/sjis.h"

namespace miro::regex {
namespace {

// A search gives up (with Oniguruma's "retry-limit-in-match over" or
// "retry-limit-in-search over") rather than run away on a pattern such as
// "(x+x+)+y".
constexpr unsigned long kRetryLimitInMatch = 10'000'000;
constexpr unsigned long kRetryLimitInSearch = 50'000'000;
constexpr unsigned kMatchStackLimit = 10'000'000;
// Characters a transliteration list may stand for, ranges counted out.
constexpr size_t kMaxTranslationList = size_t{1} << 20;

// Oniguruma is opened on first use, so that start-up does not load it.
constexpr const char kOnigLibrary[] = "libonig.so.5";

// This X-macro is the one list of library functions. It declares the members of OnigApi and drives
// the lookups in Fill, so a new function is added here only.
#define MIRO_ONIG_FUNCTIONS(X)                         \
  X(onig_initialize)                                   \
  X(onig_error_code_to_str)                            \
  X(onig_new)                                          \
  X(onig_free)                                         \
  X(onig_region_new)                                   \
  X(onig_region_free)                                  \
  X(onig_new_match_param)                              \
  X(onig_free_match_param)                             \
  X(onig_initialize_match_param)                       \
  X(onig_set_retry_limit_in_match_of_match_param)      \
  X(onig_set_retry_limit_in_search_of_match_param)     \
  X(onig_set_match_stack_limit_size_of_match_param)    \
  X(onig_number_of_captures)                           \
  X(onig_search_with_param)                            \
  X(onig_match_with_param)

// decltype(&::name) gives each pointer the exact signature declared in oniguruma.h.
struct OnigApi {
#define MIRO_ONIG_MEMBER(name) decltype(&::name) name;
  MIRO_ONIG_FUNCTIONS(MIRO_ONIG_MEMBER)
#undef MIRO_ONIG_MEMBER
  OnigEncoding sjis;
  OnigSyntaxType* perlNg;
};

// RTLD_NOW resolves everything at load time. Any missing function, encoding or syntax makes the
// whole table unusable, and the handle is never closed because the pointers stay in use.
bool Fill(OnigApi& api) {
  void* lib = ::dlopen(kOnigLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool complete = true;
#define MIRO_ONIG_LOOKUP(name)                                        \
  api.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)); \
  complete = complete && api.name;
  MIRO_ONIG_FUNCTIONS(MIRO_ONIG_LOOKUP)
#undef MIRO_ONIG_LOOKUP
  api.sjis = static_cast<OnigEncoding>(::dlsym(lib, "OnigEncodingSJIS"));
  // The encoding and the syntax are data symbols, so the looked-up address is the object itself.
  api.perlNg = static_cast<OnigSyntaxType*>(::dlsym(lib, "OnigSyntaxPerl_NG"));
  if (!complete || !api.sjis || !api.perlNg) return false;
  OnigEncoding encodings[] = {api.sjis};
  // Only the Shift_JIS encoding is registered, which is the one every pattern is compiled with.
  api.onig_initialize(encodings, 1);
  return true;  // the library stays open for the rest of the run
}

// The table, loaded (and Oniguruma initialised) on first use.
const OnigApi& Onig() {
  static OnigApi api;
  // A function-local static runs Fill at most once. A failed load is remembered, and every later
  // call throws the same error again.
  static const bool loaded = Fill(api);
  if (!loaded) throw RegexError(std::string("regular expressions need ") + kOnigLibrary);
  return api;
}

// With info, the message names the offending part of the pattern. A negative length from the
// library is clamped to 0, giving an empty text.
std::string ErrorText(int code, OnigErrorInfo* info = nullptr) {
  OnigUChar buffer[ONIG_MAX_ERROR_MESSAGE_LEN + 1] = {};
  const OnigApi& onig = Onig();
  int length = info ? onig.onig_error_code_to_str(buffer, code, info)
                    : onig.onig_error_code_to_str(buffer, code);
  return std::string(reinterpret_cast<const char*>(buffer), std::max(length, 0));
}

// A default string_view has a null data pointer, so a static empty array supplies a real address
// for the start and end given to the engine.
const OnigUChar* Bytes(std::string_view s) {
  static const char kEmpty[1] = "";
  return reinterpret_cast<const OnigUChar*>(s.data() ? s.data() : kEmpty);
}

// ---- reading expressions ----

bool IsDelimiter(char c) {
  // Printable ASCII other than letters, digits and backslash, such as "/", "#" or "!". The same
  // character both opens and closes each body.
  auto u = static_cast<unsigned char>(c);
  bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return u >= 0x21 && u <= 0x7E && !alnum && c != '\\';
}

// Reads up to the next unescaped delimiter, stepping whole characters; the
// text is kept as written (escapes included). Moves `p` behind the delimiter.
std::optional<std::string> ReadBody(const char*& p, const char* end, char delimiter) {
  // A backslash carries the whole next character with it, so "a\/b/" reads as the body "a\/b" and
  // the escaped "/" does not end it.
  std::string body;
  while (p < end) {
    if (*p == delimiter) {
      ++p;
      return body;
    }
    int len = CharLen(p, end);
    if (*p == '\\' && p + 1 < end) len = 1 + CharLen(p + 1, end);
    body.append(p, len);
    p += len;
  }
  // Without a closing delimiter the expression is not of this form.
  return std::nullopt;
}

bool OnlyFlags(std::string_view flags, std::string_view allowed) {
  return flags.find_first_not_of(allowed) == std::string_view::npos;
}

// prefix + delimiter + `bodies` delimited texts + flags.
std::optional<Expression> ReadExpression(std::string_view text, std::string_view prefix, int bodies,
                                         std::string_view allowedFlags) {
  // At least one character must follow the prefix to serve as the delimiter.
  if (!text.starts_with(prefix) || text.size() <= prefix.size()) return std::nullopt;
  char delimiter = text[prefix.size()];
  if (!IsDelimiter(delimiter)) return std::nullopt;
  const char* p = text.data() + prefix.size() + 1;
  const char* end = text.data() + text.size();
  Expression e;
  for (int i = 0; i < bodies; ++i) {
    auto body = ReadBody(p, end, delimiter);
    if (!body) return std::nullopt;
    (i == 0 ? e.pattern : e.replacement) = std::move(*body);
  }
  // Everything after the last body is flags. For "s/a/b/gi" the pattern is "a", the replacement
  // "b" and the flags "gi".
  e.flags.assign(p, end);
  if (!OnlyFlags(e.flags, allowedFlags)) return std::nullopt;
  return e;
}

// "g" is read by Substitute; "k" and "o" pass the check but add no compile option.
constexpr std::string_view kMatchFlags = "gimsxko";

unsigned CompileOptions(std::string_view flags) {
  // With Perl_NG syntax this option lets plain parentheses keep capturing when named groups are
  // also present.
  unsigned options = ONIG_OPTION_CAPTURE_GROUP;
  for (char f : flags) {
    if (f == 'i') options |= ONIG_OPTION_IGNORECASE;
    // Oniguruma's names differ from Perl's: Perl m (^ and $ at line breaks) is NEGATE_SINGLELINE,
    // and Perl s (dot matches a newline) is MULTILINE.
    if (f == 'm') options |= ONIG_OPTION_NEGATE_SINGLELINE;
    if (f == 's') options |= ONIG_OPTION_MULTILINE;
    if (f == 'x') options |= ONIG_OPTION_EXTEND;
  }
  return options;
}

}  // namespace

std::optional<Expression> ReadMatchExpression(std::string_view text) {
  return ReadExpression(text, "m", 1, kMatchFlags);
}

// Text that is not an m-expression is the whole pattern, with no flags; "a/b" is the pattern
// "a/b".
Expression MatchExpressionOf(std::string_view text) {
  if (auto e = ReadMatchExpression(text)) return *e;
  return Expression{std::string(text), {}, {}};
}

Expression ReadSubstitution(std::string_view text) {
  if (auto e = ReadExpression(text, "s", 2, kMatchFlags)) return *e;
  throw RegexError("invalid substitution (s/pattern/replacement/flags expected)");
}

Expression ReadTranslation(std::string_view text) {
  auto e = ReadExpression(text, "tr", 2, "cds");
  // The "y" form is tried only when the "tr" form fails; both allow only the flags c, d and s.
  if (!e) e = ReadExpression(text, "y", 2, "cds");
  if (e) return *e;
  throw RegexError("invalid transliteration (tr/from/to/flags expected)");
}

// ---- the engine ----

struct Regex::Compiled {
  OnigRegex regex = nullptr;
  OnigRegion* region = nullptr;
  OnigMatchParam* param = nullptr;

  // The region and the match parameters are made only after the pattern compiles, so a compile
  // error throws before anything else is allocated.
  Compiled(std::string_view pattern, unsigned options) {
    const OnigApi& onig = Onig();
    OnigErrorInfo info{};
    int rc = onig.onig_new(&regex, Bytes(pattern), Bytes(pattern) + pattern.size(), options,
                           onig.sjis, onig.perlNg, &info);
    if (rc != ONIG_NORMAL) {
      regex = nullptr;
      throw RegexError(ErrorText(rc, &info));
    }
    region = onig.onig_region_new();
    param = onig.onig_new_match_param();
    onig.onig_initialize_match_param(param);
    // Every search and match through this parameter block is bounded by these limits, and running
    // over them becomes a RegexError in Result.
    onig.onig_set_retry_limit_in_match_of_match_param(param, kRetryLimitInMatch);
    onig.onig_set_retry_limit_in_search_of_match_param(param, kRetryLimitInSearch);
    onig.onig_set_match_stack_limit_size_of_match_param(param, kMatchStackLimit);
  }
  ~Compiled() {  // only made once the library is loaded
    const OnigApi& onig = Onig();
    if (param) onig.onig_free_match_param(param);
    // The second argument 1 also frees the region structure itself.
    if (region) onig.onig_region_free(region, 1);
    if (regex) onig.onig_free(regex);
  }

  // The result of a search or match: true on a match, false on none. The
  // spans are clamped to the subject: on a broken double-byte character at
  // its end (a lone lead byte) the engine may report an end past it.
  bool Result(int rc, size_t subjectSize, std::vector<Span>& spans) const {
    if (rc == ONIG_MISMATCH) return false;
    // Any other negative code, such as an exceeded retry limit, is an error, not a mismatch.
    if (rc < 0) throw RegexError(ErrorText(rc));
    // One span per register, group 0 being the whole match. A group that took no part (beg -1) is
    // left as Span{}.
    spans.assign(region->num_regs, Span{});
    for (int g = 0; g < region->num_regs; ++g) {
      if (region->beg[g] < 0) continue;
      size_t begin = std::min(static_cast<size_t>(region->beg[g]), subjectSize);
      // For a subject of 5 bytes, a reported 3..6 becomes 3..5, and the end is never set before
      // the begin.
      size_t end = std::clamp(static_cast<size_t>(std::max(region->end[g], 0)), begin, subjectSize);
      spans[g] = {begin, end};
    }
    return true;
  }
};

// The pattern and options are kept so that MatchNotEmptyAt can compile its own variant later.
Regex::Regex(std::string_view pattern, std::string_view flags)
    : pattern_(pattern),
      options_(CompileOptions(flags)),
      compiled_(std::make_unique<Compiled>(pattern, options_)) {}

Regex::~Regex() = default;

// Capture groups only, not counting the whole match.
size_t Regex::Groups() const {
  return static_cast<size_t>(Onig().onig_number_of_captures(compiled_->regex));
}

bool Regex::Search(std::string_view subject, size_t from, std::vector<Span>& spans) const {
  if (from > subject.size()) return false;
  const OnigUChar* s = Bytes(subject);
  const OnigUChar* end = s + subject.size();
  // The subject's start stays s, so "^" and lookbehind still see the text before `from`; only the
  // search range starts there.
  int rc = Onig().onig_search_with_param(compiled_->regex, s, end, s + from, end, compiled_->region,
                                         ONIG_OPTION_NONE, compiled_->param);
  return compiled_->Result(rc, subject.size(), spans);
}

// An anchored match at `at` that must not be empty. Its compiled form is built on the first call
// and kept for later ones. It fails at the end of the subject, where no non-empty match can start.
bool Regex::MatchNotEmptyAt(std::string_view subject, size_t at, std::vector<Span>& spans) const {
  if (at >= subject.size()) return false;
  if (!notEmpty_)
    notEmpty_ = std::make_unique<Compiled>(pattern_, options_ | ONIG_OPTION_FIND_NOT_EMPTY);
  const OnigUChar* s = Bytes(subject);
  int rc = Onig().onig_match_with_param(notEmpty_->regex, s, s + subject.size(), s + at,
                                        notEmpty_->region, ONIG_OPTION_NONE, notEmpty_->param);
  // onig_match returns the match length, so 0 is an empty match, counted as none.
  if (rc == 0) return false;
  return notEmpty_->Result(rc, subject.size(), spans);
}

namespace {

std::string Piece(std::string_view s, const Span& span) {
  return span.Matched() ? std::string(s.substr(span.begin, span.end - span.begin)) : std::string();
}

// Every match from left to right, as Perl and Python find them: behind an
// empty match at p comes a non-empty match at p if there is one, else the
// search goes on from the next character. `found` returns false to stop.
template <typename Found>
void ForEachMatch(const Regex& re, std::string_view s, Found found) {
  // "x*" on "ab" gives empty matches at 0, 1 and 2. After each one, the non-empty try fails, so
  // the search moves one character on, and it stops at the end.
  std::vector<Span> spans;
  size_t pos = 0;
  bool lastEmpty = false;
  for (;;) {
    bool got;
    if (lastEmpty) {
      got = re.MatchNotEmptyAt(s, pos, spans);
      if (!got) {
        if (pos >= s.size()) return;
        // Stepping a whole character keeps the next search from starting inside a double-byte
        // character.
        pos += CharLen(s.data() + pos, s.data() + s.size());
        got = re.Search(s, pos, spans);
      }
    } else {
      got = re.Search(s, pos, spans);
    }
    // The walk stops on no match, on a match ending before pos, or when found asks to stop.
    if (!got || spans[0].end < pos || !found(spans)) return;
    lastEmpty = spans[0].begin == spans[0].end;
    pos = spans[0].end;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The replacement text for one match.
std::string Expand(std::string_view replacement, std::string_view s,
                   const std::vector<Span>& spans) {
  // A group number beyond the pattern's groups gives an empty text.
  auto group = [&](size_t g) { return g < spans.size() ? Piece(s, spans[g]) : std::string(); };
  std::string out;
  const char* p = replacement.data();
  const char* end = p + replacement.size();
  while (p < end) {
    int len = CharLen(p, end);
    // Only a single-byte backslash starts an escape: \0 to \9 give groups, \n, \r and \t give
    // control characters, and any other escaped character is copied as itself, so "\$" gives "$".
    if (len == 1 && *p == '\\' && p + 1 < end) {
      char c = p[1];
      if (IsDigit(c))
        out += group(c - '0');
      else if (c == 'n')
        out += '\n';
      else if (c == 'r')
        out += '\r';
      else if (c == 't')
        out += '\t';
      else
        out.append(p + 1, CharLen(p + 1, end));
      p += 1 + CharLen(p + 1, end);
      continue;
    }
    if (len == 1 && *p == '$' && p + 1 < end) {
      const char* q = p + 1;
      if (IsDigit(*q)) {
        size_t g = 0;
        // At most two digits are read, so "$123" is group 12 followed by "3".
        for (int digits = 0; q < end && IsDigit(*q) && digits < 2; ++q, ++digits)
          g = g * 10 + (*q - '0');
        out += group(g);
        p = q;
        continue;
      }
      if (*q == '{') {
        const char* r = q + 1;
        size_t g = 0;
        while (r < end && IsDigit(*r) && g < 1000) g = g * 10 + (*r++ - '0');
        if (r < end && *r == '}' && r > q + 1) {
          out += group(g);
          p = r + 1;
          continue;
        }
      }
      // $& is the whole match, $` the text before it and $' the text after it.
      if (*q == '&' || *q == '`' || *q == '\'') {
        if (*q == '&') out += group(0);
        if (*q == '`') out += s.substr(0, spans[0].begin);
        if (*q == '\'') out += s.substr(spans[0].end);
        p = q + 1;
        continue;
      }
    }
    // Everything else is copied as a whole character, including a "$" that starts none of the
    // forms above.
    out.append(p, len);
    p += len;
  }
  return out;
}

}  // namespace

// Only the first match is returned: element 0 is the whole match, then one element per group, with
// an empty text for a group that did not take part.
std::optional<std::vector<std::string>> Match(std::string_view subject,
                                              std::string_view expression) {
  Expression e = MatchExpressionOf(expression);
  Regex re(e.pattern, e.flags);
  std::vector<Span> spans;
  if (!re.Search(subject, 0, spans)) return std::nullopt;
  std::vector<std::string> out;
  for (const Span& span : spans) out.push_back(Piece(subject, span));
  return out;
}

// limit caps the fields. "a,b,c" split on "," with limit 2 gives "a" and "b,c". Captured groups
// are added after each field. An empty match at a field's start or at the text's end is skipped,
// so "abc" split on "" gives "a", "b" and "c".
std::vector<std::string> Split(std::string_view subject, std::string_view expression,
                               size_t limit) {
  std::vector<std::string> pieces;
  if (subject.empty() || limit == 0) return pieces;
  Expression e = MatchExpressionOf(expression);
  Regex re(e.pattern, e.flags);
  size_t fields = 0, pieceStart = 0;
  ForEachMatch(re, subject, [&](const std::vector<Span>& spans) {
    if (fields + 1 >= limit) return false;
    size_t b = spans[0].begin, end = spans[0].end;
    if (b == end && (b == pieceStart || b == subject.size())) return true;
    pieces.emplace_back(subject.substr(pieceStart, b - pieceStart));
    ++fields;
    for (size_t g = 1; g < spans.size(); ++g) pieces.push_back(Piece(subject, spans[g]));
    pieceStart = end;
    return true;
  });
  pieces.emplace_back(subject.substr(pieceStart));
  return pieces;
}

// Without "g" the callback stops after the first match. No match at all gives nothing rather than
// the unchanged text.
std::optional<Substitution> Substitute(std::string_view subject, std::string_view expression) {
  Expression e = ReadSubstitution(expression);
  Regex re(e.pattern, e.flags);
  bool global = e.flags.find('g') != std::string::npos;
  std::string out;
  size_t copied = 0;
  bool any = false;
  ForEachMatch(re, subject, [&](const std::vector<Span>& spans) {
    // The text between the previous match's end and this match is copied first.
    out.append(subject.substr(copied, spans[0].begin - copied));
    out += Expand(e.replacement, subject, spans);
    copied = spans[0].end;
    any = true;
    return global;
  });
  if (!any) return std::nullopt;
  out.append(subject.substr(copied));
  return Substitution{std::move(out), re.Groups()};
}

// ---- transliteration ----

namespace {

// A single byte counts when it is not a lead byte. A double byte needs a lead byte and a trail of
// 40-7E or 80-FC, so the range 81FC-8240 skips 81FD-823F.
bool IsCharacterCode(unsigned code) {
  if (code < 0x100) return !IsLeadByte(static_cast<unsigned char>(code));
  unsigned lead = code >> 8, trail = code & 0xFF;
  return lead <= 0xFF && IsLeadByte(static_cast<unsigned char>(lead)) &&
         ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC));
}

// A code of 100 or more is written as its lead byte and then its trail byte.
void AppendCode(std::string& out, unsigned code) {
  if (code >= 0x100) out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
}

// One character of a list, escapes read.
unsigned ReadListChar(const char*& p, const char* end) {
  // The backslash is dropped. \n, \r and \t are control characters, and any other escaped
  // character stands for itself, so "\-" is a literal "-".
  if (*p == '\\' && p + 1 < end) {
    ++p;
    char c = *p;
    if (c == 'n' || c == 'r' || c == 't') {
      ++p;
      return c == 'n' ? '\n' : c == 'r' ? '\r' : '\t';
    }
  }
  unsigned code = CharCode(p, end);
  p += CharLen(p, end);
  return code;
}

std::vector<unsigned> ExpandList(std::string_view list) {
  std::vector<unsigned> out;
  const char* p = list.data();
  const char* end = p + list.size();
  while (p < end) {
    unsigned first = ReadListChar(p, end);
    // A "-" needs a character after it to make a range, so a "-" at the end, as in "a-", or at the
    // start is literal.
    if (p + 1 < end && *p == '-') {
      ++p;
      unsigned last = ReadListChar(p, end);
      if (last < first) throw RegexError("invalid range in transliteration");
      // Codes that are not characters are left out, and only range expansion counts toward the
      // length limit.
      for (unsigned code = first; code <= last; ++code) {
        if (!IsCharacterCode(code)) continue;
        if (out.size() >= kMaxTranslationList) throw RegexError("transliteration list too long");
        out.push_back(code);
      }
    } else {
      out.push_back(first);
    }
  }
  return out;
}

}  // namespace

// Listed characters map by position. A short replacement list repeats its last character unless d
// deletes the rest, and an empty one maps characters to themselves. With s, runs of one translated
// result merge: tr/a-c/x/ turns "abcd" into "xxxd", and with s into "xd".
std::string Translate(std::string_view subject, std::string_view expression) {
  Expression e = ReadTranslation(expression);
  std::vector<unsigned> from = ExpandList(e.pattern), to = ExpandList(e.replacement);
  bool complement = e.flags.find('c') != std::string::npos;
  bool remove = e.flags.find('d') != std::string::npos;
  bool squeeze = e.flags.find('s') != std::string::npos;
  std::unordered_map<unsigned, size_t> index;
  // emplace keeps the first position of a repeated character, so tr/aa/xy/ maps "a" to "x".
  for (size_t i = 0; i < from.size(); ++i) index.emplace(from[i], i);

  // The character a listed character becomes, or nothing when it is deleted.
  auto target = [&](unsigned code) -> std::optional<unsigned> {
    if (complement) {
      // Under c every unlisted character becomes the last replacement. With an empty list it is
      // deleted under d and kept otherwise.
      if (!to.empty()) return to.back();
      return remove ? std::nullopt : std::optional<unsigned>(code);
    }
    size_t i = index.at(code);
    if (i < to.size()) return to[i];
    if (remove) return std::nullopt;
    return to.empty() ? code : to.back();
  };

  std::string out;
  // Any character left unchanged resets this, so squeezing joins only consecutive translated
  // characters.
  int64_t last = -1;  // the previous translated character, -1 for none
  const char* p = subject.data();
  const char* end = p + subject.size();
  while (p < end) {
    int len = CharLen(p, end);
    unsigned code = CharCode(p, end);
    bool listed = index.count(code) > 0;
    // Under c the listed characters are the ones kept, so this test selects the characters left as
    // they are.
    if (listed == complement) {
      out.append(p, len);
      last = -1;
    } else if (auto t = target(code)) {
      if (!(squeeze && last == *t)) AppendCode(out, *t);
      last = *t;
    }
    p += len;
  }
  return out;
}

}  // namespace miro::regex
