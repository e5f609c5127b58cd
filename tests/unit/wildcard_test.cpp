/*
 * Tests the wildcard matcher through three entry points. Matches compares a whole text with a
 * pattern. MatchPrefix matches a leading part and returns the matched text, the rest and the
 * pick-up groups. Constructing a Pattern reports bad syntax as WildcardError. Patterns and texts
 * are written in UTF-8 and converted to CP932 by S, so double-byte characters whose trail bytes
 * look like ASCII symbols get exercised; a plain recursive matcher checks random patterns over
 * "ab*?", and a timing test bounds patterns full of stars.
 */
#include "text/wildcard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

#include "core/sjis.h"

namespace miro::wildcard {
namespace {

// Test texts are written in UTF-8 and handled as CP932.
std::string S(const char* utf8) { return Utf8ToSjis(utf8); }

// Each row pairs a pattern and a text with the expected whole-text result; the comments inside
// group the rows by the rule they show.
TEST(WildcardMatch, WholeText) {
  struct Case {
    const char* pattern;
    const char* text;
    bool expected;
  } cases[] = {
      {"a?c", "abc", true},         {"a?c", "ac", false},         {"a*", "a", true},
      {"a*", "abc", true},          {"*", "", true},              {"", "", true},
      {"", "a", false},             {"#-#", "1-2", true},         {"#-#", "１-2", false},
      {"[0-9]x", "5x", true},       {"[!0-9]x", "ax", true},      {"[!0-9]x", "5x", false},
      {"[+0-9]円", "120円", true},  {"[+0-9]円", "円", false},    {"[*0-9]円", "円", true},
      {"[=cat|dog]s", "dogs", true}, {"[=cat|dog]s", "cows", false},
      {"\\*", "*", true},           {"\\*", "a", false},          {"a\\nb", "a\r\nb", true},
      {"a\\tb", "a\tb", true},      {"\\\\", "\\", true},         {"a\\", "a\\", true},
      // "*" backtracks where the whole text must match.
      {"*a", "ba", true},           {"*a", "banana", true},       {"*.txt", "a.b.txt", true},
      {"*.txt", "a.txt.txt", true}, {"*.txt", "a.txt.doc", false}, {"a*b*c", "aXbYbZc", true},
      {"*", "anything", true},      {"**", "ab", true},           {"?*?", "a", false},
      // Characters compare whole: trail bytes are no ASCII symbols.
      {"ア", "A", false},           {"?", "ア", true},            {"??", "ア", false},
      {"[ア]", "ア", true},         {"[A]", "ア", false},         {"*ソ", "表ソ", true},
      {"表*", "表\\", true},        {"[ぁ-ん]*", "ひらがな", true}, {"[ん-ぁ]", "あ", true},
      {"[ア-ン]", "あ", false},     {"*ポ", "ポ|ポ", true},
      // Class members: "\n" stands for 0A-0D, "\t" for a tab.
      {"a[\\n]b", "a\rb", true},    {"a[\\t]b", "a\tb", true},    {"[a-]", "-", true},
      {"[-a]", "-", true},          {"[!a]", "", false},
      // The subject is literal text.
      {"[x]", "[x]", false},        {"\\[x]", "[x]", true},       {"?x?", "[x]", true},
      {"a*", "a*", true},           {"#", "#", false},
      // Runs stop before the character written behind them.
      {"[*a-z]z", "abcz", true},    {"[*a-z]", "abc", true},      {"[+a-z]", "", false},
      {"[*a-z](z)", "az", true},    {"[!*0-9]x", "abx", true},
      // Alternatives: empty entries count; the longest is tried first, and a
      // whole-text match tries the others too.
      {"[=a|ab|abc]", "abc", true}, {"[=a|ab|abc]c", "abc", true}, {"[=ab|a]bc", "abc", true},
      {"x[=|y]z", "xz", true},      {"x[=|y]z", "xyz", true},     {"x[=y|]z", "xz", false},
      {"[=]", "", false},           {"[!=ab|cd]x", "zx", true},   {"[!=ab|cd]x", "ax", true},
      {"[!=ab|cd]b", "ab", false},  {"[=あい|う]え", "あいえ", true},
      // Pick-up marks consume nothing.
      {"(a)(*)", "abc", true},      {"()", "", true},             {"a(*)c", "abbc", true},
      // "?" at the end moves the cursor past it, which is not the end.
      {"a?", "a", false},           {"a?*", "a", true},
  };
  // Matches takes the text first and the pattern second, the reverse of MatchPrefix; both go
  // through S so CP932 bytes are compared, while the UTF-8 originals go into the failure message.
  for (const Case& c : cases)
    EXPECT_EQ(Matches(S(c.text), S(c.pattern)), c.expected)
        << "pattern " << c.pattern << " text " << c.text;
}

// Rows give the expected matched prefix, the remaining text and the pick-ups in returned order:
// for "((a)b)" the inner group "a" comes before "ab", and "*b" on "abcb" stops at the first "b",
// leaving "cb".
TEST(WildcardPrefix, MatchedPartRestAndPickups) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* matched;
    const char* rest;
    std::vector<const char*> pickups;
  } cases[] = {
      {"(*)=", "key=value", "key=", "value", {"key"}},
      {"(*)=*", "key=value", "key=value", "", {"key"}},
      {"*", "abc", "abc", "", {}},
      {"(*)", "abc", "abc", "", {"abc"}},
      {"a*", "abc", "abc", "", {}},
      {"*b", "abcb", "ab", "cb", {}},
      {"(#)(#)", "123", "12", "3", {"1", "2"}},
      {"((a)b)", "abc", "ab", "c", {"a", "ab"}},
      {"(a)()", "ab", "a", "b", {"a"}},
      {"()a", "ab", "a", "b", {""}},
      {"[=a|ab|abc]", "abcd", "abc", "d", {}},
      {"[+0-9]", "120円", "120", "円", {}},
      {"(*)\\n", "一行目\r\n二行目", "一行目\r\n", "二行目", {"一行目"}},
      {"*(*)x", "abx", "abx", "", {"ab"}},
      {"?", "", "", "", {}},
      {"<(*)>", "<表>ソ", "<表>", "ソ", {"表"}},
  };
  for (const Case& c : cases) {
    auto m = MatchPrefix(S(c.pattern), S(c.text));
    // ASSERT ends the test on a failed match, so the dereferences below never touch an empty
    // result.
    ASSERT_TRUE(m) << c.pattern;
    EXPECT_EQ(m->matched, S(c.matched)) << c.pattern;
    EXPECT_EQ(m->rest, S(c.rest)) << c.pattern;
    std::vector<std::string> pickups;
    for (const char* p : c.pickups) pickups.push_back(S(p));
    EXPECT_EQ(m->pickups, pickups) << c.pattern;
  }
  // Plain ASCII, so no S is needed: the first letter cannot match, a "+" run finds no digit at the
  // start, and a subject "[x]" is not read as a class.
  EXPECT_FALSE(MatchPrefix("b*", "abc"));
  EXPECT_FALSE(MatchPrefix("[+0-9]", "x1"));
  EXPECT_FALSE(MatchPrefix("[x]", "[x]"));
}

