// Path parts and the resolution of relative paths and URLs. "\" and "/"
// both separate the parts of a path.
#include "text/families.h"
#include "text/strcmd.h"
#include "text/strlib.h"

namespace miro {
namespace {

using namespace strcmd;

// Each of these three passes its single argument straight to strlib and stores the result as text.
void PathOf(TMiroBase& m) { SetText(m, strlib::PathPart(m.GetArgString())); }
void FileNameOf(TMiroBase& m) { SetText(m, strlib::FileNamePart(m.GetArgString())); }
void ExtensionOf(TMiroBase& m) { SetText(m, strlib::ExtensionPart(m.GetArgString())); }

void ExpandUrl(TMiroBase& m) {
  // The base (で) is the last argument, so it is popped first in its own statement, before the
  // relative part (を) is popped inside the call.
  std::string base = m.GetArgString();
  SetText(m, strlib::ResolveUrl(m.GetArgString(), base));
}

void ExpandPath(TMiroBase& m) {
  std::string base = m.GetArgString();
  // ResolvePath takes the relative path first and the base second, like ResolveUrl above.
  SetText(m, strlib::ResolvePath(m.GetArgString(), base));
}

// URL展開 and 絶対パス展開 share the argument pattern ?を,?で; only the resolver differs.
constexpr CommandDef kCommands[] = {
    {"パスを切り出す", "?から", 170, PathOf,
     "Returns the folder part of a path, up to and including the last separator."},
    {"ファイル名を切り出す", "?から", 269, FileNameOf,
     "Returns the file name part of a path, after the last separator."},
    {"拡張子を切り出す", "?から", 176, ExtensionOf, "Returns the extension of a file name, dot included."},
    {"URL展開", "?を,?で", 523, ExpandUrl,
     "Returns the relative URL を resolved against the base URL で."},
    {"絶対パス展開", "?を,?で", 524, ExpandPath,
     "Returns the relative path を resolved against the base folder で."},
};

}  // namespace

const CommandFamily kStrPathsFamily{"strings.paths", kCommands, {}};

}  // namespace miro
