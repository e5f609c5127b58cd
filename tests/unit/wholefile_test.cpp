/*
 * Checks ReadWholeFile, which returns a file's bytes, or nullopt with errno set, and the
 * stop-signal helpers that let a wait on a descriptor end when SIGTERM arrives. Each file test
 * works in a private mkdtemp folder that Folder's destructor removes. The stop test depends on
 * call order: InstallStopSignals first, then ResetStopSignal to clear any earlier stop. A stop,
 * once raised, lasts until the next reset.
 */
#include "core/wholefile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/stopsignal.h"

namespace miro {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "wholefile_test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the pattern's buffer must be writable; path_ keeps
    // the created name.
    path_ = ::mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ReadWholeFileTest, RegularFilesOnlyAndWithinTheLimit) {
  Folder dir;
  Write(dir / "small", std::string("a\0b", 3));
  Write(dir / "empty", "");
  Write(dir / "ten", "0123456789");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    // The limit is in bytes, and a file exactly at the limit is still read: ten with limit 10
    // succeeds, while ten with limit 9 fails with EFBIG.
    size_t limit;
    std::optional<std::string> bytes;
    int err;  // errno when refused
  } cases[] = {
      {dir / "small", kWholeFileLimit, std::string("a\0b", 3), 0},
      {dir / "empty", kWholeFileLimit, "", 0},
      {dir / "ten", 10, "0123456789", 0},
      {dir / "ten", 9, std::nullopt, EFBIG},
      {dir / "missing", kWholeFileLimit, std::nullopt, ENOENT},
      {dir / "folder", kWholeFileLimit, std::nullopt, EISDIR},
      // A FIFO without a writer must not block the open.
      {dir / "fifo", kWholeFileLimit, std::nullopt, EINVAL},
      {"/dev/zero", kWholeFileLimit, std::nullopt, EINVAL},
      {"/dev/null", kWholeFileLimit, std::nullopt, EINVAL},
  };
  for (const Case& c : cases) {
    // errno is cleared first, so a refused case checks the value ReadWholeFile set rather than one
    // left by an earlier case.
    errno = 0;
    auto got = ReadWholeFile(c.path, c.limit);
    EXPECT_EQ(got, c.bytes) << c.path << " limit " << c.limit;
    if (!c.bytes) {
      EXPECT_EQ(errno, c.err) << c.path;
    }
  }
}

TEST(ReadWholeFileTest, FilesThatReportNoSizeAreReadToTheirEnd) {
  // Files under /proc claim size 0 and have content all the same.
  auto status = ReadWholeFile("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("Name:"), std::string::npos);
  // ... and they too are cut off at the limit.
  errno = 0;
  EXPECT_EQ(ReadWholeFile("/proc/self/status", 8), std::nullopt);
  EXPECT_EQ(errno, EFBIG);
}

TEST(StopSignalTest, WaitsEndAtOnceWhenAStopSignalComes) {
  InstallStopSignals();
  ResetStopSignal();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(WaitForFd(fds[0], POLLIN, 0), WaitResult::kTimedOut);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_EQ(WaitForFd(fds[0], POLLIN, -1), WaitResult::kReady);
  char c;
  ASSERT_EQ(::read(fds[0], &c, 1), 1);

  // raise runs the handler before it returns, so the stop is already recorded when StopRequested
  // is checked.
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_TRUE(StopRequested());
  EXPECT_EQ(StopSignalNumber(), SIGTERM);
  // Nothing to read, no time limit: the stop ends the wait, this one and
  // every later one.
  EXPECT_EQ(WaitForFd(fds[0], POLLIN, -1), WaitResult::kStopped);
  EXPECT_EQ(WaitForFd(fds[0], POLLIN, -1), WaitResult::kStopped);
  // The stop descriptor is still readable after two waits returned kStopped, so those waits did
  // not consume the stop.
  pollfd p{StopSignalFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 1);

  ResetStopSignal();
  EXPECT_FALSE(StopRequested());
  EXPECT_EQ(StopSignalNumber(), 0);
  EXPECT_EQ(WaitForFd(fds[0], POLLIN, 10), WaitResult::kTimedOut);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace miro
