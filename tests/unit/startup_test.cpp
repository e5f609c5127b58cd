/*
 * Tests the runtime's start-up path: program text turned into CRLF-terminated CP932, command-line
 * parsing, the container writer, reader and cipher, file-operation security with security.ini,
 * file-name search and LoadProgram itself. Every fixture lives in a per-test temporary folder.
 * MakeContainer writes members through TFileMixWriter, and MakeExecutable appends that container
 * to a copy of /bin/true so the embedded-container lookup can run on a real ELF image. FakeHost
 * records each dialog and answers SelectButton from its answer field, and fixtures that change the
 * current folder hold a KeepCurrentFolder.
 */
#include "core/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <tuple>

#include "core/cipher.h"
#include "core/container.h"
#include "core/host.h"
#include "core/interp.h"
#include "core/paths.h"
#include "core/sjis.h"

namespace miro {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// ---- helpers ----

class TempDir {
 public:
  // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable std::string passed
  // through data(). canonical resolves links in the temporary path, so later comparisons with
  // fs::current_path or the /proc/self/exe folder see the same spelling.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "startup_test-XXXXXX").string();
    path_ = fs::canonical(::mkdtemp(pattern.data())).string();
  }
  // Deletes the whole tree at scope end, including the links SecurityTest creates; remove_all
  // removes a link itself rather than its target.
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }
  // Joins with a plain '/', so rel may name subfolders such as "prog/sub/a.txt".
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Missing parent folders are created first, so a fixture can write a deep path in one call; the
// temporary ofstream closes at the end of the statement, before anything reads the file.
void WriteFile(const std::string& native, const std::string& bytes) {
  fs::create_directories(fs::path(native).parent_path());
  std::ofstream(native, std::ios::binary) << bytes;
}

