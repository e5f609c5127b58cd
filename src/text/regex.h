// Regular expressions in the Perl style on CP932 text, through Oniguruma
// (Shift_JIS encoding, Perl syntax with named groups).
//
// Expressions are written as Perl writes them, with any ASCII punctuation
// character as the delimiter:
//   m/pattern/flags              match (flags i m s x; g k o are accepted)
//   s/pattern/replacement/flags  substitute (g replaces every match)
//   tr/from/to/flags, y/.../.../ transliterate (flags c d s)
// Inside a pattern an escaped delimiter stays escaped, which the engine reads
// as the plain character. Flags: i ignores case (ASCII letters), m lets ^ and
// $ match at every line feed, s lets "." match a line feed, x allows blanks
// and comments.
//
// A replacement takes $1 ... $99 and ${n} (groups), $& and $0 (the match),
// $` and $' (the text before and behind the match), \1 ... \9, and \n, \r,
// \t; a backslash before any other character gives that character. A group
// that took no part gives "".
//
// Matching stops with an error instead of running away: every search has a
// retry limit.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace miro::regex {

// A bad expression or pattern, or a search that ran over its limit. The
// message (CP932) is Oniguruma's text, or ours for a malformed expression.
class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Expression {
  std::string pattern;      // tr: the from-list
  std::string replacement;  // s: as written; tr: the to-list
  std::string flags;
};

// "m" + delimiter + pattern + delimiter + flags, when the text is one such
// expression whole: a delimiter of ASCII punctuation closed again, and only
// known flags behind it ("madam" and "mail" are none).
std::optional<Expression> ReadMatchExpression(std::string_view text);
// What the match and split commands search for: a well-formed m-expression,
// or else the whole text as the pattern.
Expression MatchExpressionOf(std::string_view text);
// "s/pattern/replacement/flags" and "tr/from/to/flags"; throw RegexError
// when the text is not one.
Expression ReadSubstitution(std::string_view text);
Expression ReadTranslation(std::string_view text);

// A byte range of the subject; begin is npos for a group that took no part.
struct Span {
  size_t begin = std::string_view::npos, end = std::string_view::npos;
  bool Matched() const { return begin != std::string_view::npos; }
};

class Regex {
 public:
  // Throws RegexError with Oniguruma's message for a bad pattern.
  Regex(std::string_view pattern, std::string_view flags);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Number of parenthesised groups.
  size_t Groups() const;
  // The first match starting at byte `from` or later: the whole match, then
  // every group. False when there is none.
  bool Search(std::string_view subject, size_t from, std::vector<Span>& spans) const;
  // A match of at least one character starting exactly at byte `at`.
  bool MatchNotEmptyAt(std::string_view subject, size_t at, std::vector<Span>& spans) const;

 private:
  struct Compiled;
  std::string pattern_;
  unsigned options_;
  std::unique_ptr<Compiled> compiled_;
  mutable std::unique_ptr<Compiled> notEmpty_;  // made on first use
};

// The whole match followed by every group ("" for a group that took no
// part), or nothing without a match. `expression` as MatchExpressionOf reads it.
std::optional<std::vector<std::string>> Match(std::string_view subject,
                                              std::string_view expression);

// The pieces between the matches, with the groups of each match after the
// piece before it, at most `limit` pieces (the last one then holds the rest
// of the text). An empty match splits neither at the start of a piece nor at
// the end of the text; an empty subject has no pieces.
std::vector<std::string> Split(std::string_view subject, std::string_view expression, size_t limit);

struct Substitution {
  std::string text;
  size_t groups;  // parenthesised groups of the pattern
};
// The subject with the first match (every match with g) replaced, or nothing
// when the pattern does not match.
std::optional<Substitution> Substitute(std::string_view subject, std::string_view expression);

// The subject transliterated character by character. Ranges "a-z" run over
// character codes ("ぁ-ん"); with c every character outside the from-list
// becomes the last character of the to-list; with d characters without a
// counterpart are deleted; with s runs of one translated character become
// one. An empty to-list (without d) leaves the characters as they are.
std::string Translate(std::string_view subject, std::string_view expression);

}  // namespace miro::regex
