// Copying, moving, renaming and deleting files; attributes and shortcuts.
#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "core/paths.h"
#include "core/progress.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "system/families.h"
#include "system/fileops.h"
#include "system/syscmd.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using namespace syscmd;

// Names without a folder are taken from the program's folder.
std::string InProgramFolder(TMiroBase& m, const std::string& name) {
  // Empty names, absolute names and names containing ":" pass through unchanged; with
  // ProgramFolder "/p/", "a.txt" becomes "/p/a.txt".
  if (name.empty() || IsAbsolutePath(name) || name.find(':') != std::string::npos) return name;
  return m.ProgramFolder + name;
}

// Copies with the progress form, titled with the main window's caption, when
// the program wants it: the bar follows the bytes copied and is moved (which
// lets window messages run) at most every few milliseconds; "中止" stops the
// copy at the next chunk.
bool CopyShowingProgress(TMiroBase& m, const std::string& source, const std::string& to) {
  // Without progress wanted, or when the form cannot be shown, the copy runs with no callback.
  if (!ProgressWanted(m)) return files::CopyEntries(source, to);
  ProgressScope progress(m, Quoted(source) + SJ("をコピー中"), 0, [] {}, true);
  if (!progress.Shown()) return files::CopyEntries(source, to);
  // The maximum is the total byte size of the source entries, so Step receives the running count
  // of bytes copied.
  progress.SetMaximum(static_cast<int64_t>(files::EntriesSize(source)));
  using Clock = std::chrono::steady_clock;
  // next starts at now, so the first callback moves the bar at once.
  Clock::time_point next = Clock::now();
  return files::CopyEntries(source, to, [&](uint64_t copied) {
    Clock::time_point now = Clock::now();
    // The bar moves at most once every 20 ms; callbacks arriving sooner only check for a stop.
    if (now >= next) {
      progress.Step(static_cast<int64_t>(copied));
      next = now + std::chrono::milliseconds(20);
    }
    // Returning false ends the copy, either when the form was stopped or when the interpreter's
    // Stop flag is set.
    return !progress.Stopped() && !m.Stop;
  });
}

void Copy(TMiroBase& m) {
  std::string to = GetArgTrimmed(m);
  std::string from = GetArgTrimmed(m);
  // FileToRead resolves the source, while the question and the error text show the names as given.
  std::string source = FileToRead(m, from);
  if (ConfirmFileOperation(m, to, SJ("ファイル") + Quoted(from) + SJ("を、") + Quoted(to) + SJ("へコピーします。")))
    return;
  // A failed or stopped copy throws, naming both the source and the destination as given.
  if (!CopyShowingProgress(m, source, to))
    throw std::runtime_error(SJ("ファイルのコピーに失敗しました。") + "\r\n" + SJ("コピー元: ") + from + "\r\n" +
                             SJ("コピー先: ") + to);
}

void Trash(TMiroBase& m) {
  std::string file = m.GetArgString();
  // The trash takes the name relative to the program folder without ResolveFileName, whereas
  // Delete below resolves it first.
  std::string path = InProgramFolder(m, file);
  if (ConfirmFileOperation(m, path, SJ("ファイル") + Quoted(file) + SJ("を、削除します。"))) return;
  files::TrashEntries(path);
}

void Delete(TMiroBase& m) {
  std::string file = m.GetArgString();
  std::string path = InProgramFolder(m, ResolveFileName(m, file));
  if (ConfirmFileOperation(m, path, SJ("ファイル") + Quoted(file) + SJ("を、完全に削除します。"))) return;
  files::DeleteFiles(path);
}

void Rename(TMiroBase& m) {
  std::string to = m.GetArgString();
  std::string from = m.GetArgString();
  std::string message = SJ("ファイル名") + Quoted(from) + SJ("を、\r\n") + Quoted(to) + SJ("に、改名します。");
  // Both names are confirmed, the source first; declining either one cancels the rename.
  if (ConfirmFileOperation(m, from, message) || ConfirmFileOperation(m, to, message)) return;
  // The rename never replaces an existing destination; when it does not happen, an error naming
  // the source is raised.
  if (!files::RenameNoReplace(from, to)) m.Raise(ReadWriteError(from, SJ("ファイル名の変更")));
}

void Move(TMiroBase& m) {
  std::string to = GetArgTrimmed(m);
  // The source is resolved and trimmed of control characters; the destination only passes through
  // GetArgTrimmed.
  std::string from = std::string(files::TrimControl(ResolveFileName(m, GetArgTrimmed(m))));
  std::string message = Quoted(from) + SJ("を,") + Quoted(to) + SJ("へ移動しますか？");
  if (ConfirmFileOperation(m, from, message) || ConfirmFileOperation(m, to, message)) return;
  files::MoveEntries(from, to);
}

void SetAttributes(TMiroBase& m) {
  // INT64_MIN marks a missing number; the file argument is still taken before that check returns.
  int64_t bits = strcmd::GetArgInteger(m, INT64_MIN);
  std::string file = ResolveFileName(m, m.GetArgString());
  if (bits == INT64_MIN) return;
  if (ConfirmFileOperation(m, file, Quoted(file) + SJ("のファイル属性変更をしますか？"))) return;
  // Only the low 32 bits of the number reach the file's attributes.
  files::SetAttributes(file, static_cast<uint32_t>(bits));
}

void GetAttributes(TMiroBase& m) {
  std::string file = m.GetArgString();
  auto bits = files::GetAttributes(ResolveFileName(m, file));
  // A result with bit 0x10 set raises the same not-found error as no result at all.
  if (!bits || (*bits & 0x10)) throw std::runtime_error(SJ("ファイル『") + file + SJ("』が見つかりません。"));
  strcmd::SetNumber(m, *bits);
}

void Shortcut(TMiroBase& m) {
  std::string link = GetArgTrimmed(m);
  std::string target = std::string(files::TrimControl(ResolveFileName(m, GetArgTrimmed(m))));
  // The link's full path is derived from the target and the given link name, and that path is what
  // gets confirmed.
  std::string path = files::ShortcutPath(target, link);
  if (ConfirmFileOperation(m, path, Quoted(path) + SJ("にショートカットを作成します。"))) return;
  files::MakeShortcut(target, path);
}

constexpr CommandDef kCommands[] = {
    {"ファイルコピー", "?から,?へ", 58, Copy,
     "Copies the file or files (wildcards allowed) から to へ, creating missing folders."},
    {"ファイル削除", "?を", 59, Trash, "Moves the file or folder を into the trash."},
    {"ファイル完全削除", "?を", 385, Delete, "Deletes the file を for good."},
    {"ファイル名変更", "?から,?へ", 60, Rename,
     "Renames the file から to へ (never replacing an existing file)."},
    {"ファイル移動", "?から,?へ", 61, Move, "Moves the file or files から to the folder or name へ."},
    {"ファイル属性変更", "?を,?に", 65, SetAttributes,
     "Sets the attribute bits of the file を to に (1 read-only, 2 hidden, 32 archive ...)."},
    {"ファイル属性取得", "?の", 382, GetAttributes, "Returns the attribute bits of the file の."},
    {"ショートカット作成", "?を,?へ", 66, Shortcut,
     "Creates a shortcut (on Linux a symbolic link named .lnk) at へ pointing to を."},
};

}  // namespace

const CommandFamily kFileOpsFamily{"files.ops", kCommands, {}};

}  // namespace miro