// Copies the whole stream through rdbuf, so bytes such as zeros and CR survive unchanged.
std::string ReadFile(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Restores the current folder at the end of a scope.
class KeepCurrentFolder {
 public:
  // The folder is captured at construction, so the object must be built before the code that
  // changes the folder.
  KeepCurrentFolder() : old_(fs::current_path()) {}
  ~KeepCurrentFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

class ScopedEnv {
 public:
  // Remembers whether the variable existed, so the destructor either restores the old value or
  // unsets it again; only the name pointer is kept, so it must outlive the object.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The dialogs of the runtime, recorded; SelectButton answers from a script.
class FakeHost : public Host {
 public:
  bool IsConsole() const override { return true; }
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  void MessageBox(const std::string& text, const std::string& caption) override {
    boxes.push_back({text, caption});
  }
  // Records the message and buttons so tests can check both, then returns the scripted index into
  // buttons.
  int SelectButton(const std::string& message, const std::vector<std::string>& buttons) override {
    questions.push_back(message);
    lastButtons = buttons;
    return answer;
  }
  bool ShowErrorDialog(const std::string&) override { return false; }
  void ShowMainWindow() override {}
  void CloseMainWindow() override {}
  void ProcessEvents() override {}

  int answer = 1;  // "いいえ"
  std::vector<std::string> shown, questions, lastButtons;
  std::vector<std::pair<std::string, std::string>> boxes;
};

// A container of members given as (name, bytes, flag), made by the writer.
std::string MakeContainer(const TempDir& dir, const std::vector<std::tuple<std::string, std::string, int>>& members,
                          const std::string& file = "c.dat") {
  // The writer adds members from files, so each member's bytes go first into src0, src1 and so on
  // in dir; FailedSaveKeepsTheOldContainer reuses src0.
  TFileMixWriter w;
  int i = 0;
  for (const auto& [name, bytes, flag] : members) {
    std::string source = dir / ("src" + std::to_string(i++));
    WriteFile(source, bytes);
    w.AddMember(FromNativePath(source), name, flag);
  }
  std::string path = dir / file;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_TRUE(w.Save(FromNativePath(path)));
  return path;
}

// A copy of a real ELF executable with a container appended.
std::string MakeExecutable(const TempDir& dir, const std::string& container, const std::string& name = "app") {
  // The container starts right where the ELF image ends, which is exactly where
  // EmbeddedContainerOffset looks for it.
  std::string exe = dir / name;
  WriteFile(exe, ReadFile("/bin/true") + container);
  // Sets owner read, write and execute, replacing every other permission bit.
  fs::permissions(exe, fs::perms::owner_all);
  return exe;
}

// ---- program text ----

TEST(ProgramTextTest, LinesEndInCrLfAndUtf8BecomesCp932) {
  // Pairs of input and expected output: CR, LF and CRLF each become CRLF, LF followed by CR counts
  // as two breaks, a last line without a break gains one, a UTF-8 BOM is dropped, UTF-8 becomes
  // CP932, and text already in CP932 is kept as is.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a", "a\r\n"},
      {"a\rb", "a\r\nb\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb\r\n"},
      {"a\r\n\r\n\n\rb", "a\r\n\r\n\r\n\r\nb\r\n"},
      {"\xEF\xBB\xBF" "abc", "abc\r\n"},
      {"\xEF\xBB\xBF" "表示\n", SJ("表示") + "\r\n"},
      {"「こんにちは」と言う\n", SJ("「こんにちは」と言う") + "\r\n"},
      {SJ("表示\\ソ\r\n"), SJ("表示\\ソ\r\n")},  // CP932 stays as it is
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeProgramText(in), out) << in;
}

TEST(ProgramTextTest, ReadsAFileAndFailsOnAMissingOne) {
  TempDir dir;
  WriteFile(dir / "p.mrk", "\xEF\xBB\xBF" "表示\r\nおわり");
  // The file was written as p.mrk but is read as P.MRK, so the read must find names ignoring case;
  // both a missing file and a folder give nullopt.
  EXPECT_EQ(ReadProgramText(FromNativePath(dir / "P.MRK")), SJ("表示\r\nおわり\r\n"));
  EXPECT_EQ(ReadProgramText(FromNativePath(dir / "none.mrk")), std::nullopt);
  EXPECT_EQ(ReadProgramText(FromNativePath(dir.path())), std::nullopt);
}

// ---- command line ----

struct ParseCase {
  std::vector<std::string> args;
  std::string program;
  bool debug = false, lineStop = false;
  // -1 means no usable -security option was seen; the cases below show 0, 1 and 2 for low, mid and
  // high.
  int security = -1;
  std::vector<std::string> loads = {};  // "R:path" for -runtime, "S:path" for -resource
};

TEST(CommandLineTest, OptionsAreFoundAnywhere) {
  // The first non-option argument is the program and later plain arguments are left alone, while
  // options still count after it. Option names are case-sensitive (-Debug sets nothing) but level
  // values are not; unknown dash arguments and an option missing its value are skipped. The
  // -runtime path becomes the program whether it comes before or after p.mrk, and each -resource
  // adds one load in order.
  const ParseCase cases[] = {
      {{"rt"}, ""},
      {{"rt", "-debug", "p.mrk", "x", "y"}, "p.mrk", true},
      {{"rt", "p.mrk", "-linestop", "q.mrk"}, "p.mrk", false, true},
      {{"rt", "p.mrk", "-security"}, "p.mrk"},
      {{"rt", "p.mrk", "-security", "HIGH"}, "p.mrk", false, false, 2},
      {{"rt", "-security", "Low", "p.mrk"}, "p.mrk", false, false, 0},
      {{"rt", "-security", "mid"}, "", false, false, 1},
      {{"rt", "-security", "bogus", "p.mrk"}, "p.mrk"},
      {{"rt", "-run", "p.mrk"}, "p.mrk"},
      {{"rt", "-Debug", "-console", "-x", "p.mrk"}, "p.mrk"},
      {{"rt", "-runtime", "app.exe", "p.mrk"}, "app.exe", false, false, -1, {"R:app.exe"}},
      {{"rt", "p.mrk", "-runtime", "app"}, "app", false, false, -1, {"R:app"}},
      {{"rt", "-runtime"}, ""},
      {{"rt", "-resource", "r.dat", "p.mrk", "-resource", "s.dat"}, "p.mrk", false, false, -1,
       {"S:r.dat", "S:s.dat"}},
      {{"rt", "p.mrk", "-resource"}, "p.mrk"},
  };
  for (const auto& c : cases) {
    CommandLine got = ParseArguments(c.args);
    std::string where = ::testing::PrintToString(c.args);
    EXPECT_EQ(got.programFile, c.program) << where;
    EXPECT_EQ(got.debug, c.debug) << where;
    EXPECT_EQ(got.lineStop, c.lineStop) << where;
    EXPECT_EQ(got.securityLevel, c.security) << where;
    std::vector<std::string> loads;
    // Folds each load into "R:" or "S:" plus its path so the whole list compares in one EXPECT_EQ.
    for (const auto& l : got.loads) loads.push_back((l.runtime ? "R:" : "S:") + l.path);
    EXPECT_EQ(loads, c.loads) << where;
  }
}

TEST(CommandLineTest, ProgramArgumentIndex) {
  // Only four flag combinations are checked: the first flag alone or the third alone give 0, the
  // second with the third gives 2, and none gives 1.
  EXPECT_EQ(ProgramArgumentIndex(true, false, false), 0);
  EXPECT_EQ(ProgramArgumentIndex(false, false, true), 0);
  EXPECT_EQ(ProgramArgumentIndex(false, true, true), 2);
  EXPECT_EQ(ProgramArgumentIndex(false, false, false), 1);
}

// ---- container ----

TEST(ContainerTest, WriterAndReaderRoundTrip) {
  TempDir dir;
  std::string binary = "\x00\x01\xFF zero\x00 inside"s;
  // Names are stored upper-cased and looked up ignoring case; A.TXT repeats a.txt in another case,
  // and binary bytes with zeros and an empty member must round-trip.
  std::string path = MakeContainer(dir, {{"mirosoka.mrk", SJ("表示\r\n"), 1},
                                         {"img\\a.bmp", binary, 0},
                                         {"a.txt", "first", 0},
                                         {"A.TXT", "second", 1},
                                         {"empty", "", 1}});
  TFileMixReader r;
  r.Open(FromNativePath(path));
  EXPECT_EQ(r.Extract("MIROSOKA.MRK"), SJ("表示\r\n"));
  EXPECT_EQ(r.Extract("Img\\A.bmp"), binary);
  EXPECT_EQ(r.Extract("a.txt"), "second");  // the later entry wins
  EXPECT_EQ(r.Extract("empty"), "");
  EXPECT_EQ(r.Extract("missing"), std::nullopt);
  ASSERT_NE(r.Find("img\\a.bmp"), nullptr);
  // Find returns the stored entry, whose name the writer upper-cased.
  EXPECT_EQ(r.Find("img\\a.bmp")->name, "IMG\\A.BMP");

  // A scrambled member is not stored as it is.
  std::string raw = ReadFile(path);
  const TFileMixEntry* program = r.Find("mirosoka.mrk");
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->flag, 1);
  // Flag 1 marks a scrambled member, so its raw bytes at offset differ from the plain program
  // text.
  EXPECT_NE(raw.substr(program->offset, program->length), SJ("表示\r\n"));
  EXPECT_EQ(raw.substr(0, 5), "fMix\x01");
  // Byte 5 equals the number of members added, five, with the repeated a.txt counted.
  EXPECT_EQ(static_cast<unsigned char>(raw[5]), 5);

  std::string out = FromNativePath(dir / "out.bin");
  // ExtractToFile takes a converted path like every other call here; the result is read back
  // through ToNativePath.
  EXPECT_TRUE(r.ExtractToFile("img\\a.bmp", out));
  EXPECT_EQ(ReadFile(ToNativePath(out)), binary);
}

TEST(ContainerTest, WriterMemberLines) {
  TempDir dir;
  WriteFile(dir / "one.txt", "1");
  WriteFile(dir / "two.txt", "2");
  std::string one = FromNativePath(dir / "one.txt"), two = FromNativePath(dir / "two.txt");
  TFileMixWriter w;
  // Each line is source=name=flag: blank lines are skipped, a missing flag gives 0, and a line
  // with only a source uses its file name, so three members result, the last named ONE.TXT.
  w.SetText(one + "=first.txt=1\r\n\r\n" + two + "=x\\second.txt\n" + one + "\n");
  std::string path = dir / "c.dat";
  ASSERT_TRUE(w.Save(FromNativePath(path)));
  TFileMixReader r;
  r.Open(FromNativePath(path));
  ASSERT_EQ(r.Entries().size(), 3u);
  EXPECT_EQ(r.Entries()[0].name, "FIRST.TXT");
  EXPECT_EQ(r.Entries()[0].flag, 1);
  EXPECT_EQ(r.Entries()[1].name, "X\\SECOND.TXT");
  EXPECT_EQ(r.Entries()[1].flag, 0);
  EXPECT_EQ(r.Entries()[2].name, "ONE.TXT");
  EXPECT_EQ(r.Extract("first.txt"), "1");

  // A long name is cut at 255 bytes without splitting a character.
  std::string longName = "a" + std::string(200, 'b');
  // "a" and 200 'b's give 201 bytes, plus 30 two-byte characters make 261; 255 - 201 = 54 bytes is
  // exactly 27 characters, so the cut falls on a character boundary.
  for (int i = 0; i < 30; ++i) longName += SJ("表");
  TFileMixWriter l;
  l.AddMember(one, longName, 0);
  ASSERT_TRUE(l.Save(FromNativePath(path)));
  r.Open(FromNativePath(path));
  ASSERT_EQ(r.Entries().size(), 1u);
  EXPECT_EQ(r.Entries()[0].name.size(), 255u);
  EXPECT_EQ(r.Entries()[0].name, UpperAscii(longName.substr(0, 255)));
  l.AddMember(one, "x", 0);
  // Text lists every member added as source=name=flag lines ending in CRLF, keeping the long name
  // uncut and writing a flag of 0 too.
  EXPECT_EQ(l.Text(), one + "=" + longName + "=0\r\n" + one + "=x=0\r\n");
}

TEST(ContainerTest, FailedSaveKeepsTheOldContainer) {
  TempDir dir;
  std::string path = MakeContainer(dir, {{"a.txt", "old", 0}});
  std::string before = ReadFile(path);
  TFileMixWriter w;
  w.AddMember(FromNativePath(dir / "src0"), "a.txt", 0);
  w.AddMember(FromNativePath(dir / "missing"), "b.txt", 0);
  // The second source does not exist, so Save fails, and the container already at path must stay
  // byte for byte as it was.
  EXPECT_FALSE(w.Save(FromNativePath(path)));
  EXPECT_EQ(ReadFile(path), before);
}

// Byte edits of a valid container, each of which must be refused on open.
struct BrokenCase {
  const char* what;
  std::function<void(std::string&)> edit;
  // Selects which of the two error messages Open must throw.
  bool wrongMagic;
};

void PutU32(std::string& s, size_t at, uint32_t v) {
  // Writes v as four little-endian bytes over s[at] to s[at + 3].
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST(ContainerTest, BrokenContainersFailOnOpen) {
  TempDir dir;
  std::string good = ReadFile(MakeContainer(dir, {{"a.txt", "0123456789", 0}, {"b.txt", "abc", 0}}));
  // Offsets of the first two directory entries; the cases write the member's data offset at +256
  // and its length at +260 within an entry.
  const size_t entry0 = kMixHeaderSize, entry1 = kMixHeaderSize + kMixEntrySize;
  // An empty file or a changed first byte is reported as the wrong format, and every other edit as
  // a broken container. b.txt's three bytes are last in the file, so length 4 reaches one byte
  // past the end; offset 0xFFFFFFFF plus length 2 wraps to 1 in 32 bits and must still be refused.
  const BrokenCase cases[] = {
      {"empty", [](std::string& s) { s.clear(); }, true},
      {"wrong magic", [](std::string& s) { s[0] = 'F'; }, true},
      {"header only part", [](std::string& s) { s.resize(8); }, false},
      {"directory cut", [&](std::string& s) { s.resize(entry1 + 10); }, false},
      {"data cut", [](std::string& s) { s.resize(s.size() - 1); }, false},
      {"offset past the end", [&](std::string& s) { PutU32(s, entry0 + 256, 0xFFFFFFF0u); }, false},
      {"length past the end", [&](std::string& s) { PutU32(s, entry1 + 260, 4); }, false},
      {"offset plus length wraps", [&](std::string& s) {
         PutU32(s, entry0 + 256, 0xFFFFFFFFu);
         PutU32(s, entry0 + 260, 2);
       }, false},
      {"huge count", [](std::string& s) { s[5] = s[6] = '\xFF'; }, false},
  };
  for (const auto& c : cases) {
    std::string bytes = good;
    c.edit(bytes);
    std::string path = dir / "broken.dat";
    WriteFile(path, bytes);
    TFileMixReader r;
    // Open must throw std::runtime_error with the exact message and leave the reader closed.
    try {
      r.Open(FromNativePath(path));
      ADD_FAILURE() << c.what << ": opened";
    } catch (const std::runtime_error& e) {
      std::string expected = c.wrongMagic
          ? "\"" + FromNativePath(path) + SJ("\"は、TFileMixHeaderでは形式が違うため読めません。")
          : SJ("合成ファイル\"") + FromNativePath(path) + SJ("\"が壊れています。");
      EXPECT_EQ(e.what(), expected) << c.what;
    }
    EXPECT_FALSE(r.IsOpen()) << c.what;
  }
  TFileMixReader r;
  // A missing file also throws instead of leaving a closed reader silently.
  EXPECT_THROW(r.Open(FromNativePath(dir / "no-such-file")), std::runtime_error);
}

TEST(ContainerTest, ContainerAppendedToAnElfExecutable) {
  TempDir dir;
  std::string container = ReadFile(MakeContainer(dir, {{"mirosoka.mrk", "prog", 1}, {"r.txt", "res", 0}}));
  std::string exe = MakeExecutable(dir, container);
  uint64_t imageSize = fs::file_size("/bin/true");
  // For an unchanged executable the image ends at the file's end, so no container follows; after
  // appending, the container starts exactly at that size.
  EXPECT_EQ(ElfImageEnd("/bin/true"), imageSize);
  EXPECT_EQ(EmbeddedContainerOffset("/bin/true"), std::nullopt);
  EXPECT_EQ(EmbeddedContainerOffset(exe), imageSize);
  EXPECT_EQ(FindEmbeddedContainer(FromNativePath(exe)), container);

  TFileMixReader r;
  // The reader opens the executable itself and finds the appended container; CopyContainer writes
  // out only the container bytes.
  r.Open(FromNativePath(exe));
  EXPECT_EQ(r.Extract("mirosoka.mrk"), "prog");
  EXPECT_EQ(r.Extract("R.TXT"), "res");
  std::string copy = dir / "copy.dat";
  ASSERT_TRUE(r.CopyContainer(FromNativePath(copy)));
  EXPECT_EQ(ReadFile(copy), container);

  // The magic must follow the image directly; a plain executable is no container.
  std::string padded = MakeExecutable(dir, "pad" + container, "padded");
  EXPECT_EQ(EmbeddedContainerOffset(padded), std::nullopt);
  EXPECT_THROW(r.Open(FromNativePath(padded)), std::runtime_error);
  EXPECT_THROW(r.Open("/bin/true"), std::runtime_error);

  // An executable whose headers point past its end is no sound image.
  std::string cut = dir / "cut";
  WriteFile(cut, ReadFile("/bin/true").substr(0, 200));
  EXPECT_EQ(ElfImageEnd(cut), std::nullopt);
}

TEST(CipherTest, ScramblingTwiceRestoresTheBytes) {
  // Only key lengths are checked: 16 and 29 bytes.
  EXPECT_EQ(MemberKey().size(), 16u);
  EXPECT_EQ(FileKey().size(), 29u);
  std::string plain = SJ("暗号化するテキスト\r\n") + std::string(3000, 'x');
  // Scrambling with the same key twice restores the text, so one call both scrambles and
  // unscrambles Stream in place; the 3000-byte tail makes the text far longer than either key.
  for (const std::string* key : {&MemberKey(), &FileKey()}) {
    TCipher c(plain);
    c.Scramble(*key);
    EXPECT_NE(c.Stream, plain);
    c.Scramble(*key);
    EXPECT_EQ(c.Stream, plain);
  }
  TCipher a(plain), b(plain);
  a.Scramble(MemberKey());
  b.Scramble(FileKey());
  // The two keys must give different scrambled bytes.
  EXPECT_NE(a.Stream, b.Stream);
}

// ---- security ----

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Builds prog/sub/a.txt inside the program folder and outside/x.txt beside it, a folder link
    // prog/link pointing outside, and a file link prog/cfg.txt pointing at prog/security.ini, then
    // makes prog the current folder so relative paths resolve from it.
    Touch(dir / "prog/sub/a.txt");
    Touch(dir / "outside/x.txt");
    fs::create_directory_symlink(dir / "outside", dir / "prog/link");
    fs::create_symlink(dir / "prog/security.ini", dir / "prog/cfg.txt");
    fs::current_path(dir / "prog");
    programFolder = FromNativePath(dir / "prog/");
  }
  static void Touch(const std::string& native) { WriteFile(native, "x"); }

  bool Confirm(const std::string& path) {
    // Main.mrk stands as the program and rt/ as the runtime folder; the tests see level change
    // after the call, so the context writes the new level back into this member.
    SecurityContext c{level, programFolder, programFolder + "main.mrk", FromNativePath(dir / "rt/")};
    // The returned value is true when the operation is to be skipped; the "msg:" prefix lets tests
    // see which path was asked about.
    return ConfirmFileOperation(host, c, path, "msg:" + path);
  }

  TempDir dir;
  // Declared after dir, so it is destroyed first: the current folder is restored before TempDir
  // deletes the tree.
  KeepCurrentFolder keep;
  FakeHost host;
  int level = 1;
  std::string programFolder;
};

