/*
 * Checks file handling inside a fresh temporary folder per test. This covers line reading across
 * buffer boundaries, rename without replace, large sizes, folder removal, copying, trash naming,
 * case-insensitive path resolution, the scrambled format and packed member lists. FilesTest
 * creates the folder in SetUp and removes it in TearDown, and its helpers write and read files by
 * name inside it. The last test damages a saved container and a scrambled text with a seeded
 * generator. Each result must be refused or read within its size.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/container.h"
#include "core/paths.h"
#include "core/wholefile.h"
#include "core/sjis.h"
#include "system/fileops.h"
#include "system/handles.h"
#include "system/packed.h"

namespace miro {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/files_test.XXXXXX";
    // mkdtemp replaces the X's in place, so tmpl then holds the created folder's path.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(Path(name)).parent_path());
    // Parent folders are made first so nested names like "p/d/x.txt" can be written directly.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    return ReadWholeFile(Path(name)).value_or("<none>");
  }

  std::string root_;
};

TEST_F(FilesTest, LinesAcrossTheBufferEnd) {
  // A CR as the last byte of a buffer fill, its LF the first of the next; a
  // two-byte character split the same way.
  std::string text = std::string(4095, 'x') + "\r\n" + std::string(4094, 'y') + "\x95\x5C" + "\r\nlast";
  Write("a.txt", text);
  auto s = TTextFileStream::Open(Path("a.txt"), O_RDWR);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ReadLine(), std::string(4095, 'x'));
  // After the CRLF the position is 4095 + 2.
  EXPECT_EQ(s->LogicalPosition(), 4097u);
  EXPECT_EQ(s->ReadLine(), std::string(4094, 'y') + "\x95\x5C");
  EXPECT_EQ(s->ReadLine(), "last");
  EXPECT_TRUE(s->AtEnd());
  EXPECT_EQ(s->LogicalPosition(), text.size());
  EXPECT_EQ(s->ReadLine(), std::nullopt);
  // The next line written lands at the end, not over the start.
  EXPECT_TRUE(s->WriteLine("more"));
  EXPECT_EQ(Read("a.txt"), text + "more\r\n");
}

TEST_F(FilesTest, RenameNeverReplaces) {
  Write("a", "A");
  Write("b", "B");
  // The rename fails when the target exists and leaves both files as they were.
  EXPECT_FALSE(files::RenameNoReplace(Path("a"), Path("b")));
  EXPECT_EQ(Read("a"), "A");
  EXPECT_EQ(Read("b"), "B");
  EXPECT_TRUE(files::RenameNoReplace(Path("a"), Path("c")));
  EXPECT_EQ(Read("c"), "A");
}

TEST_F(FilesTest, SizesBeyondFourGigabytes) {
  Write("big", "");
  // The file is sparse, so 5 GiB costs no disk space, and its size does not fit in 32 bits.
  ASSERT_EQ(::truncate(Path("big").c_str(), (off_t{5} << 30) + 3), 0);  // sparse
  EXPECT_EQ(files::EntrySize(Path("big")), (uint64_t{5} << 30) + 3);
  // EntrySize also accepts a wildcard name.
  EXPECT_EQ(files::EntrySize(Path("b?g")), (uint64_t{5} << 30) + 3);
  EXPECT_EQ(files::EntrySize(Path("none")), std::nullopt);
  // Whole-file reads refuse what is beyond their limit instead of trying.
  EXPECT_EQ(ReadWholeFile(Path("big")), std::nullopt);
  EXPECT_EQ(ReadWholeFile(root_), std::nullopt);  // a folder
}

TEST_F(FilesTest, FolderRemovalKeepsLinkTargetsAndParent) {
  Write("outside/keep.txt", "k");
  Write("p/d/x.txt", "x");
  ASSERT_EQ(::symlink(Path("outside").c_str(), Path("p/d/link").c_str()), 0);
  // The link inside is removed rather than followed.
  files::RemoveFolder(Path("p/d"));
  EXPECT_FALSE(fs::exists(Path("p/d")));
  EXPECT_TRUE(fs::is_directory(Path("p")));
  EXPECT_EQ(Read("outside/keep.txt"), "k");
}

TEST_F(FilesTest, CopyIntoItselfFails) {
  Write("d/a.txt", "a");
  // Copying a folder into its own subfolder is refused before anything is created.
  EXPECT_FALSE(files::CopyEntries(Path("d"), Path("d/sub")));
  EXPECT_FALSE(fs::exists(Path("d/sub/sub")));
}

TEST_F(FilesTest, TrashNamesNeverCollide) {
  const char* old = std::getenv("XDG_DATA_HOME");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
  Write("a.txt", "1");
  EXPECT_TRUE(files::TrashEntries(Path("a.txt")));
  Write("a.txt", "2");
  EXPECT_TRUE(files::TrashEntries(Path("a.txt")));
  EXPECT_EQ(Read("data/Trash/files/a.txt"), "1");
  // A second entry with the same name gets ".2", and its info file carries the same name.
  EXPECT_EQ(Read("data/Trash/files/a.txt.2"), "2");
  EXPECT_TRUE(fs::exists(Path("data/Trash/info/a.txt.2.trashinfo")));
  EXPECT_FALSE(files::TrashEntries(Path("a.txt")));  // nothing left to trash
  if (saved) ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

TEST_F(FilesTest, CreatingResolvesOnlyTheFolders) {
  Write("Folder/A.TXT", "old");
  // Existing folders are matched without regard to case, but the new file name is kept as given
  // rather than matched to A.TXT.
  std::string created = OsPathForCreate(Path("FOLDER/a.txt"));
  EXPECT_EQ(created, Path("Folder/a.txt"));
}

TEST(Scrambled, LengthPrefixIsChecked) {
  // The output is 4 bytes longer than the text, and UnscrambledText checks that length prefix:
  // fewer bytes fail, and extra trailing bytes are ignored.
  std::string bytes = packed::ScrambledBytes("abc");
  ASSERT_EQ(bytes.size(), 7u);
  EXPECT_EQ(packed::UnscrambledText(bytes), "abc");
  EXPECT_EQ(packed::UnscrambledText(""), "");
  EXPECT_EQ(packed::UnscrambledText(bytes.substr(0, 6)), std::nullopt);
  EXPECT_EQ(packed::UnscrambledText("xyz"), std::nullopt);
  EXPECT_EQ(packed::UnscrambledText(bytes + "tail"), "abc");
}

TEST(MemberLists, PlainPathsCommasAndLines) {
  // Each entry becomes path=name=flag followed by CRLF. A plain path takes the part after its last
  // backslash as the name and flag 0, and commas work like "=".
  EXPECT_EQ(packed::MemberLines("a\\b.txt\r\nc.txt=C=1\nd,e,2"),
            "a\\b.txt=b.txt=0\r\nc.txt=C=1\r\nd=e=2\r\n");
  // ExecutableMembers puts the given program first under the name mirosoka.mrk and gives plain
  // paths flag 1.
  EXPECT_EQ(packed::ExecutableMembers("p.mrk", "x.dat\ny=z=0"),
            "p.mrk=mirosoka.mrk=1\r\nx.dat=x.dat=1\r\ny=z=0\r\n");
}

}  // namespace
}  // namespace miro

namespace miro {
namespace {

// Seeded mutations of a sound container and a scrambled file: every one is
// either refused or read within its bounds; none may crash.
TEST_F(FilesTest, DamagedContainersAreRefusedOrReadSafely) {
  Write("a.txt", "first member");
  Write("b.txt", std::string(300, 'b'));
  TFileMixWriter writer;
  writer.AddMember(Path("a.txt"), "a.txt", 0);
  writer.AddMember(Path("b.txt"), "dir\\b.txt", 1);
  ASSERT_TRUE(writer.Save(Path("sound.dat")));
  std::string sound = ReadWholeFile(Path("sound.dat")).value();
  std::string scrambled = packed::ScrambledBytes("some text");
  // A fixed seed and a linear congruential step make every run apply the same mutations.
  uint32_t state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  for (int round = 0; round < 600; ++round) {
    std::string bytes = sound;
    // Each round makes one to four edits.
    int edits = 1 + static_cast<int>(next() % 4);
    for (int k = 0; k < edits; ++k) {
      size_t at = next() % bytes.size();
      switch (next() % 3) {
        case 0: bytes[at] = static_cast<char>(next() >> 16); break;
        // Truncation keeps at least one byte, so the next edit's modulo never divides by zero.
        case 1: bytes.resize(at + 1); break;
        default: bytes[5 + next() % 6] = static_cast<char>(0xFF); break;  // counts and sizes
      }
    }
    Write("damaged.dat", bytes);
    TFileMixReader reader;
    try {
      // A refused container throws runtime_error, and the loop moves on to the next round.
      reader.Open(Path("damaged.dat"));
    } catch (const std::runtime_error&) {
      continue;
    }
    for (const TFileMixEntry& e : reader.Entries()) {
      auto member = reader.Extract(e.name);
      // An extracted member may not be larger than the damaged file it came from.
      if (member) EXPECT_LE(member->size(), bytes.size());
    }
    // Takes a random prefix of the scrambled bytes and XORs one byte. The result must either fail
    // or give no more text than it has bytes.
    std::string s = scrambled.substr(0, next() % (scrambled.size() + 1));
    if (!s.empty()) s[next() % s.size()] ^= static_cast<char>(next() >> 8);
    if (auto text = packed::UnscrambledText(s)) EXPECT_LE(text->size(), s.size());
  }
}

}  // namespace
}  // namespace miro
