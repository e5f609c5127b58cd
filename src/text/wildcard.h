// The runtime's own wildcard patterns, used by "マッチ", the table searches,
// the FTP listing and the window search.
//
//   *        any run of characters (shortest first; see below)
//   ?        any one character
//   #        one digit 0-9 (half-width only)
//   [a-z・]  one character of a class: characters and ranges (either order),
//            \n for the codes 0A-0D, \t for a tab
//   [!...]   one character not in the class
//   [*...]   zero or more characters of the class, [+...] one or more; the
//            run stops before the character written right after "]"
//   [=a|b|c] one of the alternatives, the longest tried first
//   ( )      pick-up marks: the text matched between them is picked up
//   \x       the character x itself; \n is CR LF, \t a tab
//
// Texts are CP932 and are matched character by character; the subject text is
// always literal ("[x]" in it is just those three characters).
//
// "*" and the alternatives backtrack: a whole-text match tries every way
// ("*.txt" matches "a.txt.txt", "*a" matches "banana"). A prefix match takes
// the first way found, each "*" taking as little as it can, except a "*" with
// nothing but pick-up marks after it, which takes the rest of the text.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace miro::wildcard {

// A pattern the engine cannot read; the message is CP932.
class WildcardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PrefixMatch {
  std::string matched;               // the beginning of the text that matched
  std::string rest;                  // the text behind it
  std::vector<std::string> pickups;  // the picked-up texts, in order
};

namespace detail {

enum class Kind {
  Char,
  Any,
  Digit,
  Star,
  Class,
  ZeroOrMore,
  OneOrMore,
  Alternatives,
  PickFrom,
  PickTo
};

struct Range {
  unsigned lo, hi;  // character codes: the byte, or lead byte * 256 + trail byte
};

struct Element {
  Kind kind = Kind::Char;
  std::string text;                       // Char: the character; runs: the stop character
  bool negated = false;                   // classes and alternatives
  std::vector<Range> ranges;              // classes and runs
  std::vector<std::string> alternatives;  // longest first
  bool takesRest = false;                 // Star: only pick-up marks follow
};

}  // namespace detail

class Pattern {
 public:
  // Throws WildcardError for a bad bracket element.
  explicit Pattern(std::string_view pattern);

  // True when the whole text matches the whole pattern.
  bool Matches(std::string_view text) const;
  // The pattern matched against a beginning of the text.
  std::optional<PrefixMatch> MatchPrefix(std::string_view text) const;

 private:
  struct Run;
  struct Frame;
  static bool Step(const detail::Element& e, Run& run);
  bool Search(Run& run) const;
  std::optional<size_t> NextWay(Frame& frame, const Run& run, size_t starFailedFrom) const;

  std::vector<detail::Element> elements_;
};

// Shorthands that compile the pattern for one use.
bool Matches(std::string_view text, std::string_view pattern);
std::optional<PrefixMatch> MatchPrefix(std::string_view pattern, std::string_view text);

}  // namespace miro::wildcard