TEST_F(SecurityTest, MiddleLevelAsksOutsideTheProgramFolder) {
  struct Case {
    std::string path;  // UTF-8
    bool asks;
  };
  // Paths inside the program folder pass silently in either separator, any case, with ".." that
  // stays inside, or written absolute. Leaving the folder, naming the folder itself, going through
  // the link, wildcards and other absolute paths each ask one question.
  const Case cases[] = {
      {"sub\\a.txt", false},
      {"sub/new.txt", false},
      {"SUB\\A.TXT", false},
      {"sub", false},
      {"sub\\..\\sub\\a.txt", false},
      {dir.path() + "\\prog\\sub\\a.txt", false},
      {"..\\outside\\x.txt", true},
      {"sub\\..\\..\\outside\\x.txt", true},
      {"..\\prog", true},  // the folder itself
      {"link\\x.txt", true},
      {"LINK\\new.txt", true},  // found ignoring case: the link
      {"*.txt", true},
      {"sub\\?.txt", true},
      {dir.path() + "/prog2/a.txt", true},
      {"/etc/passwd", true},
  };
  for (const auto& c : cases) {
    host.questions.clear();
    level = 1;
    // Paths are written in UTF-8 and converted to CP932, as program text would give them.
    bool skip = Confirm(Utf8ToSjis(c.path));
    EXPECT_EQ(skip, c.asks) << c.path;  // the answer is "いいえ"
    EXPECT_EQ(host.questions.size(), c.asks ? 1u : 0u) << c.path;
    EXPECT_EQ(level, 1) << c.path;
  }
  // The last case asked, with the message passed in and four buttons in this order.
  EXPECT_EQ(host.questions.back(), "msg:/etc/passwd");
  EXPECT_EQ(host.lastButtons,
            (std::vector<std::string>{SJ("はい"), SJ("いいえ"), SJ("全てはい"), SJ("全ていいえ")}));
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(SecurityTest, LowAndHighLevels) {
  // Level 0 allows every path and level 2 skips every path, even one inside the program folder,
  // neither of them asking.
  for (const char* path : {"..\\outside\\x.txt", "*.*", "sub\\a.txt"}) {
    level = 0;
    EXPECT_FALSE(Confirm(path)) << path;
    level = 2;
    EXPECT_TRUE(Confirm(path)) << path;
  }
  EXPECT_TRUE(host.questions.empty());
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(SecurityTest, SecurityIniIsRefusedWithAWarning) {
  // At levels 0 and 1, security.ini in any case and in any folder, or reached through the cfg.txt
  // link, is refused with one warning box and no question.
  for (int start : {0, 1}) {
    for (const char* path : {"security.ini", "sub\\SECURITY.INI", "/any/where/Security.Ini", "cfg.txt"}) {
      host.boxes.clear();
      level = start;
      EXPECT_TRUE(Confirm(path)) << path;
      ASSERT_EQ(host.boxes.size(), 1u) << path;
      EXPECT_EQ(host.boxes[0].first, SJ("このプログラムは、\"security.ini\"を、操作出来ません！"));
      EXPECT_EQ(host.boxes[0].second, SJ("セキュリティの警告"));
    }
  }
  EXPECT_TRUE(host.questions.empty());
}

TEST_F(SecurityTest, AnswersOfTheConfirmation) {
  struct Case {
    int button;
    bool skip;
    int levelAfter;
  };
  // Button 0 allows once, 1 or a closed dialog (-1) skips, 2 allows and lowers the level to 0, and
  // 3 skips and raises the level to 2.
  const Case cases[] = {{0, false, 1}, {1, true, 1}, {-1, true, 1}, {2, false, 0}, {3, true, 2}};
  for (const auto& c : cases) {
    level = 1;
    host.answer = c.button;
    EXPECT_EQ(Confirm("..\\outside\\x.txt"), c.skip) << c.button;
    EXPECT_EQ(level, c.levelAfter) << c.button;
  }
}

TEST_F(SecurityTest, LevelIsReadFromSecurityIni) {
  struct Case {
    std::string programIni, runtimeIni;  // "" for no file
    int level;
  };
  std::string fullPath = programFolder + "main.mrk";
  // The section is the program name in any case or its full path in the program folder's file, but
  // only the full path in the runtime folder's file; quotes around a value are removed, and a
  // missing key or file gives 1. When prog's file has the section with an empty value, the runtime
  // file's low is not used and the level is 1.
  const Case cases[] = {
      {"", "", 1},
      {"[MAIN.MRK]\r\nSecurity = High\r\n", "", 2},
      {"[other.mrk]\nsecurity=low\n[main.mrk]\nsecurity=low\n", "", 0},
      {"[main.mrk]\nsecurity=\n", "[" + fullPath + "]\nsecurity=low\n", 1},
      {"", "[" + fullPath + "]\nsecurity=\"low\"\n", 0},
      {"", "[main.mrk]\nsecurity=low\n", 1},
      {"[main.mrk]\nother=high\n", "", 1},
  };
  for (const auto& c : cases) {
    fs::remove(dir / "prog/security.ini");
    fs::remove(dir / "rt/security.ini");
    if (!c.programIni.empty()) WriteFile(dir / "prog/security.ini", c.programIni);
    if (!c.runtimeIni.empty()) WriteFile(dir / "rt/security.ini", c.runtimeIni);
    // -1 marks the level unset, so the value after Confirm shows what came from the files.
    level = -1;
    Confirm("sub\\a.txt");
    EXPECT_EQ(level, c.level) << c.programIni << " | " << c.runtimeIni;
  }
}

TEST(IniTest, ValuesBySectionAndKey) {
  std::string text = SJ("; comment\r\n[Top]\r\nkey = one \r\n[表]\r\nKey=\"two\"\r\nempty=\r\n[x]\r\nkey=three");
  // Section and key names match ignoring ASCII case, values are trimmed and unquoted, and a last
  // line without a break still counts; a missing key or section gives nullopt while an empty value
  // gives "".
  EXPECT_EQ(IniValue(text, "top", "KEY"), "one");
  EXPECT_EQ(IniValue(text, SJ("表"), "key"), "two");
  EXPECT_EQ(IniValue(text, SJ("表"), "empty"), "");
  EXPECT_EQ(IniValue(text, "x", "key"), "three");
  EXPECT_EQ(IniValue(text, "x", "none"), std::nullopt);
  EXPECT_EQ(IniValue(text, "missing", "key"), std::nullopt);
  // "ゾ" is 0x83 0x5D: its trail byte is no "]".
  std::string name = SJ("ゾa");
  EXPECT_EQ(IniValue("[" + name + "]\nk=v\n", name, "k"), "v");
}

TEST(ResolveFileNameTest, SearchOrder) {
  TempDir dir;
  KeepCurrentFolder keep;
  // Points the per-user data folder into the temporary tree, so the mirosoka/windows and
  // mirosoka/system folders are searched there.
  ScopedEnv xdg("XDG_DATA_HOME", dir / "xdg");
  WriteFile(dir / "cur/c.txt", "");
  WriteFile(dir / "prog/p.txt", "");
  WriteFile(dir / "prog/both.txt", "");
  WriteFile(dir / "rt/both.txt", "");
  WriteFile(dir / "rt/r.txt", "");
  WriteFile(dir / "xdg/mirosoka/windows/w.txt", "");
  WriteFile(dir / "xdg/mirosoka/system/s.txt", "");
  WriteFile(dir / "src/f.txt", "");
  fs::current_path(dir / "cur");
  SearchFolders f{FromNativePath(dir / "prog/"), FromNativePath(dir / "rt/"),
                  FromNativePath(dir / "src/main.mrk")};
  // Each name exists in one folder only, except both.txt, which shows the program folder is
  // searched before the runtime folder. A name found nowhere and absolute names in either form
  // come back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"c.txt", dir / "cur/c.txt"},
      {"p.txt", dir / "prog/p.txt"},
      {"both.txt", dir / "prog/both.txt"},
      {"r.txt", dir / "rt/r.txt"},
      {"w.txt", dir / "xdg/mirosoka/windows/w.txt"},
      {"s.txt", dir / "xdg/mirosoka/system/s.txt"},
      {"f.txt", dir / "src/f.txt"},
      {"none.txt", "none.txt"},
      {"C:\\x.txt", "C:\\x.txt"},
      {"/abs/p.txt", "/abs/p.txt"},
  };
  for (const auto& [name, found] : cases)
    EXPECT_EQ(ResolveFileName(f, name), FromNativePath(found)) << name;
}

// ---- start-up with an interpreter ----

class LoadProgramTest : public ::testing::Test {
 protected:
  // Runs after every test, so a loaded resource container and any copy of it are released.
  void TearDown() override { ReleaseResources(m); }

  // Prepends a fake argv[0] and passes pointers into args' own buffers, which stay alive for the
  // call.
  void Load(std::vector<std::string> args) {
    args.insert(args.begin(), "mirosoka");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    LoadProgram(m, static_cast<int>(argv.size()), argv.data());
  }

  TempDir dir;
  KeepCurrentFolder keep;
  FakeHost host;
  // host is declared first, so it is built before m and outlives it.
  TMiroBase m{host, {}};
};

TEST_F(LoadProgramTest, ProgramFileAfterOptions) {
  WriteFile(dir / "prog/main.mrk", "表示\nおわり");
  fs::current_path(dir.path());
  // FileName keeps the path as given, while ProgramPath and ProgramFolder are resolved, and
  // loading moves the current folder into the program's folder.
  Load({"-debug", "prog/../prog/main.mrk", "one", "二"});
  EXPECT_EQ(m.FileName, "prog/../prog/main.mrk");
  EXPECT_EQ(m.Source, SJ("表示\r\nおわり\r\n"));
  EXPECT_TRUE(m.DebugMode);
  EXPECT_EQ(m.ProgramPath, FromNativePath(dir / "prog/main.mrk"));
  EXPECT_EQ(m.ProgramFolder, FromNativePath(dir / "prog/"));
  EXPECT_EQ(fs::current_path(), dir / "prog");
  EXPECT_EQ(m.Arguments.back(), SJ("二"));
  EXPECT_EQ(m.ArgumentIndex, 1);
  // The text joins argv from ArgumentIndex onward with CRLF and no trailing break: index 1 starts
  // at -debug.
  EXPECT_EQ(CommandLineArgumentsText(m), "-debug\r\nprog/../prog/main.mrk\r\none\r\n" + SJ("二"));
  // RuntimeFolder is the folder of the running executable, with a trailing separator.
  EXPECT_EQ(m.RuntimeFolder, FromNativePath(fs::read_symlink("/proc/self/exe").parent_path().string() + "/"));
  EXPECT_EQ(m.SecurityLevel, -1);
}

TEST_F(LoadProgramTest, DefaultProgramBesideTheRuntime) {
  // The runtime here is the test executable: its path with ".mrk".
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string program = ChangeFileExt(self, ".mrk");
  WriteFile(program, "p");
  // Deletes the .mrk beside the test binary even when an expectation fails.
  struct Remove {
    std::string path;
    ~Remove() { fs::remove(path); }
  } remove{program};
  // With no program argument, options or not, the program beside the runtime is loaded,
  // DefaultFile is set, and the argument text starts at argv[0].
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-debug", "-security", "low"}}) {
    Load(args);
    EXPECT_TRUE(m.DefaultFile);
    EXPECT_EQ(m.FileName, FromNativePath(program));
    EXPECT_EQ(m.Source, "p\r\n");
    EXPECT_EQ(m.ProgramPath, FromNativePath(program));
    EXPECT_EQ(m.ArgumentIndex, 0);
    EXPECT_EQ(CommandLineArgumentsText(m).substr(0, 8), "mirosoka");
  }
  // Comes from the second run, which gave -security low.
  EXPECT_EQ(m.SecurityLevel, 0);
}

