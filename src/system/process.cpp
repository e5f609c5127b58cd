/*
 * Splits command-line text the way Windows programs do, and starts native programs with fork and
 * execv, never through a shell. Both start functions build the argv pointer array before forking
 * and open a close-on-exec pipe. A child whose exec fails writes errno into the pipe, while a
 * successful exec simply closes it, so a read returning zero means the program started.
 * StartDetached forks an intermediate process that starts a new session, forks the real child and
 * exits at once. The parent reaps only that intermediate, and the program is reparented away from
 * this process. StartChild keeps the program as a direct child, which ChildEnded polls and reaps.
 */
#include "system/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/sjis.h"

namespace miro::proc {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips every byte up to and including space, so control characters go too; CP932 bytes are all
// 0x40 or above, so no multibyte character is cut.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Requires a regular file this user may execute; folders are rejected even though X_OK holds for
// them.
bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The argument vector exec wants, made before fork (nothing may be
// allocated between fork and exec).
struct ExecArgs {
  // The pointers borrow argv's strings, so argv must outlive this object, unchanged, until exec.
  explicit ExecArgs(const std::vector<std::string>& argv) {
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
  }
  std::vector<char*> pointers;
};

// In a new child: default signal handling, nothing blocked, then exec.
// Reports exec's errno through the pipe and ends.
[[noreturn]] void ExecChild(const ExecArgs& args, int reportFd) {
  // The signal mask and ignored dispositions survive exec, so they are reset for the new program.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGCHLD, SIG_DFL);
  ::execv(args.pointers[0], args.pointers.data());
  // Reached only when exec failed; errno is saved before write can change it.
  int error = errno;
  [[maybe_unused]] ssize_t n = ::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

// True when the exec reported through the pipe succeeded (the pipe closed
// without a word).
bool ExecSucceeded(int readFd) {
  int error = 0;
  ssize_t n;
  // Retries reads cut short by a signal. Zero means every write end is closed, which happens at a
  // successful exec through O_CLOEXEC, or when holders exit without writing.
  do n = ::read(readFd, &error, sizeof error);
  while (n < 0 && errno == EINTR);
  ::close(readFd);
  // Any bytes read, whole or partial, count as failure.
  return n == 0;
}

void WaitFor(pid_t pid) {
  // Only EINTR restarts the wait; other errors end it.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<std::string> SplitWindowsCommandLine(std::string_view line) {
  std::vector<std::string> args;
  const char* p = line.data();
  const char* end = p + line.size();
  while (true) {
    while (p < end && IsBlank(*p)) ++p;
    if (p >= end) break;
    std::string arg;
    bool quoted = false;
    while (p < end && (quoted || !IsBlank(*p))) {
      if (*p == '\\') {
        size_t n = 0;
        while (p < end && *p == '\\') ++n, ++p;
        // Backslashes before a quote are halved: three then a quote give one backslash and a
        // literal quote; two then a quote give one backslash and toggle quoting.
        if (p < end && *p == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++p;
          }
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (*p == '"') {
        // Inside quotes, "" is a literal quote. Outside quotes, a quote only toggles quoting.
        if (quoted && p + 1 < end && p[1] == '"') {
          arg += '"';
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
        continue;
      }
      // CharLen steps over whole characters, so a trail byte 0x5C or 0x22 is copied and never
      // parsed.
      int len = CharLen(p, end);
      arg.append(p, static_cast<size_t>(len));
      p += len;
    }
    // A lone "" still pushes an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

// "\"C:\\a b\\x.exe\" -v" gives the program with both quotes and "-v"; "x.exe  -v" gives "x.exe"
// and "-v". A quote inside an unquoted word also opens quoting.
ProgramText SplitProgramPart(std::string_view text) {
  const char* b = text.data();
  const char* end = b + text.size();
  const char* p = b;
  bool quoted = false;
  while (p < end) {
    if (*p == '"') {
      ++p;
      if (quoted) break;
      quoted = true;
      continue;
    }
    if (*p == ' ' && !quoted) break;
    p += CharLen(p, end);
  }
  std::string program(b, p);
  // The parameters begin right after the program part.
  return {program, std::string(Trim(text.substr(program.size())))};
}

std::string Unquoted(std::string_view text) {
  if (!text.empty() && text.front() == '"') {
    text.remove_prefix(1);
    // With no closing quote, everything after the opening one is kept; anything after a closing
    // quote is dropped.
    size_t close = text.find('"');  // '"' is never a trail byte
    return std::string(text.substr(0, close));
  }
  return std::string(text);
}

std::string FindExecutable(const std::string& native) {
  if (native.empty()) return {};
  // A name containing "/" is checked as given and never searched on PATH.
  if (native.find('/') != std::string::npos) return IsExecutableFile(native) ? native : std::string();
  if (IsExecutableFile(native)) return "./" + native;  // the current folder first, as Windows does
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to this list; an empty but set PATH searches only the current folder.
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    // An empty PATH entry, as in "/bin::/usr/bin", means the current folder.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + native;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

bool StartDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  ExecArgs args(argv);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t middle = ::fork();
  if (middle < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (middle == 0) {
    ::setsid();
    pid_t child = ::fork();
    if (child == 0) ExecChild(args, report[1]);
    ::_exit(child < 0 ? 1 : 0);
  }
  ::close(report[1]);
  // The intermediate exits at once, so this wait is short and leaves no zombie.
  WaitFor(middle);
  return ExecSucceeded(report[0]);
}

pid_t StartChild(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  ExecArgs args(argv);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) ExecChild(args, report[1]);
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    return -1;
  }
  if (!ExecSucceeded(report[0])) {
    // The failed child has exited through _exit(127); reaping it leaves no zombie.
    WaitFor(child);
    return -1;
  }
  return child;
}

bool ChildEnded(pid_t pid) {
  int status;
  pid_t r;
  do r = ::waitpid(pid, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  // ECHILD, meaning already reaped or not a child, also counts as ended; the exit status is
  // discarded.
  return r != 0;  // reaped, or no such child any more
}

bool OpenWithDesktop(const std::string& target) {
  std::string opener = FindExecutable("xdg-open");
  return !opener.empty() && StartDetached({opener, target});
}

std::string SelfExecutable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink writes no terminating null, so the returned count sets the length.
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace miro::proc