// Only the pattern is parsed; the rest keeps "[x]", the backslash and "表" byte for byte.
TEST(WildcardPrefix, KeepsTheSubjectLiteral) {
  auto m = MatchPrefix("a", S("a[x]\\表"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->rest, S("[x]\\表"));
}

// A backslash inside brackets other than \t or \n, an unclosed bracket, and a "[*...]" or "[+...]"
// run followed by "*", "?" or "#", even after an opening "(", all throw; a run at the end or
// before ")" and an escape inside an alternative list do not.
TEST(WildcardErrors, BracketSyntax) {
  EXPECT_THROW(Pattern("[\\x]"), WildcardError);
  EXPECT_THROW(Pattern("[a\\"), WildcardError);
  EXPECT_THROW(Pattern("[*0-9]*"), WildcardError);
  EXPECT_THROW(Pattern("[+0-9](?"), WildcardError);
  EXPECT_THROW(Pattern("[*0-9]#"), WildcardError);
  EXPECT_NO_THROW(Pattern("[*0-9]"));
  EXPECT_NO_THROW(Pattern("[*0-9])x"));
  EXPECT_NO_THROW(Pattern("[=\\x|y]"));
  // The message is compared after S, so WildcardError carries CP932 text; if nothing is thrown
  // these blocks check nothing.
  try {
    Pattern("[\\x]");
  } catch (const WildcardError& e) {
    EXPECT_EQ(e.what(), S("ワイルドカードの[ ]中で\\記号を使うときは、\\t,\\nしか許されていません。"));
  }
  try {
    Pattern("[*a]?");
  } catch (const WildcardError& e) {
    EXPECT_EQ(e.what(), S("ワイルドカード[*...]に続けてワイルドカードを書くことは出来ません。"));
  }
}

// Patterns of "*", "?" and letters against a plain recursive matcher. A "?"
// at the end of the text moves past it (over), where only a last "*" brings
// the cursor back to the end; "**" is one "*".
bool Reference(std::string_view p, std::string_view t, int over = 0) {
  // An empty pattern succeeds only when the text is used up and no "?" has run past its end; "a?"
  // on "a" sets over to 1 and fails here.
  if (p.empty()) return t.empty() && over == 0;
  if (p[0] == '*') {
    while (p.size() > 1 && p[1] == '*') p.remove_prefix(1);
    // A last "*" returns true even when over is nonzero, which is how "a?*" matches "a".
    if (p.size() == 1) return true;
    // A star that is not last tries every split of t, but only while over is 0.
    for (size_t k = 0; over == 0 && k <= t.size(); ++k)
      if (Reference(p.substr(1), t.substr(k))) return true;
    return false;
  }
  // At the end of the text "?" consumes nothing and counts one step past it instead of failing.
  if (p[0] == '?') return t.empty() ? Reference(p.substr(1), t, over + 1)
                                    : Reference(p.substr(1), t.substr(1), over);
  // Letters compare byte by byte, so the reference is only fed ASCII.
  return !t.empty() && p[0] == t[0] && Reference(p.substr(1), t.substr(1), over);
}

TEST(WildcardMatch, AgreesWithPlainBacktracking) {
  // A fixed seed makes the 3000 cases the same on every run, so a reported pattern and text can be
  // replayed.
  std::mt19937 random(6);
  auto word = [&](const char* alphabet, size_t size, size_t maxLength) {
    // The length is drawn from 0 to maxLength and each character from the first size characters of
    // the alphabet.
    std::string s(random() % (maxLength + 1), ' ');
    for (char& c : s) c = alphabet[random() % size];
    return s;
  };
  for (int n = 0; n < 3000; ++n) {
    // Patterns of at most 6 characters and texts of at most 7 keep the reference's search cheap;
    // both are ASCII, so no S.
    std::string pattern = word("ab*?", 4, 6), text = word("ab", 2, 7);
    EXPECT_EQ(Matches(text, pattern), Reference(pattern, text))
        << "pattern " << pattern << " text " << text;
  }
}

// A matcher that retried every split for each star would take far too long on eight stars over
// 3000 characters or on 5000 stars; all three calls must finish within 5 seconds.
TEST(WildcardMatch, ManyStarsStayFast) {
  std::string text(3000, 'a');
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Matches(text, "*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(Matches(text + "b", "*a*a*a*a*a*a*a*a*b"));
  // The 5000 stars act as one, and the text holds no "b", so the answer is false.
  EXPECT_FALSE(Matches(text, std::string(5000, '*') + "b"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace miro::wildcard