TEST_F(LoadProgramTest, UnreadableProgramShowsAMessage) {
  // A trailing -security without a value is ignored, and an unreadable program leaves FileName
  // empty and shows one box naming the file.
  Load({FromNativePath(dir / "none.mrk"), "-security"});
  EXPECT_TRUE(m.FileName.empty());
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].first, SJ("起動ファイル「") + FromNativePath(dir / "none.mrk") + SJ("」が読込めません。"));
  EXPECT_EQ(m.SecurityLevel, -1);
}

TEST_F(LoadProgramTest, RuntimeOptionTakesTheProgramOfAnExecutable) {
  std::string exe = MakeExecutable(dir, ReadFile(MakeContainer(dir, {{"mirosoka.mrk", "p\nq", 1}, {"r.txt", "R", 0}})));
  // -runtime loads the program member of the executable's container; the executable becomes
  // ProgramPath, ArgumentIndex 2 points at its path in argv, and the other members become the
  // resources.
  Load({"-runtime", FromNativePath(exe), "-security", "high", "arg"});
  EXPECT_EQ(m.FileName, "mirosoka.mrk");
  EXPECT_EQ(m.Source, "p\r\nq\r\n");
  EXPECT_TRUE(m.Packed);
  EXPECT_TRUE(m.RuntimeMode);
  EXPECT_EQ(m.SecurityLevel, 2);
  EXPECT_EQ(m.ProgramPath, FromNativePath(exe));
  EXPECT_EQ(m.ArgumentIndex, 2);
  EXPECT_EQ(CommandLineArgumentsText(m), FromNativePath(exe) + "\r\n-security\r\nhigh\r\narg");
  TFileMixReader* res = GetResources(m);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->Extract("r.txt"), "R");
  // The container was copied into the private temporary folder.
  std::string copy = res->FileName();
  EXPECT_EQ(ExtractFilePath(copy), PrivateTempFolder());
  EXPECT_TRUE(FileExists(copy));
  ReleaseResources(m);
  // Releasing the resources deletes the copy.
  EXPECT_FALSE(FileExists(copy));
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(LoadProgramTest, RuntimeOptionWithoutAProgram) {
  // A plain executable, a missing file and a container without mirosoka.mrk each fail to give a
  // program, and each shows the same error box.
  for (const std::string& exe : {std::string("/bin/true"), dir / "missing",
                                 MakeExecutable(dir, ReadFile(MakeContainer(dir, {{"r.txt", "R", 0}})))}) {
    // Reset between runs, so each run's box count and FileName are its own.
    host.boxes.clear();
    m.FileName.clear();
    Load({"-runtime", FromNativePath(exe)});
    EXPECT_TRUE(m.FileName.empty()) << exe;
    EXPECT_TRUE(m.RuntimeMode) << exe;
    ASSERT_EQ(host.boxes.size(), 1u) << exe;
    EXPECT_EQ(host.boxes[0].first, SJ("指定されたプログラムファイルは壊れています。"));
    EXPECT_EQ(host.boxes[0].second, SJ("プログラムの実行エラー"));
  }
}

