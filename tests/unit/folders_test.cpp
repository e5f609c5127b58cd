/*
 * Tests how numeric folder ids map to folders under the home folder, how the XDG base variables
 * and a user-dirs.dirs file override them, how the temporary folder is found, and whether the
 * system-variables table is consistent. The FoldersTest fixture saves and clears HOME, the XDG
 * variables and TMPDIR, then makes a temporary root with an empty home folder inside it and points
 * HOME there. Each case therefore sees only the variables and files it sets itself. SpecialFolder
 * and TemporaryFolder return paths in the encoding that Utf8ToSjis produces, so expected paths are
 * built in UTF-8 and converted before they are compared.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "core/folders.h"
#include "core/sjis.h"
#include "core/sysvars.h"

namespace miro {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh home folder with no XDG variables set; the
// environment is put back afterwards.
class FoldersTest : public ::testing::Test {
 protected:
  // TearDown pairs saved_[i] with kVariables[i], so this order must match the order in which SetUp
  // saves them.
  static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                               "XDG_CACHE_HOME", "TMPDIR"};

  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = getenv(name);
      // An unset variable is stored as nullopt, so TearDown unsets it again instead of setting it
      // to an empty string.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    // mkdtemp rewrites the XXXXXX in place; if it fails, the ASSERT ends SetUp before root_ is
    // used.
    char pattern[] = "/tmp/folders-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    home_ = root_ + "/home";
    fs::create_directory(home_);
    // HOME is set only after every variable has been cleared, so the code under test sees this
    // fresh home and no XDG overrides.
    setenv("HOME", home_.c_str(), 1);
  }

  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) setenv(kVariables[i], saved_[i]->c_str(), 1);
      else unsetenv(kVariables[i]);
    }
    // Removing the whole root also clears the data, config and cache folders that single tests
    // create beside home.
    fs::remove_all(root_);
  }

  // The file goes under $HOME/.config, which is where it is read from while XDG_CONFIG_HOME is
  // unset. Binary mode keeps the test's "\r\n" endings unchanged.
  void WriteUserDirs(const std::string& text) {
    fs::create_directories(home_ + "/.config");
    std::ofstream(home_ + "/.config/user-dirs.dirs", std::ios::binary) << text;
  }

  // Home builds the expected value for a path under the home folder, e.g. "/Desktop/" becomes the
  // encoded form of home_ + "/Desktop/".
  std::string Home(const std::string& rest) { return Utf8ToSjis(home_ + rest); }

  std::vector<std::optional<std::string>> saved_;
  std::string root_, home_;
};

TEST_F(FoldersTest, DefaultsUnderHomeWithoutUserDirs) {
  struct Case {
    int csidl;
    const char* path;
  } cases[] = {
      {16, "/Desktop/"},
      {0, "/Desktop/"},
      {5, "/Documents/"},
      {13, "/Music/"},
      {14, "/Videos/"},
      {39, "/Pictures/"},
      {11, "/.local/share/applications/"},
      {2, "/.local/share/applications/"},
      {7, "/.config/autostart/"},
      {9, "/.local/share/mirosoka/sendto/"},
      {6, "/.local/share/mirosoka/favorites/"},
      {8, "/.local/share/mirosoka/recent/"},
      {20, "/.local/share/fonts/"},
      {36, "/.local/share/mirosoka/windows/"},
      {37, "/.local/share/mirosoka/system/"},
      {26, "/.config/"},
      {28, "/.local/share/"},
      {32, "/.cache/"},
      {40, "/"},
  };
  // The id is streamed into any failure message so the failing case can be named.
  for (const Case& c : cases) EXPECT_EQ(SpecialFolder(c.csidl), Home(c.path)) << c.csidl;
  // Ids with no mapping give an empty string, not a default folder.
  for (int unknown : {-1, 1, 3, 10, 12, 99, 65535}) EXPECT_EQ(SpecialFolder(unknown), "") << unknown;
  // Asking for a folder never makes one.
  EXPECT_TRUE(fs::is_empty(home_));
}

TEST_F(FoldersTest, XdgBaseFoldersFromEnvironment) {
  // The trailing slash here does not double: the expected result is ".../data/applications/".
  setenv("XDG_DATA_HOME", (root_ + "/data/").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
  EXPECT_EQ(SpecialFolder(11), Utf8ToSjis(root_ + "/data/applications/"));
  EXPECT_EQ(SpecialFolder(36), Utf8ToSjis(root_ + "/data/mirosoka/windows/"));
  EXPECT_EQ(SpecialFolder(7), Utf8ToSjis(root_ + "/config/autostart/"));
  EXPECT_EQ(SpecialFolder(32), Utf8ToSjis(root_ + "/cache/"));

  fs::create_directories(root_ + "/config");
  // Once XDG_CONFIG_HOME is set, user-dirs.dirs is read from that folder. The absolute "/srv/desk"
  // comes back with a slash added.
  std::ofstream(root_ + "/config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"/srv/desk\"\n";
  EXPECT_EQ(SpecialFolder(16), "/srv/desk/");

  // A relative base folder counts as unset.
  setenv("XDG_DATA_HOME", "relative/data", 1);
  // An empty value also counts as unset. Desktop then falls back to the default, because no
  // user-dirs.dirs exists under home.
  setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(SpecialFolder(20), Home("/.local/share/fonts/"));
  EXPECT_EQ(SpecialFolder(16), Home("/Desktop/"));
  // Looking up a folder under XDG_DATA_HOME never creates it.
  EXPECT_FALSE(fs::exists(root_ + "/data"));
}

TEST_F(FoldersTest, UserDirsFile) {
  struct Case {
    const char* text;
    int csidl;
    std::string expected;  // UTF-8; "~" stands for the home folder
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", 16, "~/Schreibtisch/"},
      {"XDG_DOCUMENTS_DIR=\"/data/docs\"\n", 5, "/data/docs/"},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder/\"\n", 39, "~/Bilder/"},
      {"XDG_MUSIC_DIR=\"${HOME}/Musik\"\n", 13, "~/Musik/"},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", 16, "~/"},
      {"XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n", 16, "~/デスクトップ/"},
      {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", 16, "~/My \"Desk\"/"},
      {"  XDG_DESKTOP_DIR = \"$HOME/Spaced\"\r\n", 16, "~/Spaced/"},
      {"XDG_DESKTOP_DIR=$HOME/Bare\n", 16, "~/Bare/"},
      {"XDG_DESKTOP_DIR=\"$HOME/First\"\nXDG_DESKTOP_DIR=\"$HOME/Second\"\n", 16, "~/Second/"},
      // Lines that give no folder leave the default.
      {"# XDG_DESKTOP_DIR=\"/commented\"\n", 16, "~/Desktop/"},
      {"XDG_DESKTOP_DIR=\"relative/desk\"\n", 16, "~/Desktop/"},
      {"XDG_DESKTOP_DIR=\"$HOMEWORK/desk\"\n", 16, "~/Desktop/"},
      {"XDG_DESKTOP_DIR=\"$HOME/unclosed\n", 16, "~/Desktop/"},
      {"XDG_DESKTOP_DIRS=\"/other\"\n", 16, "~/Desktop/"},
      {"XDG_DOCUMENTS_DIR=\"/data/docs\"\n", 16, "~/Desktop/"},
      {"", 5, "~/Documents/"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the file, so no earlier case leaks into the next.
    WriteUserDirs(c.text);
    // For example, "~/Bilder/" becomes home_ + "/Bilder/" before conversion; absolute expectations
    // are used as they stand.
    std::string expected = c.expected[0] == '~' ? home_ + c.expected.substr(1) : c.expected;
    EXPECT_EQ(SpecialFolder(c.csidl), Utf8ToSjis(expected)) << c.text;
  }
}

TEST_F(FoldersTest, TemporaryFolder) {
  // With TMPDIR unset, the result is "/tmp/" with its trailing slash.
  EXPECT_EQ(TemporaryFolder(), "/tmp/");
  setenv("TMPDIR", root_.c_str(), 1);
  EXPECT_EQ(TemporaryFolder(), Utf8ToSjis(root_ + "/"));
  setenv("TMPDIR", (root_ + "/").c_str(), 1);
  EXPECT_EQ(TemporaryFolder(), Utf8ToSjis(root_ + "/"));
  // A TMPDIR that names a folder that does not exist falls back to "/tmp/", as a relative one
  // does.
  setenv("TMPDIR", (root_ + "/missing").c_str(), 1);
  EXPECT_EQ(TemporaryFolder(), "/tmp/");
  setenv("TMPDIR", "relative", 1);
  EXPECT_EQ(TemporaryFolder(), "/tmp/");
}

TEST(SystemVariablesTable, NumbersNamesAndTexts) {
  auto variables = kSystemVariablesFamily.variables;
  EXPECT_TRUE(kSystemVariablesFamily.commands.empty());
  // ASSERT, not EXPECT, so the loop below never walks a table of the wrong size.
  ASSERT_EQ(variables.size(), 138u);
  std::set<std::string> names;
  for (size_t i = 0; i < variables.size(); ++i) {
    const VariableDef& v = variables[i];
    // Each number equals its index, so numbers run 0 to 137 with no gaps.
    EXPECT_EQ(v.number, static_cast<int>(i)) << v.name;  // unique, 0..137, in order
    EXPECT_TRUE(names.insert(v.name).second) << "duplicate " << v.name;
    // Every character must exist in CP932, or the registry would store "?".
    EXPECT_EQ(SjisToUtf8(Utf8ToSjis(v.name)), v.name);
    EXPECT_EQ(SjisToUtf8(Utf8ToSjis(v.value)), v.value) << v.name;
    std::string tag = v.tag;
    // Only three tags are allowed: none, "s" or "e".
    EXPECT_TRUE(tag.empty() || tag == "s" || tag == "e") << v.name;
    // A variable with a compute function must carry an empty stored value.
    if (v.compute) {
      EXPECT_STREQ(v.value, "") << v.name;
    }
  }
}

}  // namespace
}  // namespace miro
