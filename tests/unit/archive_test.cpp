/*
 * Checks the archive layer through its public calls: how ArchiverOptions reads switch text, the
 * command line CommandLine builds for each archiver type, which type a file name gives, how entry
 * and stored names are cut down, and how a file list is split. It then packs and extracts real LZH
 * files in a temporary folder. Each TEST_F gets its own mkdtemp folder, which TearDown removes, so
 * no file test sees another's output. The name tests compare exact outputs for literal inputs, and
 * the file tests check what lands on disk after WriteLzh and Extract.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "archive/archiver.h"
#include "archive/extract.h"
#include "archive/filelist.h"
#include "archive/lzh.h"
#include "archive/options.h"
#include "core/sjis.h"
#include "core/wholefile.h"

namespace miro::arc {
namespace {

namespace fs = std::filesystem;

// Get gives -1 when no piece set the name. Here that happens for a two-digit value ("-jp12"), a
// doubled dash, a capital letter, a switch with no digit ("-a"), and a digit with no name ("-9").
// "-gx0" sets gx, not x. A later piece wins ("-x1 -x0" gives 0). Pieces split on spaces and tabs,
// and a missing dash still sets the switch ("a1 r2").
TEST(ArchiveOptions, PiecesSetOneDigitSwitchesByExactName) {
  struct Case {
    const char* text;
    const char* name;
    int value;
  } cases[] = {
      {"-a1 -r2", "r", 2},       {"a1 r2", "a", 1},         {"-x1 -x0", "x", 0},
      {"-jp12", "jp", -1},       {"-gx0", "x", -1},         {"--a1", "a", -1},
      {"-A1", "a", -1},          {"-jso1", "jso", 1},       {"  -gw4  ", "gw", 4},
      {"-a", "a", -1},           {"-9", "a", -1},           {"-r2\t-r3", "r", 3},
  };
  for (const Case& c : cases) {
    ArchiverOptions o;
    o.Parse(c.text);
    EXPECT_EQ(o.Get(c.name), c.value) << c.text;
  }
}

// Sets x1 only when packing, jse1 when unpacking and jso1 otherwise, then jso1 again, so an unpack
// line carries both jse1 and jso1.
std::string Line(int type, Operation op, const char* options, std::vector<std::string> files,
                 const char* folder) {
  ArchiverOptions o;
  o.Parse(options);
  if (op == Operation::kPack) o.Set("x", 1);
  o.Set(op == Operation::kUnpack ? "jse" : "jso", 1);
  o.Set("jso", 1);
  return CommandLine(type, op, o, "a.lzh", folder, files);
}

// The expected lines show the order: command letter, "-+", the one-letter switches by letter, the
// j switches, then gw. -gx0 does not appear. After the switches come the quoted archive, the
// folder and each file. An unpack folder gains a trailing backslash, and an empty folder leaves
// out the folder argument altogether.
TEST(ArchiveCommandLine, LhaLinesKeepTheSwitchOrder) {
  EXPECT_EQ(Line(kLha, Operation::kPack, "-a1 -r2 -x1 -l1 -jp1 -o2 -ji0", {"b.txt", "sub\\c.txt"}, "C:\\d\\"),
            " u -+ -a1 -l1 -o2 -r2 -x1 -ji0 -jp1 -jso1 \"a.lzh\" \"C:\\d\\\" \"b.txt\" \"sub\\c.txt\"");
  EXPECT_EQ(Line(kLha, Operation::kUnpack, "-a1 -r2 -x1 -jp1 -c0 -m1", {}, "out"),
            " x -+ -a1 -c0 -m1 -r2 -x1 -jp1 -jse1 -jso1 \"a.lzh\" \"out\\\"");
  EXPECT_EQ(Line(kLha, Operation::kSelfExtract, "-x1 -r2 -gx0 -gw4", {}, "/tmp/"),
            " s -+ -r2 -x1 -jso1 -gw4 \"a.lzh\" \"/tmp/\"");
  EXPECT_EQ(Line(kLha, Operation::kPack, "", {"x"}, ""), " u -+ -x1 -jso1 \"a.lzh\" \"x\"");
}

// Each format puts the same options in its own form. tgz puts the archive after -f and the folder
// after -o, and 7z joins -o to the quoted folder, which comes before the archive.
TEST(ArchiveCommandLine, OtherFormatsUseTheirOwnLetters) {
  EXPECT_EQ(Line(kZip, Operation::kUnpack, "-c1 -x0", {}, "o"), " -x -o -j \"a.lzh\" \"o\\\"");
  EXPECT_EQ(Line(kTgz, Operation::kUnpack, "-a1 -x1", {}, "o"),
            " x -AH --use-directory=1 -z \"-fa.lzh\" \"-oo\\\"");
  EXPECT_EQ(Line(kSevenZip, Operation::kUnpack, "-r2 -c1", {}, "o"), " x -aoa -r -o\"o\\\" \"a.lzh\"");
  EXPECT_EQ(Line(kRar, Operation::kUnpack, "-x0 -m1", {}, "o"), " -e -u -y \"a.lzh\" \"o\\\"");
}

// Case does not matter ("A.LZH"), and several extensions share one type: jar with zip, cpio with
// tar, Z with tgz. exe gives kDetect, and no extension or an unknown one gives kUnknown.
TEST(ArchiveTypes, ExtensionsGiveTheTypes) {
  struct Case {
    const char* name;
    int type;
  } cases[] = {{"a.lzh", kLha}, {"A.LZH", kLha}, {"x\\a.zip", kZip}, {"a.jar", kZip},
               {"a.cab", kCab}, {"a.arj", kArj}, {"a.rar", kRar},    {"a.gca", kGca},
               {"a.gza", kBga}, {"a.bz2", kBz2}, {"a.tar", kTar},    {"a.cpio", kTar},
               {"a.tgz", kTgz}, {"a.Z", kTgz},   {"a.7z", kSevenZip}, {"a.exe", kDetect},
               {"a.xyz", kUnknown}, {"a", kUnknown}};
  for (const Case& c : cases) EXPECT_EQ(TypeFromName(c.name), c.type) << c.name;
}

// Names split on either slash. "." parts and a leading root or drive are dropped, and nullopt
// comes back for any ".." part or when no part is left. The trail byte of 表 is 0x5C, the backslash
// byte, yet that name still splits into two parts, not three.
TEST(ArchiveNames, EntryNamesStayInsideTheTarget) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(SafeEntryParts("a/b.txt"), Parts({"a", "b.txt"}));
  EXPECT_EQ(SafeEntryParts("a\\.\\b.txt"), Parts({"a", "b.txt"}));
  EXPECT_EQ(SafeEntryParts("/etc/passwd"), Parts({"etc", "passwd"}));
  EXPECT_EQ(SafeEntryParts("C:\\x\\y"), Parts({"x", "y"}));
  EXPECT_EQ(SafeEntryParts(Utf8ToSjis("表\\ソ.txt")), Parts({"表", "ソ.txt"}));
  for (const char* bad : {"../evil.txt", "a/../../b", "..\\x", "", "/", "./"})
    EXPECT_FALSE(SafeEntryParts(bad).has_value()) << bad;
  // A zero byte ends the name (found by fuzzing): "..\0x" is "..", never a
  // part that the file system would cut back to "..".
  using namespace std::string_view_literals;
  EXPECT_FALSE(SafeEntryParts("..\0x"sv).has_value());
  EXPECT_FALSE(SafeEntryParts("\0a/b"sv).has_value());
  // The cut drops the climbs after the zero byte. In the next case the cut leaves "a/.", whose "."
  // part is dropped.
  EXPECT_EQ(SafeEntryParts("a/b\0/../.."sv), Parts({"a", "b"}));
  EXPECT_EQ(SafeEntryParts("a/.\0x/c"sv), Parts({"a"}));
}

// With true, the folders are kept and joined by backslashes, minus any drive or leading slash.
// ".." parts are dropped, not resolved, so "sub" stays. With false, only the file name is stored.
TEST(ArchiveNames, StoredNamesDropRootsAndClimbs) {
  EXPECT_EQ(StoredName("C:\\d\\a.txt", true), "d\\a.txt");
  EXPECT_EQ(StoredName("/tmp/x/a.txt", true), "tmp\\x\\a.txt");
  EXPECT_EQ(StoredName("sub/../a.txt", true), "sub\\a.txt");
  EXPECT_EQ(StoredName("sub\\a.txt", false), "a.txt");
  EXPECT_EQ(StoredName(Utf8ToSjis("表\\a"), true), Utf8ToSjis("表\\a"));
}

// The longest line, here C:\d\sub\b.txt, sets the base. A line under the base is cut to the rest
// and marked true; any other line stays whole and false. Leading spaces and the blank line are
// gone.
TEST(ArchiveLines, BaseFolderIsThatOfTheLongestLine) {
  FileLines l = SplitFileLines("  C:\\d\\a.txt\r\nC:\\d\\sub\\b.txt\r\n\r\n");
  EXPECT_EQ(l.base, "C:\\d\\sub\\");
  EXPECT_EQ(l.lines, (std::vector<std::string>{"C:\\d\\a.txt", "b.txt"}));
  EXPECT_EQ(l.relativeToBase, (std::vector<bool>{false, true}));
}

class ArchiveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/archive_test.XXXXXX";
    // If mkdtemp fails, the ASSERT in SetUp ends the test before its body runs.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) {
    // Makes the parent folders first, so a name such as "in/t.txt" can be written into a fresh
    // root.
    fs::create_directories(fs::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // Everything under the root, as paths relative to it.
  std::vector<std::string> Tree() const {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root_)) out.push_back(fs::relative(e.path(), root_));
    // Sorted, so the list does not depend on the order the directory walk returns.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string root_;
};

// Packs a repetitive text, 70000 bytes from a fixed-seed generator and an empty file, once
// compressed and once stored. The stored name 下\n.bin is Shift_JIS, and it must come out as a
// UTF-8 folder 下 on disk.
TEST_F(ArchiveFiles, LzhRoundTripThroughLibarchive) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i % 97) + "\r\n";
  std::mt19937 rng(7);
  std::string noise(70000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  Write("in/t.txt", text);
  Write("in/n.bin", noise);
  Write("in/e", "");
  std::vector<PackItem> items = {{"t.txt", Path("in/t.txt")},
                                 {Utf8ToSjis("下\\n.bin"), Path("in/n.bin")},
                                 {"e", Path("in/e")}};
  for (bool store : {false, true}) {
    // Clears out before each pass, so files left by the first pass cannot satisfy the second
    // pass's checks.
    fs::remove_all(Path("out"));
    ASSERT_EQ(WriteLzh(Path("a.lzh"), items, store, true, "a.lzh"), "");
    ExtractReport r = Extract(Path("a.lzh"), 0, Path("out"), true);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.files, 3);
    EXPECT_EQ(ReadWholeFile(Path("out/t.txt")), text);
    EXPECT_EQ(ReadWholeFile(Path("out/下/n.bin")), noise);
    EXPECT_EQ(ReadWholeFile(Path("out/e")), "");
  }
}

// out/link points to a folder outside out, and the archive holds link\x. Extraction must report an
// error rather than write x through the link.
TEST_F(ArchiveFiles, ExtractionNeverFollowsALinkOutOfTheTarget) {
  Write("in/x", "payload");
  ASSERT_EQ(WriteLzh(Path("a.lzh"), {{"link\\x", Path("in/x")}}, true, true, "a.lzh"), "");
  fs::create_directories(Path("out"));
  fs::create_directories(Path("elsewhere"));
  fs::create_directory_symlink(Path("elsewhere"), Path("out/link"));
  ExtractReport r = Extract(Path("a.lzh"), 0, Path("out"), true);
  EXPECT_NE(r.error, "");
  EXPECT_FALSE(fs::exists(Path("elsewhere/x")));
}

// Damaged archives and random names: every run ends with a report, and no
// file appears outside the target.
TEST_F(ArchiveFiles, DamagedArchivesAreReadWithinBounds) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += std::to_string(i * 7919 % 1000);
  Write("in/t", text);
  ASSERT_EQ(WriteLzh(Path("good.lzh"), {{"d\\t", Path("in/t")}, {"u", Path("in/t")}}, false, true, "g"), "");
  std::string good = *ReadWholeFile(Path("good.lzh"));
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    std::string bad = good;
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) bad[rng() % bad.size()] = static_cast<char>(rng());
    // Every fifth round also cuts the archive to a random length, which may be zero.
    if (round % 5 == 0) bad.resize(rng() % bad.size());
    Write("bad.lzh", bad);
    fs::remove_all(Path("out"));
    Extract(Path("bad.lzh"), 0, Path("out/t"), true);
    // Extraction may fail in any way, but afterwards only out…, in…, and the two archives may
    // exist under the root.
    for (const std::string& p : Tree())
      EXPECT_TRUE(p.rfind("out", 0) == 0 || p == "in" || p.rfind("in/", 0) == 0 || p == "good.lzh" ||
                  p == "bad.lzh")
          << p;
  }
  // Random names of 0 to 11 bytes, built from dots, both slashes, a drive letter with its colon,
  // and Shift_JIS lead bytes. Whenever SafeEntryParts accepts a name, no part may be empty, "." or
  // "..", or hold a slash.
  for (int round = 0; round < 2000; ++round) {
    std::string name;
    size_t len = rng() % 12;
    static const char kBytes[] = {'.', '/', '\\', 'a', ':', 'C', '\x95', '\x5C', '\x81'};
    for (size_t i = 0; i < len; ++i) name += kBytes[rng() % sizeof kBytes];
    auto parts = SafeEntryParts(name);
    if (!parts) continue;
    for (const std::string& p : *parts) {
      EXPECT_FALSE(p.empty() || p == "." || p == ".." || p.find('/') != std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace miro::arc
