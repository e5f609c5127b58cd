// SIGINT and SIGTERM end the program promptly, whatever it waits on.
//
// The handler sets the stop flag (g_stopSignal, which the run loop checks
// between statements) and makes a pipe readable. Every blocking wait of the
// runtime (console questions, the debug dialog's answer, replies over the
// local-socket transport, the event loop) watches that pipe along with what
// it waits for, so it ends at once instead of at the next line of input.
// The handlers are installed without SA_RESTART: a read that is under way
// fails with EINTR rather than being resumed. The pipe stays readable once
// a signal has come, so every later wait ends at once too.
#pragma once
#include <optional>
#include <string>

namespace miro {

// Installs the handlers and makes the pipe (once per process; again is
// harmless).
void InstallStopSignals();

// True once SIGINT or SIGTERM came (or the flag was set otherwise).
bool StopRequested();
// The signal that set the flag, 0 when none did.
int StopSignalNumber();
// The read end of the pipe, readable once a signal came; -1 before
// InstallStopSignals.
int StopSignalFd();

// Clears the flag and empties the pipe: for tests and for fuzzing, which
// run many programs in one process.
void ResetStopSignal();

enum class WaitResult { kReady, kStopped, kTimedOut };

// Waits until fd is ready for `events` (poll(2) flags), a stop signal
// comes, or timeoutMs milliseconds pass (-1: no limit). Readiness includes
// end of file and errors (POLLHUP, POLLERR), which the caller's read sees.
WaitResult WaitForFd(int fd, short events, int timeoutMs);

// One line of standard input, its line break included (the last line may
// lack one; a line longer than 16 MiB comes in pieces of that size);
// nothing at the end of input, on a read error, or when a stop signal comes
// while it waits. Reads from file descriptor 0 with a buffer
// of its own: the one reader of standard input in the runtime.
std::optional<std::string> ReadInputLine();

}  // namespace miro
