/*
 * Tests for the wildcard matchers and the folder lister, on CP932 names. MaskMatch is checked by a
 * table and against a plain backtracking reference on random ASCII input. FileNameMatches follows
 * file-search rules, where case is ignored and a mask ending in ".*" also matches a name with no
 * extension. The GlobList fixture builds a temporary folder tree per test and checks glob::List's
 * order, folder marks, separators and empty results, then removes the tree.
 */
#include "text/masks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/sjis.h"
#include "text/glob.h"

namespace miro {
namespace {

// Test texts are written in UTF-8 and handled as CP932.
std::string S(const char* utf8) { return Utf8ToSjis(utf8); }

// MaskMatch keeps case ("A*" fails on "abc"). "?" takes one character, even a two-byte one, or the
// end of the text, and a backslash is an ordinary character.
TEST(MaskMatch, StarsQuestionMarksAndCase) {
  struct Case {
    const char* mask;
    const char* text;
    bool expected;
  } cases[] = {
      {"ab?", "ab", true},   {"ab?", "abc", true},   {"ab?", "abcd", false},
      {"a*c", "abbc", true}, {"A*", "abc", false},   {"*", "", true},
      {"", "", true},        {"", "a", false},       {"*a", "banana", true},
      {"*.txt", "a.txt.txt", true},                  {"a*b*c", "abxbc", true},
      {"?", "ア", true},     {"??", "ア", true},     {"A", "ア", false},
      {"*ソ", "表ソ", true}, {"表?", "表\\", true},  {"*", "*", true},
      {"a\\*", "a\\b", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(masks::MaskMatch(S(c.text), S(c.mask)), c.expected)
        << "mask " << c.mask << " text " << c.text;
}

// "*" any run, "?" one character or the end of the text.
bool Reference(std::string_view m, std::string_view t) {
  // Plain recursion that tries every split point for "*"; it is exponential but fine for masks of
  // at most 6 characters.
  if (m.empty()) return t.empty();
  if (m[0] == '*') {
    for (size_t k = 0; k <= t.size(); ++k)
      if (Reference(m.substr(1), t.substr(k))) return true;
    return false;
  }
  // At the end of the text, "?" may still match nothing, so "ab?" matches "ab" as in the table
  // above.
  if (t.empty()) return m[0] == '?' && Reference(m.substr(1), t);
  return (m[0] == '?' || m[0] == t[0]) && Reference(m.substr(1), t.substr(1));
}

TEST(MaskMatch, AgreesWithPlainBacktracking) {
  std::mt19937 random(7);
  auto word = [&](const char* alphabet, size_t size, size_t maxLength) {
    std::string s(random() % (maxLength + 1), ' ');
    for (char& c : s) c = alphabet[random() % size];
    return s;
  };
  // Masks of up to 6 characters from "ab*?" and texts of up to 7 from "ab". Both are ASCII, so
  // each byte is one character.
  for (int n = 0; n < 3000; ++n) {
    std::string mask = word("ab*?", 4, 6), text = word("ab", 2, 7);
    EXPECT_EQ(masks::MaskMatch(text, mask), Reference(mask, text)) << mask << " / " << text;
  }
}

// Unlike MaskMatch, "?" here needs a real character ("a?" fails on "a"), "*." matches only names
// without a dot, and case is ignored both ways.
TEST(FileNameMatches, TheFileSearchReading) {
  struct Case {
    const char* mask;
    const char* name;
    bool expected;
  } cases[] = {
      {"*.TXT", "a.txt", true},      {"*.txt", "A.TXT", true},    {"*.*", "README", true},
      {"*.*", "a.b.c", true},        {"a.*", "a", true},          {"a.*", "a.txt", true},
      {"a.*", "ab", false},          {"*.", "README", true},      {"*.", "a.txt", false},
      {"*", ".hidden", true},        {"data?.csv", "data1.csv", true},
      {"表*.txt", "表1.txt", true},  {"ア*", "A.txt", false},     {"", "a", false},
      {"a.txt", "A.TXT", true},      {"*.txt", "a.txt.bak", false},
      {"data?.csv", "data.csv", false}, {"a?", "a", false},       {"??.*", "ab", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(masks::FileNameMatches(S(c.name), S(c.mask)), c.expected)
        << "mask " << c.mask << " name " << c.name;
}

class GlobList : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, giving each test its own folder that TearDown removes.
    char tmpl[] = "/tmp/glob_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* f : {"b.txt", "A.TXT", "c.csv", ".hidden", "表.txt", "sub/x.txt"}) {
      std::filesystem::create_directories(std::filesystem::path(root_ + "/" + f).parent_path());
      std::ofstream(root_ + "/" + f) << "x";
    }
    std::filesystem::create_directories(root_ + "/.git");
    std::filesystem::create_directories(root_ + "/Folder.txt");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::vector<std::string> Names(const std::string& pattern) {
    std::vector<std::string> out;
    for (const glob::Entry& e : glob::List(Utf8ToSjis(pattern)))
      out.push_back(SjisToUtf8(e.name) + (e.folder ? "/" : ""));
    return out;
  }

  std::string root_;
};

TEST_F(GlobList, MasksFoldersAndStyles) {
  using V = std::vector<std::string>;
  // Names are sorted without regard to case, folders carry a trailing "/", and the folder
  // Folder.txt matches "*.txt".
  EXPECT_EQ(Names(root_ + "/*.txt"), (V{"A.TXT", "b.txt", "Folder.txt/", "表.txt"}));
  // The file .hidden is listed while the folder .git is not.
  EXPECT_EQ(Names(root_ + "/"), (V{".hidden", "A.TXT", "b.txt", "c.csv", "Folder.txt/", "sub/",
                                   "表.txt"}));
  EXPECT_EQ(Names(root_ + "/*.CSV"), (V{"c.csv"}));
  EXPECT_EQ(Names(root_ + "/a.txt"), (V{"A.TXT"}));
  // Backslash separators and a folder name in the wrong case still reach sub.
  EXPECT_EQ(Names(root_ + "\\SUB\\*"), (V{"x.txt"}));
  // A missing folder gives an empty list rather than an error.
  EXPECT_EQ(Names(root_ + "/missing/*"), V{});
}

TEST_F(GlobList, CurrentFolderWithoutFolderPart) {
  // The working folder is changed for the relative pattern and set back afterwards, because it is
  // process-wide.
  auto before = std::filesystem::current_path();
  std::filesystem::current_path(root_ + "/sub");
  EXPECT_EQ(Names("*.txt"), (std::vector<std::string>{"x.txt"}));
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace miro
