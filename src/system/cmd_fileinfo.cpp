// What files are: existence, names, dates and sizes.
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

void IsFolder(TMiroBase& m) { SetFlag(m, files::IsFolder(GetArgTrimmed(m))); }
void IsFile(TMiroBase& m) { SetFlag(m, files::IsFile(GetArgTrimmed(m))); }

void Exists(TMiroBase& m) {
  std::string path = m.GetArgString();
  // The empty check keeps size() - 1 from wrapping; a path ending in a separator is tested as a
  // folder and any other path as a file, so an existing folder "data" written without the
  // separator gives 0.
  bool folderName = !path.empty() && LastSeparator(path) == path.size() - 1;
  SetFlag(m, folderName ? files::IsFolder(path) : files::IsFile(path));
}

// Arguments come off in reverse of the template: the new extension first, then the file.
void ChangeExtension(TMiroBase& m) {
  std::string ext = m.GetArgString();
  std::string file = m.GetArgString();
  strcmd::SetText(m, ChangeFileExt(file, ext));
}

// There are no short names: an existing file goes by its own.
void ShortName(TMiroBase& m) {
  // The name is resolved first; when nothing exists under the resolved name the result is empty,
  // otherwise it is that name.
  std::string file = ResolveFileName(m, m.GetArgString());
  strcmd::SetText(m, PathExists(file) ? file : std::string());
}

// The name is resolved before LongName looks it up on disk.
void LongName(TMiroBase& m) { strcmd::SetText(m, files::LongName(ResolveFileName(m, m.GetArgString()))); }

void FileTime(TMiroBase& m) {
  std::string file = m.GetArgString();
  auto t = files::EntryTime(file);
  // A missing time raises a read/write error naming the file as the script gave it.
  if (!t) m.Raise(ReadWriteError(file));
  strcmd::SetText(m, files::FormatLocalTime(*t));
}

void FileSize(TMiroBase& m) {
  std::string file = m.GetArgString();
  auto size = files::EntrySize(file);
  if (!size) m.Raise(ReadWriteError(file));
  // The size goes out as decimal text with the type tag "e", not through SetNumber.
  m.SetResult(std::to_string(*size), "e");
}

constexpr CommandDef kCommands[] = {
    {"フォルダか", "?が", 68, IsFolder, "Returns 1 when the path names an existing folder, else 0."},
    {"ファイルか", "?が", 69, IsFile,
     "Returns 1 when the path names an existing file (not a folder), else 0."},
    {"存在するか", "?が", 81, Exists,
     "Returns 1 when the file (or, ending in a separator, the folder) exists, else 0."},
    {"拡張子変更", "?を,?に", 314, ChangeExtension,
     "Returns the file name を with its extension replaced by に (dot included)."},
    {"短いファイル名取得", "?の", 383, ShortName,
     "Returns the short name of a file; on Linux the name found for an existing file, empty for a missing one."},
    {"長いファイル名取得", "?の", 384, LongName,
     "Returns the absolute name of a file with every existing part spelled as on disk."},
    {"ファイル日時", "?の", 185, FileTime,
     "Returns the last-write time of the file as yyyy/mm/dd hh:nn:ss (local time)."},
    {"ファイルサイズ", "?の", 186, FileSize, "Returns the size of the file in bytes."},
};

}  // namespace

// The family name and its command table, with no further entries.
const CommandFamily kFileInfoFamily{"files.info", kCommands, {}};

}  // namespace miro
