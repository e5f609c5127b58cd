#include "text/jconv.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "core/sjis.h"

namespace miro::jconv {
namespace {

std::string S(const char* utf8) { return Utf8ToSjis(utf8); }

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Every two-byte Shift_JIS code: lead bytes 81-9F and E0-FC, trail bytes
// 40-7E and 80-FC, whether a character is assigned there or not.
std::vector<std::string> AllDoubleByteCodes() {
  std::vector<std::string> codes;
  for (int s1 = 0x81; s1 <= 0xFC; ++s1) {
    if (s1 >= 0xA0 && s1 < 0xE0) continue;
    for (int s2 = 0x40; s2 <= 0xFC; ++s2)
      if (s2 != 0x7F) codes.push_back(Bytes({s1, s2}));
  }
  return codes;
}

// glibc's conversion of the text, or nothing when it refuses it.
std::optional<std::string> Iconv(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t left = in.size(), room = out.size();
  char* dst = out.data();
  size_t r = iconv(cd, &src, &left, &dst, &room);
  if (r != static_cast<size_t>(-1)) r = iconv(cd, nullptr, nullptr, &dst, &room);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - room);
  return out;
}

TEST(JconvRoundTrip, EveryDoubleByteCodeSurvivesEucAndJis) {
  for (const std::string& c : AllDoubleByteCodes()) {
    std::string euc = SjisToEuc(c), jis = SjisToJis(c);
    ASSERT_EQ(EucToSjis(euc), c) << std::hex << (c[0] & 0xFF) << (c[1] & 0xFF);
    ASSERT_EQ(JisToSjis(jis), c);
    ASSERT_EQ(EucToSjis(JisToEuc(jis)), c);
    ASSERT_EQ(JisToSjis(EucToJis(euc)), c);
  }
}

TEST(JconvRoundTrip, WholeTextsOfEveryCodeSurviveEachPath) {
  std::string text;
  for (const std::string& c : AllDoubleByteCodes()) text += c + "a\r\n";
  for (int b = 0xA1; b <= 0xDF; ++b) text += static_cast<char>(b);
  // Compared as booleans: a mismatch would print megabytes.
  EXPECT_TRUE(EucToSjis(SjisToEuc(text)) == text);
  std::string withoutKana = text.substr(0, text.size() - 63);
  EXPECT_TRUE(JisToSjis(SjisToJis(withoutKana)) == withoutKana);
  EXPECT_TRUE(EucToSjis(JisToEuc(SjisToJis(withoutKana))) == withoutKana);
  EXPECT_TRUE(JisToSjis(EucToJis(SjisToEuc(withoutKana))) == withoutKana);
}

// JIS X 0208 characters (and the NEC row 13, by the same arithmetic), the
// user-defined area F540-F9FC and the IBM extensions that EUC-JP-MS keeps
// in the second plane come out as glibc's EUC-JP-MS writes them.
// NEC row 13 repeats a few symbols of row 2; glibc writes those at row 2.
bool IsNecDuplicate(unsigned code) { return code >= 0x8790 && code <= 0x879C; }

TEST(JconvCrossCheck, EucAgreesWithEucJpMsWhereTheArithmeticReaches) {
  int compared = 0;
  for (const std::string& c : AllDoubleByteCodes()) {
    unsigned s1 = c[0] & 0xFF, s2 = c[1] & 0xFF;
    unsigned code = s1 << 8 | s2;
    bool arithmetic = s1 <= 0xEA && !IsNecDuplicate(code);
    bool userDefined = s1 >= 0xF5 && s1 <= 0xF9;
    std::optional<std::string> expected = Iconv("EUC-JP-MS", "CP932", c);
    if (!expected || !(arithmetic || userDefined || (s1 >= 0xFA && expected->size() == 3))) continue;
    EXPECT_EQ(SjisToEuc(c), *expected) << std::hex << code;
    ++compared;
  }
  EXPECT_GT(compared, 7000);
}

TEST(JconvCrossCheck, JisKanjiBytesAgreeWithIso2022Jp) {
  for (const std::string& c : AllDoubleByteCodes()) {
    std::optional<std::string> expected = Iconv("ISO-2022-JP", "CP932", c);
    unsigned code = (c[0] & 0xFF) << 8 | (c[1] & 0xFF);
    if (!expected || code >= 0xF000 || IsNecDuplicate(code)) continue;  // F0-FC: second plane
    // glibc ends in ASCII (ESC ( B), this JIS in JIS-Roman (ESC ( J).
    ASSERT_EQ(SjisToJis(c), expected->substr(0, expected->size() - 3) + "\x1B(J");
  }
}

TEST(JconvJis, KanjiAreShiftedInAndTheTextEndsInRoman) {
  EXPECT_EQ(SjisToJis(S("漢字abc")), Bytes({0x1B, '$', 'B', 0x34, 0x41, 0x3B, 0x7A, 0x1B, '(', 'J', 'a', 'b', 'c'}));
  EXPECT_EQ(SjisToJis(S("漢字")), Bytes({0x1B, '$', 'B', 0x34, 0x41, 0x3B, 0x7A, 0x1B, '(', 'J'}));
  EXPECT_EQ(SjisToJis(S("a\r\n字")), Bytes({'a', '\r', '\n', 0x1B, '$', 'B', 0x3B, 0x7A, 0x1B, '(', 'J'}));
  EXPECT_EQ(SjisToJis(""), "");
}

TEST(JconvJis, HalfWidthKanaIsWrittenFullWidthWithItsMarks) {
  EXPECT_EQ(SjisToJis(S("ｶﾞｷﾟﾊﾟｳﾞｱ")), SjisToJis(S("ガキ゜パヴア")));
  EXPECT_EQ(EucToJis(SjisToEuc(S("ﾎﾟﾝﾄﾞ"))), SjisToJis(S("ポンド")));
}

TEST(JconvJis, ReadingUnderstandsTheKanaShiftAndTheSecondPlane) {
  // ESC ( I: half-width katakana as 7-bit bytes.
  std::string kana = Bytes({0x1B, '(', 'I', 0x36, 0x5E, 0x31, 0x1B, '(', 'B', 'x'});
  EXPECT_EQ(JisToSjis(kana), S("ｶﾞｱx"));
  EXPECT_EQ(JisToEuc(kana), Bytes({0x8E, 0xB6, 0x8E, 0xDE, 0x8E, 0xB1, 'x'}));
  EXPECT_EQ(Detect(kana), kJis);
  // The IBM extension character FBFC is written in the second plane.
  std::string ibm = Bytes({0xFB, 0xFC});
  EXPECT_EQ(SjisToJis(ibm), Bytes({0x1B, '$', '(', 'D', 0x74, 0x7B, 0x1B, '(', 'J'}));
  EXPECT_EQ(SjisToEuc(ibm), Bytes({0x8F, 0xF4, 0xFB}));
  EXPECT_EQ(Detect(SjisToJis(ibm)), kJis);
  EXPECT_EQ(ConvertDetected(SjisToJis(ibm), kSjis), ibm);
}

TEST(JconvEuc, HalfWidthKanaTakesTheSingleShift) {
  EXPECT_EQ(SjisToEuc(S("ｱ漢")), Bytes({0x8E, 0xB1, 0xB4, 0xC1}));
  EXPECT_EQ(EucToSjis(Bytes({0x8E, 0xB1, 0xB4, 0xC1})), S("ｱ漢"));
  // A second-plane character that Shift_JIS lacks becomes "?".
  EXPECT_EQ(EucToSjis(Bytes({0x8F, 0xB0, 0xA1, 'a'})), "?a");
}

TEST(JconvDetect, TableOfTexts) {
  struct Case {
    std::string text;
    Code code;
  } cases[] = {
      {"plain ascii", kPlain},
      {"", kPlain},
      {Bytes({'a', 0x01, 'b'}), kBinary},
      {Bytes({'a', 'b', 0x01}), kPlain},  // the last byte is never looked at
      {Bytes({'a', 0xFF, 'b'}), kBinary},
      {Bytes({0x1B, '$', 'B', 0x34, 0x41}), kJis},
      {Bytes({0x1B, '$', '@', 0x34, 0x41}), kJisOld},
      {S("漢字"), kSjis},
      {SjisToEuc(S("漢字")), kEuc},
      {SjisToEuc(S("あ")), kEucOrSjis},
      {S("ｱｲｳ"), kEucOrSjis},
      {Bytes({0xE0, 0xFD, 'a'}), kEuc},
      {Bytes({0xE0, 0x50, 'a'}), kSjis},
      {Bytes({0xB1, 0xE0, 0x88, 'a'}), kSjis},  // the bytes behind E0 decide
      {Bytes({0xB1, 0xE0, 0xFE, 'a'}), kEuc},
      {Bytes({0x8E, 0xB1, 'a'}), kEucOrSjis},
      {Bytes({0x8E, 0x50, 'a'}), kSjis},
  };
  for (const Case& c : cases) EXPECT_EQ(Detect(c.text), c.code) << c.text;
  // A binary byte beyond the first 512 still decides when the scan meets it.
  EXPECT_EQ(Detect(std::string(600, 'a') + Bytes({0x02, 'b'})), kBinary);
}

TEST(JconvConvert, UndecidedAndBinaryTextsComeBackUnchanged) {
  std::string kana = S("ｱｲｳｴ");
  EXPECT_EQ(ConvertDetected(kana, kEuc), kana);
  EXPECT_EQ(ConvertDetected(kana, kJis), kana);
  std::string binary = S("漢") + Bytes({0x01}) + S("字");
  EXPECT_EQ(ConvertDetected(binary, kJis), binary);
  EXPECT_EQ(ConvertDetected(SjisToEuc(S("漢字")), kSjis), S("漢字"));
  EXPECT_EQ(ConvertDetected(SjisToJis(S("漢字")), kEuc), SjisToEuc(S("漢字")));
}

TEST(JconvConvert, NamesAreReadInUpperCaseAndOthersMeanShiftJis) {
  EXPECT_EQ(CodeOfName("euc"), kEuc);
  EXPECT_EQ(CodeOfName("Jis"), kJis);
  EXPECT_EQ(CodeOfName("UTF8"), kSjis);
  EXPECT_EQ(Convert(S("漢"), CodeOfName("SJIS"), CodeOfName("sjis")), S("漢"));
  EXPECT_EQ(Convert(S("漢"), CodeOfName("UTF8"), CodeOfName("EUC")), Bytes({0xB4, 0xC1}));
}

TEST(JconvUtf8, Cp932Mapping) {
  EXPECT_EQ(Cp932ToUtf8(S("あ～－①")), "あ～－①");
  EXPECT_EQ(Cp932ToUtf8(Bytes({0xFB, 0xFC})), "\xE9\xAB\x99");  // 髙
  EXPECT_EQ(Utf8ToCp932("\xE9\xAB\x99"), Bytes({0xFB, 0xFC}));
  EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80z"), "a?z");  // no CP932 form
  EXPECT_EQ(Utf8ToCp932("a\xFFz"), "a?z");              // not UTF-8
  EXPECT_EQ(Utf8ToCp932(""), "");
  EXPECT_EQ(Cp932ToUtf8(Bytes({'a', 0, 'b'})), "a");  // up to the first zero byte
}

TEST(JconvBase64, EncodeAndDecode) {
  EXPECT_EQ(Base64Encode("abcd"), "YWJjZA==");
  EXPECT_EQ(Base64Encode("abc"), "YWJj");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Encode(""), "");
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"YWJjZA==", "abcd"},
      {"YWJj\r\nZA==", "abcd"},
      {"YW\r\nJj ZA==\r\n", "abcd"},  // breaks inside a group
      {"YWJjZA", "abcd"},             // no fill
      {"YQ==Yg==", "ab"},             // groups of their own
      {"YWJjZA=", "abcd"},
      {"", ""},
      {"YW*j", std::nullopt},
      {"Y===", std::nullopt},
      {"YQ=a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (size_t n = 0; n <= all.size(); n += 37) EXPECT_EQ(Base64Decode(Base64Encode(all.substr(0, n))), all.substr(0, n));
}

