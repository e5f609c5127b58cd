// The runtime's entry: chooses GUI or console mode, finds the program, runs
// it, and then waits for events while anything can still raise one.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app/families.h"
#include "app/office_services.h"
#include "app/reference.h"
#include "core/control.h"
#include "core/debug_view.h"
#include "core/startup.h"
#include "core/stopsignal.h"
#include "gui/browser_api.h"
#include "gui/input_driver.h"
#include "gui/parts.h"
#include "gui/qt_host.h"
#include "net/editor_link.h"

namespace {

bool ConsoleRequested(int argc, char** argv) {
  const char* env = std::getenv("MIROSOKA_CONSOLE");
  if (env && std::strcmp(env, "1") == 0) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-console") == 0) return true;
  if (env && std::strcmp(env, "0") == 0) return false;
  auto unset = [](const char* name) {
    const char* v = std::getenv(name);
    return !v || !*v;
  };
  return unset("DISPLAY") && unset("WAYLAND_DISPLAY");
}

const char kUsage[] =
    "usage: mirosoka [options] program.mrk [arguments...]\n"
    "\n"
    "Runs a Mirosoka program (a .mrk file in Shift_JIS or UTF-8).\n"
    "\n"
    "options (anywhere on the command line):\n"
    "  -console                   console mode: dialogs on standard input and output\n"
    "  -debug                     debug mode\n"
    "  -linestop                  stop in the debug dialog at every line\n"
    "  -security low|mid|high     security level of file operations\n"
    "  -runtime executable        run the program packed into an executable\n"
    "  -resource container        serve the program's files from a container\n"
    "  -run                       (first) ignore a program packed into the runtime\n"
    "  --help, --version          (alone) this text, or the version\n";

// "--help" or "--version" as the whole command line of a runtime without a
// program of its own; the status to end with, or nothing to go on.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv) {
  if (argc != 2) return std::nullopt;
  bool help = std::strcmp(argv[1], "--help") == 0;
  bool version = std::strcmp(argv[1], "--version") == 0;
  if (!(help || version) || miro::RuntimeHasOwnProgram()) return std::nullopt;
  if (help) std::fputs(kUsage, stdout);
  else std::printf("mirosoka %s\n", MIROSOKA_VERSION);
  return 0;
}

// "--reference [file]": the command reference of docs/reference.md, on
// standard output or into the file; the build writes it this way.
std::optional<int> AnswerReference(int argc, char** argv) {
  if (argc < 2 || argc > 3 || std::strcmp(argv[1], "--reference") != 0) return std::nullopt;
  if (miro::RuntimeHasOwnProgram()) return std::nullopt;
  std::string text = miro::ReferenceMarkdown(miro::AllFamilies());
  FILE* out = argc == 3 ? std::fopen(argv[2], "wb") : stdout;
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  ok = (out == stdout ? std::fflush(out) : std::fclose(out)) == 0 && ok;
  return ok ? 0 : 1;
}

// A stop signal ends the process with the shell's status for it.
int ExitStatus(const miro::TMiroBase& m) {
  int signal = miro::StopSignalNumber();
  return signal ? 128 + signal : m.exitCode;
}

// Qt's own diagnostics are not the program's output; they are shown only
// when MIROSOKA_QT_DEBUG is set, except the fatal one that ends the process.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg || std::getenv("MIROSOKA_QT_DEBUG"))
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  if (type == QtFatalMsg) std::abort();
}

// Deletes the application at the end of main, after everything that uses
// it. In console mode nothing outlives the process that Qt's teardown
// would hand on (a clipboard to the desktop), and its teardown loads the
// whole font configuration only to free it, so the application is left to
// the process's exit there (still reachable, from `kept`), unless the
// browser engine was loaded: its threads (network, GPU, compositor, thread
// pools) are stopped only by the application's teardown, and left running
// they use the heap while exit() destroys the libraries' global objects.
struct AppTeardown {
  QApplication* app;
  bool keep;
  ~AppTeardown() {
    [[gnu::used]] static QApplication* kept = nullptr;
    if (keep && !miro::BrowserLoaded()) kept = app;
    else delete app;
  }
};

}  // namespace

// The interpreter recurses for nested calls and expressions; a large stack
// lets programs recurse deeply, and the interpreter stops them with an error
// well before it runs out. The main thread's stack grows on demand up to
// the current limit, so the limit is raised in place (no new start); how
// far it can grow is also bounded by the nearest mapping below it.
void RaiseStackLimit() {
  constexpr rlim_t kWanted = 512L << 20;
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWanted) return;
  rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, limit.rlim_max);
  if (wanted <= limit.rlim_cur) return;
  limit.rlim_cur = wanted;
  setrlimit(RLIMIT_STACK, &limit);
}

