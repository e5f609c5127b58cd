/*
 * Tests for the lexer's readers and character tests, run on CP932 text. Each case is written in
 * UTF-8, turned into CP932 by S, and read by a reader that takes the position by reference and
 * moves it past what it consumed. The taken token and the untouched rest are then turned back into
 * UTF-8 by U, so a failing case prints readably. Unclosed forms must throw std::runtime_error, and
 * its CP932 message is compared after the same conversion.
 */
#include "core/lexer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "core/sjis.h"

namespace miro {
namespace {

std::string S(std::string_view utf8) { return Utf8ToSjis(utf8); }
std::string U(std::string_view sjis) { return SjisToUtf8(sjis); }

// What a reader took and what it left, both in UTF-8.
struct Read {
  std::string taken;
  std::string rest;
  bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Read& r) {
  return os << "{taken \"" << r.taken << "\", rest \"" << r.rest << "\"}";
}

// The reader moves p, so the rest is formed from p only after the call, as the span from the new p
// to end; for "123abc" that gives taken "123" and rest "abc".
template <typename Reader>
Read ReadWith(Reader reader, std::string_view utf8) {
  std::string text = S(utf8);
  const char* p = text.data();
  const char* end = p + text.size();
  std::string taken(reader(p, end));
  return {U(taken), U(std::string_view(p, end - p))};
}

struct ReaderCase {
  const char* text;
  Read expected;
};

TEST(ReadWord, StopsAtEveryDelimiterAndNowhereElse) {
  // Each delimiter is put between "ab" and "c": the word must stop in front of it and leave p on
  // the delimiter itself, not past it.
  const std::string delimiters = "\t\r \"`#%&()*+,-/:;<=>?\\^";
  for (char d : delimiters) {
    std::string text = std::string("ab") + d + "c";
    const char* p = text.data();
    EXPECT_EQ(ReadWord(p, text.data() + text.size()), "ab") << "delimiter " << int(d);
    EXPECT_EQ(*p, d);
  }
  // Half-width ideographic comma.
  std::string text = "ab\xA4" "c";
  const char* p = text.data();
  EXPECT_EQ(ReadWord(p, text.data() + text.size()), "ab");
  // Everything else belongs to the word, LF included.
  const std::string inside = "x\n'.!$@|[]_~{}9y";
  p = inside.data();
  EXPECT_EQ(ReadWord(p, inside.data() + inside.size()), inside);
}

TEST(ReadWord, TwoByteCharactersAndBlanks) {
  // Wrapping ReadWord in a lambda hands ReadWith one callable object of its own type.
  auto word = [](const char*& p, const char* end) { return ReadWord(p, end); };
  const ReaderCase cases[] = {
      // Trail bytes 5C (表, ソ), 5E (タ) and 7C (ポ) are not delimiters.
      {"表示ソタポ=1", {"表示ソタポ", "=1"}},
      {"  \t言う、", {"言う、", ""}},  // "、" is two bytes, not the byte A4
      {",a", {"", ",a"}},             // commas are not skipped
      {"能力の", {"能力の", ""}},
      {"", {"", ""}},
  };
  // Leading spaces and tabs are skipped but a leading comma is not, so ",a" takes nothing and
  // keeps the whole text.
  for (const auto& c : cases) EXPECT_EQ(ReadWith(word, c.text), c.expected) << c.text;
  // A lead byte at the very end is a one-byte character.
  std::string text = "ab\x95";
  // The lone lead byte 0x95 has no trail byte inside the range, so it is taken as a one-byte
  // character and the read stops at end.
  const char* p = text.data();
  EXPECT_EQ(ReadWord(p, text.data() + text.size()), text);
}

TEST(ReadNumber, Forms) {
  auto number = [](const char*& p, const char* end) { return ReadNumber(p, end); };
  // "$" reads hexadecimal and gives back decimal text: "$FF" gives "255", "$" alone gives "0", and
  // 17 hex digits give "0". A sign with no digits is still taken. After a fraction any exponent is
  // taken. After whole digits, E15, e16 and E-7 are taken, while E3, E14 and E-5 are left behind.
  const ReaderCase cases[] = {
      {"123abc", {"123", "abc"}},
      {" ,\t12", {"12", ""}},
      {"-5を", {"-5", "を"}},
      {"+5", {"+5", ""}},
      {"$FF;", {"255", ";"}},
      {"$ff", {"255", ""}},
      {"-$10", {"-16", ""}},
      {"$", {"0", ""}},
      {"$zz", {"0", "zz"}},
      {"$10000000000000000", {"0", ""}},  // does not fit: 0
      {"1.5", {"1.5", ""}},
      {"1.", {"1", "."}},
      {"1.x", {"1", ".x"}},
      {"1.5E3", {"1.5E3", ""}},
      {"1.5e-3", {"1.5e-3", ""}},
      {"1.5E+3x", {"1.5E+3", "x"}},
      {"1.5E", {"1.5", "E"}},
      {"1.5E-", {"1.5", "E-"}},
      {"1E3", {"1", "E3"}},  // after whole digits, only the formatter's exponents
      {"1E15", {"1E15", ""}},
      {"2e16x", {"2e16", "x"}},
      {"1E-7", {"1E-7", ""}},
      {"1E14", {"1", "E14"}},
      {"1E-5", {"1", "E-5"}},
      {"-", {"-", ""}},
      {"+x", {"+", "x"}},
      {"x", {"", "x"}},
      {"12.34.5", {"12.34", ".5"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadWith(number, c.text), c.expected) << c.text;
}

TEST(ReadLiteral, Forms) {
  auto literal = [](const char*& p, const char* end) { return ReadLiteral(p, end); };
  // Double quotes escape with a backslash and backquotes with a doubled backquote. "@@" takes the
  // next character as its own closing mark, so "@@ソ表ソ" ends at the second ソ. Neither the trail
  // byte 5C of 表 nor a full-width yen sign escapes anything.
  const ReaderCase cases[] = {
      {"\"abc\"と", {"\"abc\"", "と"}},
      {"\"a\\\"b\"c", {"\"a\\\"b\"", "c"}},
      {"\"a\\\\\"c", {"\"a\\\\\"", "c"}},
      {"\"表ソ\"x", {"\"表ソ\"", "x"}},  // trail byte 5C does not escape
      {"\"\"x", {"\"\"", "x"}},
      {"`a``b`c", {"`a``b`", "c"}},
      {"`表`", {"`表`", ""}},
      {"``", {"``", ""}},
      {"@@#abc#を", {"@@#abc#", "を"}},
      {"@@#a\\#b#c", {"@@#a\\#b#", "c"}},
      {"@@#a￥#b#c", {"@@#a￥#b#", "c"}},
      {"@@「a」b「", {"@@「a」b「", ""}},
      {"@@ソ表ソ", {"@@ソ表ソ", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadWith(literal, c.text), c.expected) << c.text;
}

TEST(ReadLiteral, Unclosed) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"abc", "対応するカッコ \" または 」 がありません。"},
      {"\"abc\\\"", "対応するカッコ \" または 」 がありません。"},
      {"`abc``", "対応するカッコ ` または 』 がありません。"},
      {"@@#abc", "対応するカッコ#がありません。"},
      {"@@「abc", "対応するカッコ「がありません。"},
      {"@@", "対応するカッコがありません。"},
  };
  // e.what() holds CP932 text, so it is converted before it is compared with the UTF-8 message.
  for (const auto& [text, message] : cases) {
    std::string t = S(text);
    const char* p = t.data();
    try {
      ReadLiteral(p, t.data() + t.size());
      ADD_FAILURE() << "no error for " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(U(e.what()), message) << text;
    }
  }
}

TEST(ReadLiteral, LengthLimit) {
  // The closing quote lies beyond the limit: the literal is not closed.
  std::string t = "\"abc\"";
  // The end pointer sits at offset 3, so the closing quote at offset 4 is never seen.
  const char* p = t.data();
  EXPECT_THROW(ReadLiteral(p, t.data() + 3), std::runtime_error);
}

TEST(ReadParen, NestingAndLiterals) {
  auto paren = [](const char*& p, const char* end) { return ReadParen(p, end); };
  // The result leaves out the outer parentheses. Leading blanks and commas are skipped, and
  // parentheses inside a literal neither open nor close a level.
  const ReaderCase cases[] = {
      {"(1+(2*3))を", {"1+(2*3)", "を"}},
      {" , (a)b", {"a", "b"}},
      {"(\"a)b\")c", {"\"a)b\"", "c"}},
      {"(`(`)", {"`(`", ""}},
      {"(@@#)#)x", {"@@#)#", "x"}},
      {"(表ソ)", {"表ソ", ""}},
      {"()", {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadWith(paren, c.text), c.expected) << c.text;
}

TEST(ReadParen, Unclosed) {
  // When a literal inside the parentheses is left open, the literal's message is the one thrown,
  // not the parenthesis message.
  const std::pair<const char*, const char*> cases[] = {
      {"(a", "\")\"が対応していません。"},
      {"((a)", "\")\"が対応していません。"},
      {"(\")\"", "\")\"が対応していません。"},
      {"(\"a)", "対応するカッコ \" または 」 がありません。"},
  };
  for (const auto& [text, message] : cases) {
    std::string t = S(text);
    const char* p = t.data();
    try {
      ReadParen(p, t.data() + t.size());
      ADD_FAILURE() << "no error for " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(U(e.what()), message) << text;
    }
  }
}

TEST(ReadLineMarker, NumberOrMinusOne) {
  // A marker is CR LF, optional spaces, digits and a colon; a missing colon or missing digits
  // gives -1.
  const std::pair<const char*, int> cases[] = {
      {"\r\n12:x", 12}, {"\r\n  3:", 3}, {"\r\nx", -1}, {"\r\n12", -1}, {"", -1},
  };
  for (const auto& [text, n] : cases) {
    std::string t = text;
    const char* p = t.data();
    EXPECT_EQ(ReadLineMarker(p, t.data() + t.size()), n) << text;
  }
}

TEST(EndsWithChar, OnlyOnACharacterBoundary) {
  // EndsWithChar checks only whole characters, while EndsWith compares plain bytes, so only
  // EndsWith finds "\" at the end of 能 (94 5C).
  EXPECT_TRUE(EndsWithChar(S("能力は"), S("は")));
  // "能" is 94 5C: a token ending in the byte "\" does not end in the character "\".
  EXPECT_FALSE(EndsWithChar(S("能"), "\\"));
  EXPECT_TRUE(EndsWith(S("能"), "\\"));
  EXPECT_TRUE(EndsWithChar(S("a\\"), "\\"));
}

TEST(CharacterSets, OperatorsAndPairs) {
  for (char c : std::string("%&*+-/<=>^|")) EXPECT_TRUE(IsOperatorChar(c)) << c;
  for (char c : std::string("!(),.:;?@\\")) EXPECT_FALSE(IsOperatorChar(c)) << c;
  for (char c : std::string("&<=>|")) EXPECT_TRUE(IsPairChar(c)) << c;
  for (char c : std::string("%*+-/^")) EXPECT_FALSE(IsPairChar(c)) << c;
  // '|' counts as an operator but does not split a word, which matches the ReadWord test above.
  EXPECT_FALSE(IsWordDelimiter('|'));
  EXPECT_FALSE(IsWordDelimiter('\n'));
}

}  // namespace
}  // namespace miro
