/*
 * Tests the paths layer that links Windows-style program paths in CP932 to native POSIX paths.
 * Drive letters are mapped through MIROSOKA_DRIVES, and paths are split into parts only on whole
 * double-byte characters. Other checks cover case-insensitive lookup of existing files, canonical
 * paths and containment, and the private temporary folder, including its removal at process exit.
 * Folders under XDG_DATA_HOME and file replacement that keeps the old file on failure are tested
 * too. The scoped environment and temporary folder helpers restore what they change, so each case
 * leaves the process as it found it.
 */
#include "core/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/sjis.h"

namespace miro {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // The previous value is remembered, with nullopt when the variable was unset. A nullopt value
  // unsets the variable for the scope.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // The prior state is restored, which unsets the variable if it had none. name_ is only a
  // pointer, so the name must outlive this object.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class TempDir {
 public:
  // mkdtemp replaces the X characters inside pattern's own buffer, and the returned pointer is
  // copied into path_.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "paths_test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  // The whole tree is removed, including anything a test made inside it.
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Missing parent folders are made first, then a one-byte file is written.
void Touch(const std::string& native) {
  fs::create_directories(fs::path(native).parent_path());
  std::ofstream(native) << "x";
}

struct NativeCase {
  // In the form "letter=folder;letter=folder", or unset when nullopt.
  std::optional<std::string> drives;  // MIROSOKA_DRIVES
  std::string program;                // UTF-8, converted to CP932 first
  std::string native;
};

TEST(PathsTest, ToNativePathConvertsSeparatorsAndDrives) {
  // With no map, C: is the root and other letters stay as "D:/". Map letters ignore case, "D:="
  // works like "D=", and "C:a.txt" is taken from the drive's root. The two Japanese characters
  // must come through whole, with no byte turned into a slash.
  const NativeCase cases[] = {
      {std::nullopt, "C:\\data\\a.txt", "/data/a.txt"},
      {std::nullopt, "c:\\data", "/data"},
      {std::nullopt, "C:", "/"},
      {std::nullopt, "C:a.txt", "/a.txt"},
      {std::nullopt, "data\\a.txt", "data/a.txt"},
      {std::nullopt, "\\top\\x", "/top/x"},
      {std::nullopt, "/home/u/a.txt", "/home/u/a.txt"},
      {std::nullopt, "C:/mixed\\seps/file", "/mixed/seps/file"},
      {std::nullopt, "D:\\x", "D:/x"},  // a letter the map does not know
      {"C=/home/u;d=/media/cdrom", "D:\\x\\y", "/media/cdrom/x/y"},
      {"C=/home/u;d=/media/cdrom", "c:\\a", "/home/u/a"},
      {"C=/home/u/;D:=/mnt/d", "d:a", "/mnt/d/a"},
      {std::nullopt, "C:\\表\\ソフト.txt", "/表/ソフト.txt"},  // trail bytes 0x5C
      {std::nullopt, "表示\\能力", "表示/能力"},
  };
  for (const auto& c : cases) {
    // Each case sets or clears the variable only until the end of its loop pass.
    ScopedEnv env("MIROSOKA_DRIVES", c.drives);
    EXPECT_EQ(ToNativePath(Utf8ToSjis(c.program)), c.native) << c.program;
  }
}

TEST(PathsTest, FromNativePathGivesCp932AndQuestionMarks) {
  EXPECT_EQ(FromNativePath("/表/ソ.txt"), SJ("/表/ソ.txt"));
  // A character with no CP932 form, such as this four-byte UTF-8 one, and an invalid byte each
  // become a single "?".
  EXPECT_EQ(FromNativePath("/a/\xF0\x9F\x98\x80.txt"), "/a/?.txt");
  EXPECT_EQ(FromNativePath("/a/\xFF.txt"), "/a/?.txt");
}

TEST(PathsTest, IsAbsolutePath) {
  // A path is absolute when it starts with "/" or "\", or when an ASCII letter is followed by a
  // colon, even with no separator after it. A digit before the colon does not count.
  const std::pair<std::string, bool> cases[] = {
      {"/a", true}, {"\\a", true}, {"C:\\a", true}, {"z:", true},  {"C:a", true},
      {"a", false}, {"a/b", false}, {"", false},    {"1:\\a", false}, {SJ("表"), false},
  };
  for (const auto& [path, absolute] : cases) EXPECT_EQ(IsAbsolutePath(path), absolute) << path;
}

struct PartsCase {
  std::string path;  // UTF-8
  std::string dir, filePath, name, ext;
};

TEST(PathsTest, PartsOfAPathStepWholeCharacters) {
  // Either separator splits the path. The folder loses its trailing separator unless it is a root
  // ("C:\" or "/"), while the path form keeps it. The extension comes only from the last dot of
  // the name, so "a/b\c.d.e" gives ".e" and "x.dir\file" gives none.
  const PartsCase cases[] = {
      {"C:\\a\\b.txt", "C:\\a", "C:\\a\\", "b.txt", ".txt"},
      {"C:\\b.txt", "C:\\", "C:\\", "b.txt", ".txt"},
      {"C:b.txt", "C:", "C:", "b.txt", ".txt"},
      {"/a/b", "/a", "/a/", "b", ""},
      {"/b", "/", "/", "b", ""},
      {"a/b\\c.d.e", "a/b", "a/b\\", "c.d.e", ".e"},
      {"dir/", "dir", "dir/", "", ""},
      {"x.dir\\file", "x.dir", "x.dir\\", "file", ""},
      {"表", "", "", "表", ""},
      {"ソ\\表.txt", "ソ", "ソ\\", "表.txt", ".txt"},
      {"能力表/ソ", "能力表", "能力表/", "ソ", ""},
  };
  for (const auto& c : cases) {
    std::string p = Utf8ToSjis(c.path);
    EXPECT_EQ(ExtractFileDir(p), Utf8ToSjis(c.dir)) << c.path;
    EXPECT_EQ(ExtractFilePath(p), Utf8ToSjis(c.filePath)) << c.path;
    EXPECT_EQ(ExtractFileName(p), Utf8ToSjis(c.name)) << c.path;
    EXPECT_EQ(ExtractFileExt(p), Utf8ToSjis(c.ext)) << c.path;
  }
  // A dot in a folder name is ignored: a name without a dot gets the extension appended, and
  // otherwise its last extension is replaced.
  EXPECT_EQ(ChangeFileExt("/opt/mirosoka", ".mrk"), "/opt/mirosoka.mrk");
  EXPECT_EQ(ChangeFileExt("a.b/c.exe", ".mrk"), "a.b/c.mrk");
  EXPECT_EQ(ChangeFileExt(SJ("表.txt"), ".mrk"), SJ("表.mrk"));
}

TEST(PathsTest, UpperAsciiKeepsTrailBytes) {
  // "ア" is 0x83 0x41 and "ポ" 0x83 0x7C: no trail byte may change.
  EXPECT_EQ(UpperAscii(SJ("aアbポc表d")), SJ("AアBポC表D"));
  // Only single-byte lowercase letters change. A trail byte equal to "a" stays as it is, and
  // SameTextAscii compares such trail bytes exactly.
  std::string withLowerTrail = "\x88\x61x";  // a character whose trail byte is "a"
  EXPECT_EQ(UpperAscii(withLowerTrail), "\x88\x61X");
  EXPECT_TRUE(SameTextAscii("Security.INI", "security.ini"));
  EXPECT_FALSE(SameTextAscii("\x88\x61", "\x88\x41"));
}

TEST(PathsTest, FindExistingIgnoresCaseComponentByComponent) {
  TempDir dir;
  Touch(dir / "Data/Sub/File.TXT");
  // Each component is matched against its folder regardless of case, and the real spelling is
  // returned.
  EXPECT_EQ(FindExisting(dir / "data/sub/file.txt"), dir / "Data/Sub/File.TXT");
  EXPECT_EQ(FindExisting(dir / "Data/Sub/File.TXT"), dir / "Data/Sub/File.TXT");
  // A file about to be made lands in the folder that exists.
  EXPECT_EQ(FindExisting(dir / "DATA/new/x.txt"), dir / "Data/new/x.txt");
  EXPECT_EQ(FindExisting(dir / "none/file.txt"), dir / "none/file.txt");
  EXPECT_TRUE(FileExists(FromNativePath(dir / "DATA/SUB/file.txt")));
  // FileExists is false for a folder.
  EXPECT_FALSE(FileExists(FromNativePath(dir / "DATA/SUB")));
  EXPECT_TRUE(DirectoryExists(FromNativePath(dir / "data/sub")));
  EXPECT_FALSE(FileExists(FromNativePath(dir / "data/sub/other.txt")));

  Touch(dir / "表/ソ.txt");
  // A program path with backslashes, CP932 names and an extension in a different case still finds
  // the file.
  EXPECT_TRUE(FileExists(FromNativePath(dir.path()) + SJ("\\表\\ソ.TXT")));

  // Relative paths stay relative.
  std::string old = fs::current_path();
  // The working folder is changed for the relative lookup and restored afterwards.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EXPECT_EQ(FindExisting("data/SUB/file.txt"), "Data/Sub/File.TXT");
  ASSERT_EQ(::chdir(old.c_str()), 0);
}

TEST(PathsTest, CanonicalNativeResolvesDotsAndLinks) {
  TempDir dir;
  // The temporary folder itself is resolved first, so that the expected paths match what
  // CanonicalNative returns when a link lies on the way to it.
  std::string root = fs::canonical(dir.path());
  Touch(root + "/prog/a.txt");
  fs::create_directory(root + "/outside");
  fs::create_directory_symlink(root + "/outside", root + "/prog/link");
  fs::create_symlink(root + "/outside/new.txt", root + "/prog/dangling");
  EXPECT_EQ(CanonicalNative(root + "/prog/./sub/../a.txt"), root + "/prog/a.txt");
  EXPECT_EQ(CanonicalNative(root + "/prog/link/x.txt"), root + "/outside/x.txt");
  EXPECT_EQ(CanonicalNative(root + "/prog/dangling"), root + "/outside/new.txt");
  // "none" does not exist, so ".." is applied to the text: two steps up from prog/none leave root.
  EXPECT_EQ(CanonicalNative(root + "/prog/none/../../outside"), root + "/outside");
  EXPECT_TRUE(IsInsideFolder(root + "/prog/a.txt", root + "/prog/"));
  // The folder itself is not inside itself, and "prog2" is not inside "prog" despite sharing its
  // start.
  EXPECT_FALSE(IsInsideFolder(root + "/prog", root + "/prog/"));
  EXPECT_FALSE(IsInsideFolder(root + "/prog2/a", root + "/prog"));
}

TEST(PathsTest, PrivateTempFolderIsPrivateAndMakesFreshFiles) {
  std::string folder = PrivateTempFolder();
  // The folder comes back in program form, ends in "/" and is the same on every call. Its mode
  // must be 0700.
  ASSERT_EQ(folder.back(), '/');
  EXPECT_EQ(PrivateTempFolder(), folder);
  struct stat st;
  ASSERT_EQ(::stat(ToNativePath(folder).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Each call makes a new, existing file in that folder. The name begins with the first three
  // characters of the pattern and keeps its extension.
  std::string first = NewTempFile("TMP.TMP");
  std::string second = NewTempFile("TMP.TMP");
  EXPECT_EQ(ExtractFilePath(first), folder);
  EXPECT_NE(first, second);
  EXPECT_TRUE(FileExists(first));
  EXPECT_TRUE(FileExists(second));
  std::string name = ExtractFileName(first);
  EXPECT_EQ(name.substr(0, 3), "TMP");
  EXPECT_EQ(ExtractFileExt(name), ".TMP");

  // After removal the folder is gone, and the next call makes a new one.
  RemovePrivateTempFolder();
  EXPECT_FALSE(DirectoryExists(folder));
  std::string again = PrivateTempFolder();
  EXPECT_TRUE(DirectoryExists(again));
}

TEST(PathsTest, PrivateTempFolderGoesAwayAtExit) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The child makes its own folder holding a file and a nested folder, then sends the native path
  // through the pipe. It leaves through std::exit so that exit handlers run.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    RemovePrivateTempFolder();  // the parent's folder stays
    std::string folder = ToNativePath(PrivateTempFolder());
    std::ofstream(ToNativePath(NewTempFile("a.tmp"))) << "data";
    fs::create_directory(folder + "sub");
    std::ofstream(folder + "sub/b") << "data";
    (void)!::write(fds[1], folder.data(), folder.size());
    ::close(fds[1]);
    std::exit(0);
  }
  ::close(fds[1]);
  std::string folder;
  char buf[512];
  // Reading until end of file returns once the child has closed its end of the pipe, and waitpid
  // makes sure the child has exited before the checks.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) folder.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(ToNativePath(PrivateTempFolder())));
}

TEST(PathsTest, WindowsAndSystemFoldersLiveUnderXdgData) {
  // The folders are built under XDG_DATA_HOME and end in "/".
  ScopedEnv env("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(WindowsFolder(), "/xdg/data/mirosoka/windows/");
  EXPECT_EQ(SystemFolder(), "/xdg/data/mirosoka/system/");
}

TEST(PathsTest, WriteFileReplacingKeepsTheOldFileOnFailure) {
  TempDir dir;
  std::string file = dir / "a.txt";
  ASSERT_TRUE(WriteFileReplacing(file, "one"));
  EXPECT_EQ(ReadFileBytes(file), "one");
  {
    // A replacer destroyed after writing, with nothing else called, must leave the old content and
    // no temporary file.
    TFileReplacer abandoned;
    ASSERT_TRUE(abandoned.Open(file));
    ASSERT_TRUE(abandoned.Write("two"));
  }
  EXPECT_EQ(ReadFileBytes(file), "one");
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "a.txt");  // no temporary file left
  // Writing into a folder that does not exist fails and returns false.
  EXPECT_FALSE(WriteFileReplacing(dir / "missing/a.txt", "x"));
}

}  // namespace
}  // namespace miro
