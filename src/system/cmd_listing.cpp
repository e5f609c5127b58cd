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
    {"ファイル列挙", "?の", 67, ListCommand<listing::FileNames>},
    {"フォルダ列挙", "?の", 168, ListCommand<listing::FolderNames>},
    {"全ファイル列挙", "?の", 268, ListCommand<listing::AllFiles>},
    {"全フォルダ列挙", "?の", 446, ListCommand<listing::AllFolders>},
};

}  // namespace

const CommandFamily kListingFamily{"files.listing", kCommands, {}};

}  // namespace miro
