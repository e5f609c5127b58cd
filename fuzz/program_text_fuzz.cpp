// Program text: any bytes are run as a program by the interpreter with the
// language's core and text commands, with the time of each run bounded (a
// stop comes after kRunMilliseconds, as SIGTERM would bring it). No command
// that reaches other programs, libraries, windows or the network is there;
// the run's folder is a private one, emptied before each input, and each
// input gets an interpreter of its own.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/families.h"
#include "core/interp.h"
#include "core/startup.h"
#include "core/stopsignal.h"
#include "core/sysvars.h"
#include "fuzz_support.h"
#include "text/families.h"

namespace {

using namespace miro;

constexpr auto kRunMilliseconds = std::chrono::milliseconds(1000);


// "言う" and "表示" take their text and show nothing.
void TakeText(TMiroBase& m) { m.GetArgString(); }
constexpr CommandDef kOutputCommands[] = {
    {"言う", "?と", 12, TakeText, "Takes a text and shows nothing (fuzzing)."},
    {"表示", "?と", 0, TakeText, "Takes a text and shows nothing (fuzzing)."},
};
const CommandFamily kQuietOutputFamily{"output", kOutputCommands, {}};

std::vector<const CommandFamily*> Families() {
  return {
      &kSystemVariablesFamily, &kWordsFamily,       &kCalcFamily,         &kBranchFamily,
      &kLoopFamily,            &kLabelFamily,       &kTimerFamily,        &kErrorFamily,
      &kDebugFamily,           &kQuietOutputFamily, &kArithFamily,        &kMathFamily,
      &kDatesFamily,           &kDigestFamily,      &kArraysFamily,       &kTablesFamily,
      &kTableColumnsFamily,    &kTableFindFamily,   &kDictionariesFamily, &kStrMeasureFamily,
      &kStrCutFamily,          &kStrCutBackFamily,  &kStrReplaceFamily,   &kStrFormatFamily,
      &kStrCharsFamily,        &kStrTagsFamily,     &kStrPathsFamily,     &kStrBinaryFamily,
      &kCodesWidthFamily,      &kCodesFamily,       &kXmlFamily,          &kWildcardFamily,
      &kRegexFamily,
  };
}

// The folder the fuzzer started in, restored after each run (libFuzzer
// reads its corpus by relative paths).
std::string g_startFolder;

// Brings the stop when a run takes longer than its time.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Watch(); }) { thread_.detach(); }
  void Arm() {
    std::lock_guard lock(mutex_);
    deadline_ = std::chrono::steady_clock::now() + kRunMilliseconds;
    armed_ = true;
    wake_.notify_all();
  }
  void Disarm() {
    std::lock_guard lock(mutex_);
    armed_ = false;
  }

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!armed_) {
        wake_.wait(lock);
      } else if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
                 std::chrono::steady_clock::now() >= deadline_) {
        g_stopSignal = 1;
        armed_ = false;
      }
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::chrono::steady_clock::time_point deadline_;
  bool armed_ = false;
  std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Deep recursion ends in the interpreter's error well within the stack,
  // which may grow to 64 MiB (the runtime raises its limit the same way).
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < (64u << 20) && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= (64u << 20))) {
    limit.rlim_cur = 64u << 20;
    setrlimit(RLIMIT_STACK, &limit);
  }
  // Files a program writes stay small.
  rlimit fileSize{64u << 20, 64u << 20};
  setrlimit(RLIMIT_FSIZE, &fileSize);
  std::signal(SIGXFSZ, SIG_IGN);
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd) g_startFolder = cwd;
  std::free(cwd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Watchdog& watchdog = *new Watchdog;  // lives as long as the process
  static const char* stackBase = static_cast<const char*>(__builtin_frame_address(0));
  SetStackLimit(stackBase, 40u << 20);
  const std::string& folder = fuzz::PrivateFolder();
  fuzz::ClearPrivateFolder();
  if (::chdir(folder.c_str()) != 0) return 0;
  ResetStopSignal();

  SilentHost host;
  TMiroBase m(host, Families());
  m.FileName = "fuzz.mrk";
  m.ProgramFolder = folder + "/";
  m.ProgramPath = folder + "/fuzz.mrk";
  m.RuntimeFolder = folder + "/";
  m.Arguments = {"mirosoka", "fuzz.mrk"};
  m.ArgumentIndex = 1;
  m.Source = NormalizeProgramText(fuzz::Text(data, size));
  watchdog.Arm();
  try {
    m.StartProgram();
    m.RunProgram();
  } catch (const EMiro&) {
  }
  watchdog.Disarm();
  ResetStopSignal();
  if (!g_startFolder.empty() && ::chdir(g_startFolder.c_str()) != 0) std::abort();
  return 0;
}