TEST(JconvMailHeader, EncodeWritesRunsOfDoubleByteCharactersAsWords) {
  std::string word = "=?ISO-2022-JP?B?" + Base64Encode(SjisToJis(S("件名"))) + "?=";
  EXPECT_EQ(MailHeaderEncode(S("件名abc")), word + "abc");
  EXPECT_EQ(MailHeaderEncode(S("a件名")), "a" + word);
  EXPECT_EQ(MailHeaderEncode(S("ｱ件名 ｲ")), S("ｱ") + word + " " + S("ｲ"));
}

TEST(JconvMailHeader, DecodeFindsEachWordAndKeepsTheRest) {
  std::string word = MailHeaderEncode(S("件名"));
  EXPECT_EQ(MailHeaderDecode(word + "abc"), S("件名abc"));
  std::string base64 = Base64Encode(SjisToJis(S("件名")));
  EXPECT_EQ(MailHeaderDecode("Re: =?iso-2022-jp?b?" + base64 + "?="), S("Re: 件名"));
  // An end marker before the word does not end it.
  EXPECT_EQ(MailHeaderDecode("a?=b " + word + " " + MailHeaderEncode(S("です"))), S("a?=b 件名 です"));
  // A word without its end loses only its start.
  EXPECT_EQ(MailHeaderDecode("x =?ISO-2022-JP?B?abc"), "x abc");
  // Nothing is cut from the decoded text.
  EXPECT_EQ(MailHeaderDecode(word + S("ｱ\tｲ")), S("件名ｱ\tｲ"));
  EXPECT_EQ(MailHeaderDecode("=?ISO-2022-JP?B?*?="), std::nullopt);
}

}  // namespace
}  // namespace miro::jconv
