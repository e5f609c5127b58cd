/*
 * Tests the profile-file helpers: lookups with FindValue and rewrites with SetValue on raw text,
 * cutting long values with CutAtCharacter, and integer parsing with ParseInteger. It also tests
 * the file-level ReadString, WriteString, ReadInteger and WriteInteger, including writers in
 * several forked processes. Section and key names are passed in the encoding Utf8ToSjis gives, so
 * the byte-level cases check that double-byte characters are never split at "[", "]" or "=".
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/sjis.h"
#include "core/wholefile.h"
#include "system/inifile.h"

namespace miro::ini {
namespace {

// [A] comes before [a], and "Key" comes before "key" in it. The case that looks up "a"/"KEY" and
// gets "v 1" shows that the first match wins.
TEST(IniRead, FindsValuesAsProfileFilesDo) {
  // "表" and "ソ" end in the byte 0x5C; "ー" (81 5B) holds the byte of "[".
  const std::string text = SJ(
      "; a=comment\r\n[A]\r\n  Key = \"v 1\" \r\nkey=second\ntabbed\t=\tt\r"
      "[表]\r\nソ=ー]\r\nq='x\"\r\n[a]\r\nkey=third\r\nnoequals\r\n[B]\rlast=1");
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> want;
  } cases[] = {
      {"a", "KEY", "v 1"},            // case ignored, blanks trimmed, quotes stripped
      {"A", "tabbed", "t"},           // LF and CR end lines
      {"表", "ソ", SJ("ー]")},        // trail bytes are no delimiters
      {"表", "q", "'x\""},            // unmatched quotes stay
      {"A", "noequals", std::nullopt},
      {"A", "; a", std::nullopt},     // comments are no keys
      {"B", "last", "1"},             // no final line break
      {"C", "key", std::nullopt},
  };
  // Names are converted so the lookup compares bytes in the file's own encoding.
  for (const Case& c : cases)
    EXPECT_EQ(FindValue(text, Utf8ToSjis(c.section), Utf8ToSjis(c.key)), c.want) << c.section << "/" << c.key;
}

TEST(IniWrite, ChangesOnlyWhatItMust) {
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"", "s", "k", "v", "[s]\r\nk=v\r\n"},
      {"[s]\nk = old ; x\nz=1\n", "S", "K", "new", "[s]\nK=new\nz=1\n"},
      {"[s]\r\na=1\r\n\r\n[t]\r\n", "s", "b", "2", "[s]\r\na=1\r\nb=2\r\n\r\n[t]\r\n"},
      {"[s]\r\na=1", "s", "b", "2", "[s]\r\na=1\r\nb=2\r\n"},
      {"[s]\r\na=1", "t", "b", "2", "[s]\r\na=1\r\n\r\n[t]\r\nb=2\r\n"},
      {"x=0\n", "t", "b", "2", "x=0\n\r\n[t]\r\nb=2\r\n"},
      {"[s]\na=1\n[s]\na=2\n", "s", "a", "3", "[s]\na=3\n[s]\na=2\n"},
      {"[s]\n", "s", "k", "one\r\n[evil]\r\nx=1", "[s]\nk=one\r\n"},
      {"[s]\n", "s", "k\r\n[evil]", "1", "[s]\nk=1\r\n"},
      {"", "t]\r\nx=1\r\n[u", "k", "1", "[t]]\r\nk=1\r\n"},
  };
  // The cases show that a new file gets "\r\n" lines, while an existing key is rewritten in place
  // with the caller's key spelling and the file's own line end, dropping old spacing and trailing
  // text. A new key goes after the last key of the first matching section, before blank lines. A
  // new section is added after a blank line. A line break in a key, value or section name cuts it
  // there.
  for (const Case& c : cases)
    EXPECT_EQ(SetValue(c.before, c.section, c.key, c.value), c.after) << c.before;
}

TEST(IniRead, CutsLongValuesAtCharacters) {
  std::string kanji = SJ("表");
  // Both inputs are 2048 bytes. At most 2047 are kept, and a double-byte character that would be
  // split is dropped whole.
  EXPECT_EQ(CutAtCharacter(std::string(2046, 'a') + kanji), std::string(2046, 'a'));
  EXPECT_EQ(CutAtCharacter(std::string(2045, 'a') + kanji + "b"), std::string(2045, 'a') + kanji);
  EXPECT_EQ(CutAtCharacter("ab"), "ab");
}

TEST(IniRead, ReadsIntegers) {
  // Both "0x" and "$" prefixes mean hex, and blanks around the number are ignored. A bare prefix
  // or trailing characters give nullopt.
  EXPECT_EQ(ParseInteger("0x1F"), 31);
  EXPECT_EQ(ParseInteger(" -12 "), -12);
  EXPECT_EQ(ParseInteger("$FF"), 255);
  EXPECT_EQ(ParseInteger("0x"), std::nullopt);
  EXPECT_EQ(ParseInteger("12a"), std::nullopt);
  EXPECT_EQ(ParseInteger(""), std::nullopt);
}

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/inifile_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string root_;
};

TEST_F(IniFileTest, MissingFilesReadEmptyAndFoldersFail) {
  EXPECT_EQ(ReadString(root_ + "/none.ini", "s", "k").status, ReadStatus::kMissing);
  // A folder passed as the file reads as kFailed, unlike a missing file, and cannot be written.
  EXPECT_EQ(ReadString(root_, "s", "k").status, ReadStatus::kFailed);
  EXPECT_FALSE(WriteString(root_, "s", "k", "v"));
  // The default is returned when the file is missing.
  EXPECT_EQ(ReadInteger(root_ + "/none.ini", "s", "k", 7), 7);
}

// Writers in several processes each change their own key of one file: the
// lock keeps every key.
TEST_F(IniFileTest, ConcurrentWritersKeepEveryKey) {
  std::string file = root_ + "/shared.ini";
  constexpr int kWriters = 4, kKeys = 25;
  for (int w = 0; w < kWriters; ++w) {
    // Each writer is a separate process. _exit ends the child without running exit handlers or the
    // test framework's teardown in the copied process.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kKeys; ++k)
        ok = WriteInteger(file, "s", "w" + std::to_string(w) + "k" + std::to_string(k), k) && ok;
      ::_exit(ok ? 0 : 1);
    }
  }
  for (int w = 0; w < kWriters; ++w) {
    int status = 0;
    ::wait(&status);
    // Any child that saw a failed write exits with 1.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // All 4 x 25 keys must be there. One writer overwriting another's changes would lose keys.
  for (int w = 0; w < kWriters; ++w)
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(ReadInteger(file, "s", "w" + std::to_string(w) + "k" + std::to_string(k), -1), k);
}

}  // namespace
}  // namespace miro::ini