// The bytes between `here` on the stack and the end of the mapping below
// the stack, less the kernel's guard gap; 0 when the maps cannot be read.
size_t StackRoom(const void* here) {
  constexpr size_t kGuardGap = 1u << 20;
  uintptr_t at = reinterpret_cast<uintptr_t>(here);
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return 0;
  uintptr_t below = 0, stackStart = 0;
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long lo = 0, hi = 0;
    if (std::sscanf(line, "%lx-%lx", &lo, &hi) != 2) continue;
    if (lo <= at && at < hi) stackStart = lo;
    else if (hi <= at && hi > below) below = hi;
  }
  std::fclose(maps);
  if (!stackStart || at - below <= kGuardGap) return 0;
  return at - below - kGuardGap;
}

void RecordStackLimit() {
  const void* here = __builtin_frame_address(0);
  rlimit limit{};
  size_t size = 8u << 20;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    size = limit.rlim_cur;
  if (size > (1u << 30)) size = 1u << 30;
#ifdef __SANITIZE_ADDRESS__  // the sanitizer build (GCC)
  // AddressSanitizer cleans the stack an exception unwinds only when it
  // spans less than 64 MB; past that it reports false overflows.
  size = std::min<size_t>(size, 56u << 20);
#endif
  if (size_t room = StackRoom(here)) size = std::min(size, room);
  size_t margin = std::max<size_t>(size / 8, 1u << 20);
  miro::SetStackLimit(here, size > 2 * margin ? size - margin : size / 2);
}

int main(int argc, char** argv) {
  if (auto status = AnswerHelpOrVersion(argc, argv)) return *status;
  if (auto status = AnswerReference(argc, argv)) return *status;
  RaiseStackLimit();
  miro::InstallStopSignals();
  RecordStackLimit();
  bool console = ConsoleRequested(argc, argv);
  if (console) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(QtMessages);
  // Qt sees no program arguments: they belong to the program.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication& app = *new QApplication(qtArgc, qtArgv);
  AppTeardown teardown{&app, console};
  app.setQuitOnLastWindowClosed(false);
  // The event loop, and any dialog's loop inside it, ends as soon as a
  // stop signal comes.
  std::unique_ptr<QSocketNotifier> stopNotifier;
  if (miro::StopSignalFd() >= 0) {
    stopNotifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(miro::StopSignalFd()),
                                                     QSocketNotifier::Read);
    // Every running loop ends, a dialog's too (its window closed as
    // cancelled), also before the main loop runs; the notifier is disabled
    // since the pipe stays readable.
    QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, [&stopNotifier] {
      stopNotifier->setEnabled(false);
      miro::QtHost::EndEventLoops();
    });
  }

  miro::QtHost host(console);
  miro::TMiroBase m(host, miro::AllFamilies());
  miro::ConnectOfficeServices(m);
  miro::LoadResult loaded;
  try {
    loaded = miro::LoadProgram(m, argc, argv);
  } catch (const std::exception&) {
    host.ShowErrorDialog(m.errorLog);
    return 1;
  }
  if (loaded == miro::LoadResult::kFailed) return 1;
  if (loaded == miro::LoadResult::kNone) {
    // Nothing to run: in console mode that is a usage error.
    if (!console) return 0;
    std::fputs(kUsage, stderr);
    return 2;
  }
  m.lineStop = miro::LineStopDialog;
  miro::EditorLink editorLink(m);

  miro::InstallParts(m);
  host.mainWindow().onCloseQuery = [&m] { return m.Close(); };
  host.mainWindow().onClosed = [&app] { app.quit(); };
  try {
    m.StartProgram();
  } catch (const std::exception&) {
    host.ShowErrorDialog(m.errorLog);
    return 1;
  }
  auto finished = [&] {
    return miro::g_stopSignal || m.Stop ||
           (console && m.eventSources == 0 && m.pendingEvents.empty() && m.runLevel == 0);
  };
  // Simulated user input, when a test or a demo asks for it.
  miro::InputDriver inputDriver(m, host);
  // Watching from the start: a stop (a signal, the editor's "break") also
  // ends a dialog that the running program has open.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (finished()) miro::QtHost::EndEventLoops();
  });
  watch.start(100);
  m.RunProgram();
  miro::DrainEvents(m);
  if (finished()) return ExitStatus(m);
  app.exec();
  return ExitStatus(m);
}
