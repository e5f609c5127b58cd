// Path parts and the resolution of relative paths and URLs. "\" and "/"
// both separate the parts of a path.
#include "text/families.h"
#include "text/strcmd.h"
#include "text/strlib.h"

namespace miro {
namespace {

using namespace strcmd;

void PathOf(TMiroBase& m) { SetText(m, strlib::PathPart(m.GetArgString())); }
void FileNameOf(TMiroBase& m) { SetText(m, strlib::FileNamePart(m.GetArgString())); }
void ExtensionOf(TMiroBase& m) { SetText(m, strlib::ExtensionPart(m.GetArgString())); }

void ExpandUrl(TMiroBase& m) {
  std::string base = m.GetArgString();
  SetText(m, strlib::ResolveUrl(m.GetArgString(), base));
}

void ExpandPath(TMiroBase& m) {
  std::string base = m.GetArgString();
  SetText(m, strlib::ResolvePath(m.GetArgString(), base));
}

constexpr CommandDef kCommands[] = {
    {"パスを切り出す", "?から", 170, PathOf},
    {"ファイル名を切り出す", "?から", 269, FileNameOf},
    {"拡張子を切り出す", "?から", 176, ExtensionOf},
    {"URL展開", "?を,?で", 523, ExpandUrl},
    {"絶対パス展開", "?を,?で", 524, ExpandPath},
};

}  // namespace

const CommandFamily kStrPathsFamily{"strings.paths", kCommands, {}};

}  // namespace miro
