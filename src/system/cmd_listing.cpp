// Listing files and folders by mask, in one folder or below it.
#include "system/families.h"
#include "system/fileops.h"
#include "system/listing.h"
#include "system/syscmd.h"
#include "text/strcmd.h"

namespace miro {
namespace {

// An empty argument leaves それ as it was.
template <std::string (*List)(std::string_view)>
void ListCommand(TMiroBase& m) {
  std::string patterns = syscmd::GetArgTrimmed(m);
  if (!patterns.empty()) strcmd::SetText(m, List(patterns));
}

constexpr CommandDef kCommands[] = {
    {"ファイル列挙", "?の", 67, ListCommand<listing::FileNames>,
     "Returns the names of the files matching the pattern (patterns separated by ;), one per line."},
    {"フォルダ列挙", "?の", 168, ListCommand<listing::FolderNames>,
     "Returns the names of the folders matching the pattern, one per line."},
    {"全ファイル列挙", "?の", 268, ListCommand<listing::AllFiles>,
     "Returns the full paths of the matching files in the folder and every folder below it, one per line."},
    {"全フォルダ列挙", "?の", 446, ListCommand<listing::AllFolders>,
     "Returns the full paths of the matching folders in the folder and every folder below it, one per line."},
};

}  // namespace

const CommandFamily kListingFamily{"files.listing", kCommands, {}};

}  // namespace miro
