// Finding and reading the program at start, and the command line.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace miro {

class Host;
class TMiroBase;
class TFileMixReader;

// ---- program text ----

// A program file's bytes as the interpreter takes them: a text that starts
// with a UTF-8 byte-order mark, or is valid UTF-8 with multi-byte
// characters, is converted to CP932 (the mark dropped); then every line
// (ended by CR, LF or CR LF) is followed by CR LF, the last one included.
std::string NormalizeProgramText(std::string_view bytes);

// Reads and normalises a program file (CP932 path, found as file commands
// find files); nothing when it cannot be read. Only a regular file within
// kWholeFileLimit is read (core/wholefile.h).
std::optional<std::string> ReadProgramText(const std::string& path);
// The same for a native path, taken as it is.
std::optional<std::string> ReadNativeProgramText(const std::string& native);

// ---- command line ----

// What the arguments ask for, options recognised anywhere (args[0] is the
// runtime). "-console" selects console mode before this runs and, like any
// other unknown "-x", is ignored here.
struct CommandLine {
  bool debug = false;      // "-debug"
  bool lineStop = false;   // "-linestop"
  int securityLevel = -1;  // "-security low|mid|high": 0, 1, 2; -1 not given
  std::string programFile; // the first non-option, or the "-runtime" path
  size_t programIndex = 0; // its index in args (0: none)
  // "-runtime" and "-resource" with their paths (and the paths' indexes in
  // args), in the order given.
  struct Load {
    bool runtime;
    std::string path;
    size_t index = 0;
  };
  std::vector<Load> loads;
};
CommandLine ParseArguments(const std::vector<std::string>& args);

// Applies the command line to the interpreter: flags, security level, and
// the "-runtime" / "-resource" loads in order. Returns what it parsed (the
// program file named, "" when none). A "-resource" container that cannot
// be opened raises "リソースファイルの取り込みに失敗しました。"; a "-runtime"
// executable without a program shows "指定されたプログラムファイルは壊れて
// います。" and leaves FileName empty. `native` holds the arguments as the
// process got them (files are opened by these bytes; m.Arguments holds
// their CP932 form); empty means the CP932 form, converted.
CommandLine ParseCommandLine(TMiroBase& m, const std::vector<std::string>& native = {});

// ---- start ----

// Steps of the main form's creation that find the program: stores argv
// (converted to CP932) and the runtime folder, takes a program embedded in
// the runtime's own executable (unless the first argument is "-run"), else
// parses the command line, falls back on the default program (the
// runtime's path with ".mrk") and reads the program file. Sets FileName
// and Source (FileName stays empty when there is no program), the flags,
// ProgramPath (the real program file, absolute), ProgramFolder and
// ArgumentIndex. Raises interpreter errors for a broken embedded container
// or resource container.
//
// The program file is opened by the bytes the command line gave (a name
// that is not UTF-8 works); only when no such file exists is the name read
// as a program names files (CP932, "\" separators, drive letters, case
// ignored). Its CP932 form is what the program sees.
enum class LoadResult {
  kProgram,  // a program to run
  kNone,     // nothing named, packed or beside the runtime
  kFailed,   // a program was named but could not be read (the message was shown)
};
LoadResult LoadProgram(TMiroBase& m, int argc, char** argv);

// True when the runtime has a program of its own: one packed into its
// executable, or the default program beside it. A command line of only
// "--help" or "--version" is then the program's, not the runtime's.
bool RuntimeHasOwnProgram();

// Takes the program out of the container appended to an executable: the
// container is copied to a private temporary file and becomes the resource
// container; its member "mirosoka.mrk" becomes the program (Packed,
// FileName "mirosoka.mrk"). False when there is no container or no such
// member; a broken container raises "ファイルの展開に失敗しました。" + reason.
bool LoadEmbeddedProgram(TMiroBase& m, const std::string& executable);

// Reads the program file into Source and FileName and makes its folder the
// current one; an unreadable file shows "起動ファイル「…」が読込めません。"
// and leaves FileName empty. `name` is the CP932 name, `native` the path
// opened ("" for OsPath(name)).
bool ReadProgramFile(TMiroBase& m, const std::string& name, const std::string& native = {});

// The value of "コマンドライン引数": the arguments from ArgumentIndex on,
// joined by CR LF.
std::string CommandLineArgumentsText(const TMiroBase& m);

// The program path index among the arguments: 0 for a default program,
// else 2 with "-runtime" plus 1 unless the program came from a container.
int ProgramArgumentIndex(bool defaultFile, bool runtimeMode, bool packed);

// ---- the resource container of a run ----

// Files a program reads are looked up here first; null when there is none.
TFileMixReader* GetResources(const TMiroBase& m);
void SetResources(TMiroBase& m, std::unique_ptr<TFileMixReader> reader);
// Closes it (deleting the temporary copy of an executable's container).
void ReleaseResources(TMiroBase& m);
// The lookup that commands reading a file do first: when the resource
// container holds a member of that name (ASCII case ignored), the member is
// taken out (once per run) into the private temporary folder under the name
// upper-cased with every ":", "\" and "/" turned into "__", and that path is
// returned; "" when there is no such member. A member that cannot be taken
// out raises "実行ファイルに梱包されている"NAME"の展開に失敗しました。".
std::string ExtractResource(TMiroBase& m, const std::string& name);

// ---- file lookup and the security confirmation (security.cpp) ----

// The folders a relative file name is looked for in.
struct SearchFolders {
  std::string programFolder, runtimeFolder, programFileName;
};
// The first existing one of: current folder, program folder, runtime
// folder, "Windows" folder, system folder, folder of the program file, each
// + name. An absolute name, one with ":" or one found nowhere is returned
// unchanged.
std::string ResolveFileName(const SearchFolders& folders, const std::string& name);
std::string ResolveFileName(TMiroBase& m, const std::string& name);

// What the security confirmation needs of the interpreter.
struct SecurityContext {
  int& level;  // -1 until read from "security.ini"
  std::string programFolder, programPath, runtimeFolder;
};

// The level "security.ini" gives (see ConfirmFileOperation): 0, 1 or 2.
int ReadSecurityLevel(const SecurityContext& c);

// Asked before a command changes a file, folder, INI file or registry key;
// true means skip the operation (quietly). Level 2 skips everything; a file
// named "security.ini" is refused with a warning; level 0 allows the rest;
// level 1 allows paths inside the program folder without wildcards and
// asks about everything else with the buttons "はい", "いいえ", "全てはい",
// "全ていいえ" (the last two set the level for the rest of the run).
bool ConfirmFileOperation(Host& host, SecurityContext c, const std::string& path,
                          const std::string& message);
bool ConfirmFileOperation(TMiroBase& m, const std::string& path, const std::string& message);

// The value of key in section of INI text (both ignoring ASCII case),
// trimmed and without enclosing quotes; nothing when absent.
std::optional<std::string> IniValue(std::string_view text, std::string_view section,
                                    std::string_view key);

}  // namespace miro
