// Packing, unpacking and self-extracting archives.
#include <cstdio>

#include "archive/archiver.h"
#include "archive/families.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "system/packed.h"
#include "system/syscmd.h"

namespace miro {
namespace {

using syscmd::Quoted;

// The value of the variable with that name, converted to Shift_JIS for the lookup, or empty when
// the lookup returns null.
std::string OptionText(TMiroBase& m, const char* utf8Name) {
  THashNode* w = m.Lookup(Utf8ToSjis(utf8Name), false);
  return w ? w->GetValue() : std::string();
}

// "data" becomes "data.lzh"; a name with any extension, such as "a.zip", is kept as it is.
std::string WithDefaultExtension(std::string name) {
  if (ExtractFileExt(name).empty()) name += ".lzh";
  return name;
}

// Packs the list into the archive as "圧縮" does; false when the
// confirmation said to skip.
bool PackList(TMiroBase& m, const std::string& list, std::string archive) {
  archive = WithDefaultExtension(std::move(archive));
  arc::FileLines lines = arc::SplitFileLines(list);
  // A true answer from the confirmation means skip, so nothing is packed and the caller is told
  // so.
  if (ConfirmFileOperation(m, archive, Quoted(archive) + SJ("へ圧縮します。"))) return false;
  std::string options = OptionText(m, "圧縮オプション");
  arc::ArchiveFile file;
  try {
    file.Name(archive, OsPathForCreate(archive));
  } catch (const arc::ArchiveError& e) {
    m.Raise(e.what());  // an unusable format reaches the user as it is
  }
  file.options.Parse(options);
  // "x" and "jso" are set after the user's option text has been parsed.
  file.options.Set("x", 1);
  file.options.Set("jso", 1);
  try {
    file.Pack(lines);
  } catch (const arc::ArchiveError& e) {
    // The message carries the command line that Pack recorded, the user's option text and the
    // reason.
    m.Raise(SJ("ファイル圧縮のエラー。コマンドライン=\"") + file.LastCommandLine() + SJ("\"。オプション=\"") +
            options + SJ("\"。") + e.what());
  }
  return true;
}

// The first argument names the archive and the second holds the file list.
void Pack(TMiroBase& m) {
  std::string archive = m.GetArgString();
  std::string list = m.GetArgString();
  PackList(m, list, archive);
}

void Unpack(TMiroBase& m) {
  std::string folder = m.GetArgString();
  std::string archive = WithDefaultExtension(m.GetArgString());
  if (ConfirmFileOperation(m, folder, Quoted(folder) + SJ("へ解凍します。"))) return;
  std::string options = OptionText(m, "解凍オプション");
  arc::ArchiveFile file;
  try {
    // Naming, parsing and unpacking share one handler, so a failure in any of them gets the same
    // message with both paths and the options.
    file.Name(archive, OsPath(syscmd::FileToRead(m, archive)));
    file.options.Parse(options);
    file.options.Set("jse", 1);
    file.options.Set("jso", 1);
    file.Unpack(folder);
  } catch (const arc::ArchiveError& e) {
    m.Raise(SJ("解凍のエラー。解凍先\"") + folder + SJ("\"、解凍元\"") + archive + SJ("\"。オプション=\"") +
            options + SJ("\"。") + e.what());
  }
}

// A temporary archive that is removed when the command ends.
struct TemporaryArchive {
  std::string path;
  // An empty path means no temporary archive was made, so nothing is removed.
  ~TemporaryArchive() {
    if (!path.empty()) std::remove(OsPath(path).c_str());
  }
};

void SelfExtracting(TMiroBase& m) {
  std::string exe = m.GetArgString();
  std::string source = m.GetArgString();
  if (ConfirmFileOperation(m, exe, Quoted(exe) + SJ("へ自己解凍書庫を作成します。"))) return;
  TemporaryArchive temporary;
  // A source without the .LZH extension, in any letter case, is taken as a file list and packed
  // into a temporary LZH first; a skipped confirmation there ends the command.
  if (UpperAscii(ExtractFileExt(source)) != ".LZH") {
    temporary.path = NewTempFile("mipack.lzh");
    if (!PackList(m, source, temporary.path)) return;
    source = temporary.path;
  }
  arc::ArchiveFile file;
  try {
    file.Name(source, OsPath(syscmd::FileToRead(m, source)));
    file.options.Parse(OptionText(m, "自己解凍書庫オプション"));
    file.options.Set("jso", 1);
    // An empty stub path is reported by MakeSelfExtracting as a missing stub.
    file.MakeSelfExtracting(ExtractFilePath(source), exe, packed::TravellingFile("miro_sfx"));
  } catch (const arc::ArchiveError& e) {
    m.Raise(e.what());
  }
}

constexpr CommandDef kCommands[] = {
    {"圧縮", "?を,?へ", 135, Pack,
     "Packs the files listed in を (one per line) into the archive へ; its extension chooses the format."},
    {"解凍", "?を,?へ", 136, Unpack, "Unpacks the archive を into the folder へ."},
    {"自己解凍書庫作成", "?を,?へ", 137, SelfExtracting,
     "Builds the self-extracting executable へ from the LHA archive or the file list を."},
};

}  // namespace

const CommandFamily kArchiveFamily{"archive", kCommands, {}};

}  // namespace miro
