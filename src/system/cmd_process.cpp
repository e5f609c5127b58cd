// Starting programs, documents and addresses, and waiting for programs.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/container.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "system/families.h"
#include "system/fileops.h"
#include "system/process.h"
#include "system/syscmd.h"

namespace miro {
namespace {

using namespace syscmd;

bool IsProgramFile(std::string_view path) {
  return SameTextAscii(ExtractFileExt(proc::Unquoted(path)), ".mrk");
}

bool StartsWithAscii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

bool IsAddress(std::string_view text) {
  return StartsWithAscii(text, "HTTP://") || StartsWithAscii(text, "HTTPS://") ||
         StartsWithAscii(text, "MAILTO:");
}

// The arguments of a parameter text, native.
std::vector<std::string> NativeArguments(std::string_view parameters) {
  std::vector<std::string> args;
  for (const std::string& a : proc::SplitWindowsCommandLine(parameters)) args.push_back(SjisToUtf8(a));
  return args;
}

// A copy of the resource container for a program started from it; the
// copy outlives this run (the started program reads it).
std::string ContainerCopyFor(TMiroBase& m) {
  TFileMixReader* resources = GetResources(m);
  if (!resources) return {};
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/mirosoka-resource-XXXXXX";
  int fd = ::mkstemp(path.data());
  if (fd < 0) return {};
  ::close(fd);
  if (resources->CopyContainer(path)) return path;
  ::unlink(path.c_str());
  return {};
}

// The runtime itself running a program file, with its parameters.
std::vector<std::string> RuntimeCommand(TMiroBase& m, const std::string& script, bool fromResources,
                                        std::string_view parameters) {
  std::vector<std::string> argv{proc::SelfExecutable(), OsPath(ResolveFileName(m, script))};
  if (fromResources)
    if (std::string copy = ContainerCopyFor(m); !copy.empty()) argv.insert(argv.end(), {"-resource", copy});
  for (std::string& a : NativeArguments(parameters)) argv.push_back(std::move(a));
  return argv;
}

// What the shell's open action does with a target and its parameters: a
// program is run with them, anything else goes to the desktop's opener.
void OpenTarget(const std::string& target, std::string_view parameters) {
  std::string native = OsPath(proc::Unquoted(target));
  std::string program = proc::FindExecutable(native);
  if (program.empty() || IsAddress(target)) {
    proc::OpenWithDesktop(IsAddress(target) ? SjisToUtf8(target) : native);
    return;
  }
  std::vector<std::string> argv{program};
  for (std::string& a : NativeArguments(parameters)) argv.push_back(std::move(a));
  proc::StartDetached(argv);
}

void Start(TMiroBase& m) {
  std::string text = m.GetArgString();
  if (text.empty()) return;
  std::string extracted = ExtractResource(m, text);
  if (!extracted.empty()) text = extracted;
  proc::ProgramText split = proc::SplitProgramPart(text);
  if (IsProgramFile(split.program)) {
    proc::StartDetached(RuntimeCommand(m, proc::Unquoted(split.program), !extracted.empty(), split.parameters));
    return;
  }
  std::string whole = split.program + " " + split.parameters;
  if (!FileExists(whole) && !IsAddress(whole)) return OpenTarget(split.program, split.parameters);
  std::string trimmed(files::TrimControl(whole));
  OpenTarget(IsAddress(trimmed) ? trimmed : "\"" + trimmed + "\"", {});
}

// The program and argument vector of "起動して終了まで待機" for a text that
// names no program file.
std::vector<std::string> WaitCommand(TMiroBase& m, const std::string& text) {
  std::string program;
  std::vector<std::string> rest;
  if (!text.empty() && text[0] == '"') {
    program = proc::Unquoted(text);
  } else if (FileExists(text)) {
    program = text;
  } else {
    program = text.substr(0, text.find(' '));
  }
  bool wholeIsProgram = text == program;
  if (LastSeparator(program) == std::string::npos) program = ResolveFileName(m, program);
  std::vector<std::string> argv{proc::FindExecutable(OsPath(program))};
  if (argv[0].empty()) return {};
  if (!wholeIsProgram) {
    std::vector<std::string> split = NativeArguments(text);
    argv.insert(argv.end(), split.begin() + (split.empty() ? 0 : 1), split.end());
  }
  return argv;
}

void StartAndWait(TMiroBase& m) {
  std::string text(files::TrimControl(m.GetArgString()));
  std::string extracted = ExtractResource(m, text);
  if (!extracted.empty()) text = extracted;
  proc::ProgramText split = proc::SplitProgramPart(text);
  std::vector<std::string> argv =
      IsProgramFile(split.program)
          ? RuntimeCommand(m, proc::Unquoted(split.program), !extracted.empty(), split.parameters)
          : WaitCommand(m, text);
  pid_t child = argv.empty() ? -1 : proc::StartChild(argv);
  if (child < 0) return;
  while (!proc::ChildEnded(child)) {
    m.host.ProcessEvents();
    if (m.Stop || g_stopSignal) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Explore(TMiroBase& m) {
  std::string text = m.GetArgString();
  bool address = text.starts_with("http://") || text.starts_with("https://") ||
                 text.find("mailto:") != std::string::npos;
  proc::OpenWithDesktop(address ? SjisToUtf8(text) : OsPath(text));
}

constexpr CommandDef kCommands[] = {
    {"起動", "?を", 24, Start,
     "Starts a program, opens a document or address with the desktop's program, without waiting."},
    {"起動して終了まで待機", "?を", 104, StartAndWait, "Starts a program and waits until it ends."},
    {"エクスプローラーで開く", "?を", 184, Explore,
     "Opens a folder in the file manager, or an address in the browser."},
};

}  // namespace

const CommandFamily kProcessFamily{"process", kCommands, {}};

}  // namespace miro