TEST_F(LoadProgramTest, ExecutableNamedAsTheProgramFile) {
  std::string exe = MakeExecutable(dir, ReadFile(MakeContainer(dir, {{"mirosoka.mrk", "p", 1}})));
  // Naming an executable as the program file still reads its embedded program, but RuntimeMode
  // stays off without -runtime.
  Load({FromNativePath(exe), "x"});
  EXPECT_EQ(m.Source, "p\r\n");
  EXPECT_FALSE(m.RuntimeMode);
  EXPECT_EQ(CommandLineArgumentsText(m), FromNativePath(exe) + "\r\nx");
}

TEST_F(LoadProgramTest, ResourceOption) {
  WriteFile(dir / "main.mrk", "p");
  std::string container = MakeContainer(dir, {{"r.txt", "R", 0}});
  Load({"-resource", FromNativePath(container), FromNativePath(dir / "main.mrk")});
  ASSERT_NE(GetResources(m), nullptr);
  EXPECT_EQ(GetResources(m)->Extract("R.TXT"), "R");

  WriteFile(dir / "bad.dat", "nothing");
  try {
    // A file without a container makes -resource throw EMiro with a message that contains the
    // import-failure text.
    Load({"-resource", FromNativePath(dir / "bad.dat"), FromNativePath(dir / "main.mrk")});
    ADD_FAILURE() << "no error";
  } catch (const EMiro& e) {
    EXPECT_NE(std::string(e.what()).find(SJ("リソースファイルの取り込みに失敗しました。")), std::string::npos);
  }
}

TEST_F(LoadProgramTest, EmbeddedProgramErrors) {
  std::string good = ReadFile(MakeContainer(dir, {{"mirosoka.mrk", "p", 1}}));
  std::string broken = good.substr(0, good.size() - 1);
  // No container gives false, a container cut by one byte throws EMiro, and a sound one loads and
  // gives true.
  EXPECT_FALSE(LoadEmbeddedProgram(m, "/bin/true"));
  try {
    LoadEmbeddedProgram(m, FromNativePath(MakeExecutable(dir, broken)));
    ADD_FAILURE() << "no error";
  } catch (const EMiro& e) {
    EXPECT_NE(std::string(e.what()).find(SJ("ファイルの展開に失敗しました。合成ファイル")), std::string::npos);
  }
  EXPECT_TRUE(LoadEmbeddedProgram(m, FromNativePath(MakeExecutable(dir, good, "ok"))));
  EXPECT_EQ(m.FileName, "mirosoka.mrk");
}

}  // namespace
}  // namespace miro
