/*
 * Tests the regex layer on CP932 text: reading m//, s///, tr/// and y/// expressions, then
 * matching, splitting, substituting and translating. Each expression is read into a pattern, an
 * optional replacement and flags before it runs on the subject, and text that is not a well-formed
 * m expression is used as a plain pattern. Several cases use characters whose second byte equals a
 * delimiter or backslash, to check that whole characters are walked. Engine errors and runaway
 * patterns surface as RegexError.
 */
#include "text/regex.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/sjis.h"

namespace miro::regex {
namespace {

// Test texts are written in UTF-8 and handled as CP932.
std::string S(const char* utf8) { return Utf8ToSjis(utf8); }

// Converts every expected UTF-8 piece so lists compare directly with results.
std::vector<std::string> SjisAll(std::vector<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* u : utf8) out.push_back(S(u));
  return out;
}

// "ポ" ends in the byte of "|", "表" in the byte of "\".
TEST(RegexExpressions, OnlyWellFormedMatchExpressions) {
  // An m expression needs its delimiter right after the m, exactly one closing delimiter, and only
  // flag letters after it. "m/a/z" fails on z and "m/a/b/" on the extra part. Letters, a space and
  // a backslash are refused as delimiters, so "madam" stays a plain pattern even though it could
  // parse as d with the flag m.
  struct Case {
    const char* text;
    bool wellFormed;
    const char* pattern;
    const char* flags;
  } cases[] = {
      {"m/abc/", true, "abc", ""},        {"m#a#", true, "a", ""},
      {"m/abc/i", true, "abc", "i"},      {"m/a\\/b/gimsxko", true, "a\\/b", "gimsxko"},
      {"m|ポ|", true, "ポ", ""},          {"m/表/", true, "表", ""},
      {"m/a\\\\/", true, "a\\\\", ""},    {"m//", true, "", ""},
      {"madam", false, "", ""},           {"mail", false, "", ""},
      {"m/abc", false, "", ""},           {"m/a/z", false, "", ""},
      {"m/a/b/", false, "", ""},          {"m", false, "", ""},
      {"m a ", false, "", ""},            {"abc", false, "", ""},
      {"m\\a\\", false, "", ""},          {"m|ポ", false, "", ""},
  };
  for (const Case& c : cases) {
    auto e = ReadMatchExpression(S(c.text));
    ASSERT_EQ(e.has_value(), c.wellFormed) << c.text;
    if (!e) {
      EXPECT_EQ(MatchExpressionOf(S(c.text)).pattern, S(c.text)) << "a plain pattern";
      continue;
    }
    EXPECT_EQ(e->pattern, S(c.pattern)) << c.text;
    EXPECT_EQ(e->flags, c.flags) << c.text;
  }
}

// A substitution needs s immediately followed by the delimiter, three delimiters and only known
// flags, so e is refused. Translations accept tr or y, and g is not a translation flag.
TEST(RegexExpressions, SubstitutionsAndTranslations) {
  Expression s = ReadSubstitution(S("s#(表)#[$1]#g"));
  EXPECT_EQ(s.pattern, S("(表)"));
  EXPECT_EQ(s.replacement, "[$1]");
  EXPECT_EQ(s.flags, "g");
  for (const char* bad : {"s/a/b", "s/a/b/e", "x/a/b/", "s", "m/a/", "sa/b/c/"})
    EXPECT_THROW(ReadSubstitution(bad), RegexError) << bad;
  Expression t = ReadTranslation("tr/a-z/A-Z/d");
  EXPECT_EQ(t.pattern, "a-z");
  EXPECT_EQ(t.replacement, "A-Z");
  EXPECT_EQ(ReadTranslation("y,a,b,").replacement, "b");
  for (const char* bad : {"tr/a/b", "tr/a/b/g", "t/a/b/", "tra/b/c/"})
    EXPECT_THROW(ReadTranslation(bad), RegexError) << bad;
}

// The result holds the whole match and then every group; a group that took no part, like (ドル)?,
// gives an empty string. A named group counts like a numbered one. i, m and s change case
// matching, ^ and . as in Perl. Matching walks whole characters, so [ソ] finds ソ itself.
TEST(RegexMatch, WholeMatchAndGroups) {
  struct Case {
    const char* subject;
    const char* expression;
    std::vector<const char*> expected;  // empty: no match
  } cases[] = {
      {"価格は1200円です", "(\\d+)円", {"1200円", "1200"}},
      {"価格は1200円です", "m/(\\d+)(ドル)?円/", {"1200円", "1200", ""}},
      {"東京都港区", "m#^(.+?[都道府県])(.+)$#", {"東京都港区", "東京都", "港区"}},
      {"ABC", "m/b/i", {"B"}},
      {"ABC", "m/b/", {}},
      {"a\nb", "m/^b/", {}},
      {"a\nb", "m/^b/m", {"b"}},
      {"a\nb", "m/a.b/", {}},
      {"a\nb", "m/a.b/s", {"a\nb"}},
      {"表ソ", "[ソ]", {"ソ"}},
      {"ポ|", "\\|", {"|"}},
      {"カタかなカ", "[ぁ-ん]+", {"かな"}},
      {"madam", "madam", {"madam"}},
      {"x/y", "m/x\\/y/", {"x/y"}},
      {"2024-01-15", "(?<y>\\d+)-(\\d+)-(\\d+)", {"2024-01-15", "2024", "01", "15"}},
      {"", "a*", {""}},
  };
  for (const Case& c : cases) {
    auto m = Match(S(c.subject), S(c.expression));
    if (c.expected.empty()) {
      EXPECT_FALSE(m) << c.expression;
      continue;
    }
    ASSERT_TRUE(m) << c.expression;
    EXPECT_EQ(*m, SjisAll(c.expected)) << c.expression;
  }
}

// Empty pieces between separators, and a trailing one, are kept, but empty input gives none.
// Groups in the separator are placed between the pieces, and an empty pattern splits between
// characters. b* splits abc into a and c, because its empty matches add no pieces.
TEST(RegexSplit, PiecesGroupsAndLimit) {
  struct Case {
    const char* subject;
    const char* expression;
    std::vector<const char*> expected;
  } cases[] = {
      {"a,b,,c", ",", {"a", "b", "", "c"}},
      {"a,b,", ",", {"a", "b", ""}},
      {",a", ",", {"", "a"}},
      {"りんご、みかん、ぶどう", "、", {"りんご", "みかん", "ぶどう"}},
      {"a1b22c", "m/\\d+/", {"a", "b", "c"}},
      {"a1b", "(\\d)", {"a", "1", "b"}},
      {"abc", "", {"a", "b", "c"}},
      {"abc", "b*", {"a", "c"}},
      {"あいう", "", {"あ", "い", "う"}},
      {"abc", "x", {"abc"}},
      {"", ",", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Split(S(c.subject), S(c.expression), 1000), SjisAll(c.expected)) << c.expression;

  // The limit caps the piece count, and the last piece keeps the rest unsplit. With 1500 "x,"
  // pairs and a limit of 1000, piece 999 holds the remaining 501 pairs, which is 1002 bytes.
  EXPECT_EQ(Split("a,b,c", ",", 2), (std::vector<std::string>{"a", "b,c"}));
  std::string many;
  for (int i = 0; i < 1500; ++i) many += "x,";
  auto pieces = Split(many, ",", 1000);
  ASSERT_EQ(pieces.size(), 1000u);
  EXPECT_EQ(pieces[998], "x");
  EXPECT_EQ(pieces[999].size(), 501u * 2);
}

TEST(RegexSubstitute, ReplacementsAndEmptyMatches) {
  struct Case {
    const char* subject;
    const char* expression;
    const char* expected;  // nullptr: no match
  } cases[] = {
      {"1200円と300円", "s/(\\d+)円/$1 yen/", "1200 yenと300円"},
      {"1200円と300円", "s/(\\d+)円/$1 yen/g", "1200 yenと300 yen"},
      {"abc", "s/b/[$&]/", "a[b]c"},
      {"abc", "s/b/[$0]/", "a[b]c"},
      {"abc", "s/b/[$`|$']/", "a[a|c]c"},
      {"abc", "s/(b)/${1}0/", "ab0c"},
      {"abc", "s/(b)/\\1\\n\\t\\$\\\\/", "ab\n\t$\\c"},
      {"abc", "s/(b)(x)?/<$2>/", "a<>c"},
      {"abc", "s/b/$9/", "ac"},
      {"a/c", "s/\\//表ソ/", "a表ソc"},
      {"abc", "s/b*/-/g", "-a--c-"},
      {"aaa", "s/a*?/-/g", "-------"},
      {"あいう", "s//-/g", "-あ-い-う-"},
      {"ABC", "s/b/x/i", "AxC"},
      {"abc", "s/x/y/", nullptr},
      {"", "s/x/y/", nullptr},
      {"", "s/^/y/", "y"},
  };
  for (const Case& c : cases) {
    auto r = Substitute(S(c.subject), S(c.expression));
    if (!c.expected) {
      EXPECT_FALSE(r) << c.expression;
      continue;
    }
    ASSERT_TRUE(r) << c.expression;
    EXPECT_EQ(r->text, S(c.expected)) << c.expression;
  }
  // groups is the number of capture groups in the pattern, whether or not they took part.
  EXPECT_EQ(Substitute("ab", "s/(a)(b)/x/")->groups, 2u);
  EXPECT_EQ(Substitute("ab", "s/a/x/")->groups, 0u);
}

// tr maps each search character to the one at the same place in the replacement, and the last
// replacement character repeats when the list is shorter (abc to xy gives xyy). A leading or
// escaped - is literal. d deletes search characters that have no partner, c complements the list,
// and s squeezes runs into one character. An empty replacement without d leaves the text as it
// was. Ranges cover double-byte characters; ゔ lies past ん and is not changed.
TEST(RegexTranslate, ListsRangesAndFlags) {
  struct Case {
    const char* subject;
    const char* expression;
    const char* expected;
  } cases[] = {
      {"hello", "tr/a-z/A-Z/", "HELLO"},
      {"ひらがなゔ", "tr/ぁ-ん/ァ-ン/", "ヒラガナゔ"},
      {"a-b", "tr/a\\-/x_/", "x_b"},
      {"a-b", "tr/-a/_x/", "x_b"},
      {"hello", "tr/a-y//d", ""},
      {"hello", "tr/l//d", "heo"},
      {"hello", "tr/lo/L/d", "heLL"},
      {"hello world", "tr/a-z//cd", "helloworld"},
      {"hello  world", "tr/a-z/_/c", "hello__world"},
      {"aabbccdd", "tr/a-c//s", "abcdd"},
      {"hello", "tr/a-z//", "hello"},
      {"abc", "tr/abc/xy/", "xyy"},
      {"a\tb", "tr/\\t/ /", "a b"},
      {"表ソ", "y/表/ソ/", "ソソ"},
      {"ポ|", "tr/|/!/", "ポ!"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Translate(S(c.subject), S(c.expression)), S(c.expected)) << c.expression;
  // A descending range is an error.
  EXPECT_THROW(Translate("a", "tr/z-a/x/"), RegexError);
}

// The engine's own text for an unclosed group reaches what(). (x+x+)+y against a run of x with no
// y backtracks exponentially; each call must throw instead of hanging, and all of them together
// must finish within 20 seconds.
TEST(RegexErrors, EngineMessagesAndRunawayPatterns) {
  try {
    Match("a", "(a");
    ADD_FAILURE() << "no error";
  } catch (const RegexError& e) {
    EXPECT_STREQ(e.what(), "end pattern with unmatched parenthesis");
  }
  EXPECT_THROW(Match("a", "m/[b/"), RegexError);
  EXPECT_THROW(Substitute("a", "s/(/x/"), RegexError);
  auto start = std::chrono::steady_clock::now();
  std::string subject(40, 'x');
  EXPECT_THROW(Match(subject, "(x+x+)+y"), RegexError);
  EXPECT_THROW(Split(subject + subject, "(x+x+)+y", 1000), RegexError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A broken double-byte character at the end of the subject (a lone CP932
// lead byte) makes the engine report a match that runs past the subject:
// every span stays inside it, and splitting and substituting never throw.
TEST(RegexBrokenSubject, SpansStayInsideTheSubject) {
  // Each subject ends in a lone lead byte. Every pattern goes through Match, Split and Substitute,
  // and only the piece sizes and the absence of exceptions are checked.
  for (std::string subject : {std::string("\x83"), std::string("a\x83"), std::string("\x83\x83"),
                              std::string("ab\x81")}) {
    for (const char* pattern : {"\\W", "\\w", ".", "\\W*", "(\\W)", "$", "\\X"}) {
      SCOPED_TRACE(pattern);
      auto matched = Match(subject, pattern);
      if (matched)
        for (const auto& piece : *matched) EXPECT_LE(piece.size(), subject.size());
      auto pieces = Split(subject, pattern, 1000);
      for (const auto& piece : pieces) EXPECT_LE(piece.size(), subject.size());
      EXPECT_NO_THROW(Substitute(subject, std::string("s/") + pattern + "/x/g"));
    }
  }
}

}  // namespace
}  // namespace miro::regex
