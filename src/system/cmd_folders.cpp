// Folders: making and removing them, the current folder, special folders.
#include "core/folders.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "system/families.h"
#include "system/fileops.h"
#include "system/syscmd.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using namespace syscmd;

void MakeFolder(TMiroBase& m) {
  std::string path = GetArgTrimmed(m);
  // An empty path is an argument error here, while RemoveFolder below does nothing for one.
  if (path.empty()) strcmd::ArgumentError(m, SJ("引数を指定してください。"));
  if (ConfirmFileOperation(m, path, Quoted(path) + SJ(" にフォルダを作成します。"))) return;
  if (!files::MakeFolders(path)) m.Raise(SJ("フォルダ") + Quoted(path) + SJ("を作成できません。"));
}

void RemoveFolder(TMiroBase& m) {
  std::string path = GetArgTrimmed(m);
  if (path.empty()) return;
  if (ConfirmFileOperation(m, path, SJ("フォルダ") + Quoted(path) + SJ("を、削除します。"))) return;
  files::RemoveFolder(path);
}

void ChangeTo(TMiroBase& m, const std::string& path) {
  // A reason comes back only on failure; the message names the last command run, or is empty when
  // there is none.
  if (auto reason = files::ChangeFolder(path)) {
    std::string name = m.lastCommand ? m.lastCommand->Name : std::string();
    m.Raise(Quoted(name) + SJ("で作業フォルダの変更に失敗。理由は、") + *reason);
  }
}

void ChangeFolder(TMiroBase& m) { ChangeTo(m, GetArgTrimmed(m)); }

void CurrentFolderCommand(TMiroBase& m) {
  std::string path = GetArgTrimmed(m);
  // When SoreInserted is set, the argument is ignored and the current folder is returned;
  // otherwise the current folder is changed to the argument.
  if (m.SoreInserted) return strcmd::SetText(m, CurrentFolder());
  ChangeTo(m, path);
}

void SpecialFolderCommand(TMiroBase& m) {
  long double n = m.GetArgNumber();
  // NaN fails both comparisons, so it is a range error as well; only 0 to 65535 pass.
  if (!(n >= 0 && n <= 65535)) strcmd::RangeError();
  // Only the low byte picks the folder: 261 and 5 give the same folder.
  strcmd::SetText(m, SpecialFolder(static_cast<int>(n) & 0xFF));
}

constexpr CommandDef kCommands[] = {
    {"フォルダ作成", "?へ", 63, MakeFolder, "Creates the folder へ with every missing parent folder."},
    {"フォルダ削除", "?の", 64, RemoveFolder, "Deletes the folder の with everything in it."},
    {"作業フォルダ変更", "?へ", 62, ChangeFolder, "Makes the folder へ the current folder."},
    {"作業ディレクトリ変更", "?へ", 62, ChangeFolder},
    {"作業フォルダ", "?へ", 89, CurrentFolderCommand,
     "Returns the current folder (ending in a separator); with an argument, changes it like 作業フォルダ変更."},
    {"作業ディレクトリ", "?へ", 89, CurrentFolderCommand},
    {"特殊フォルダ取得", "?の", 532, SpecialFolderCommand,
     "Returns the special folder with the Windows folder number の (such as 5 for documents), ending in a separator."},
};

}  // namespace

const CommandFamily kFoldersFamily{"files.folders", kCommands, {}};

}  // namespace miro
