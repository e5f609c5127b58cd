/*
 * Turns SIGINT and SIGTERM into a flag plus a byte in a non-blocking self-pipe. WaitForFd polls a
 * descriptor together with the pipe's read end. ReadInputLine keeps a private buffer of standard
 * input and calls WaitForFd before each read. Until InstallStopSignals has made the pipe, waits
 * poll only their own descriptor and see a stop only through the flag.
 */
#include "core/stopsignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "core/interp.h"

namespace miro {

volatile std::sig_atomic_t g_stopSignal = 0;

namespace {

constexpr size_t kMaxInputLine = size_t{16} << 20;

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signalNumber = 0;

void OnStopSignal(int signal) {
  // The handler's write can change errno, which the interrupted code may be about to inspect, so
  // errno is restored on the way out.
  int saved = errno;
  g_stopSignal = 1;
  g_signalNumber = signal;
  if (g_pipe[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);  // full pipe: already readable
  }
  errno = saved;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Bytes of standard input read but not yet handed out as lines.
std::string& InputBuffer() {
  static std::string buffer;
  return buffer;
}

}  // namespace

void InstallStopSignals() {
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: blocking calls return EINTR
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return g_stopSignal != 0; }

int StopSignalNumber() { return g_signalNumber; }

int StopSignalFd() { return g_pipe[0]; }

void ResetStopSignal() {
  g_stopSignal = 0;
  g_signalNumber = 0;
  if (g_pipe[0] < 0) return;
  char buf[64];
  // The read end is non-blocking, so the loop ends with EAGAIN once every pending byte is gone
  // instead of blocking.
  while (::read(g_pipe[0], buf, sizeof buf) > 0) {
  }
}

WaitResult WaitForFd(int fd, short events, int timeoutMs) {
  int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  for (;;) {
    if (StopRequested()) return WaitResult::kStopped;
    int left = -1;
    if (deadline >= 0) {
      int64_t ms = deadline - NowMs();
      // Time left, clamped to 0 once the deadline has passed and to 2^30 ms at most so it fits
      // poll's int.
      left = ms < 0 ? 0 : static_cast<int>(ms > 1 << 30 ? 1 << 30 : ms);
    }
    pollfd fds[2] = {{fd, events, 0}, {StopSignalFd(), POLLIN, 0}};
    int n = ::poll(fds, StopSignalFd() >= 0 ? 2 : 1, left);
    if (n < 0 && errno != EINTR) return WaitResult::kReady;  // let the caller's call report it
    if (StopRequested()) return WaitResult::kStopped;
    if (n > 0 && fds[0].revents) return WaitResult::kReady;
    // A zero from poll counts as a timeout only when 0 ms was asked for; otherwise the loop
    // recomputes the time left, which then reaches 0.
    if (n == 0 && left == 0) return WaitResult::kTimedOut;
  }
}

std::optional<std::string> ReadInputLine() {
  std::string& buffer = InputBuffer();
  for (size_t scanned = 0;;) {
    size_t eol = buffer.find('\n', scanned);
    if (eol != std::string::npos) {
      std::string line = buffer.substr(0, eol + 1);
      buffer.erase(0, eol + 1);
      return line;
    }
    if (buffer.size() >= kMaxInputLine) {
      // A line without end (say, /dev/zero as input) is cut, not gathered
      // until memory runs out.
      std::string line = buffer.substr(0, kMaxInputLine);
      buffer.erase(0, kMaxInputLine);
      return line;
    }
    // Only bytes appended after this point need searching for a line break on the next pass.
    scanned = buffer.size();
    if (WaitForFd(STDIN_FILENO, POLLIN, -1) == WaitResult::kStopped) return std::nullopt;
    char chunk[4096];
    ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // End of input or a read error hands out what is buffered as a last line without a break.
    if (n <= 0) {
      if (buffer.empty()) return std::nullopt;
      std::string last = std::move(buffer);
      buffer.clear();
      return last;
    }
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace miro
