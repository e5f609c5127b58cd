// Tags: removing them, and cutting out the elements of one tag.
#include "text/families.h"
#include "text/strcmd.h"
#include "text/strlib.h"

namespace miro {
namespace {

using namespace strcmd;

void RemoveTags(TMiroBase& m) { SetText(m, strlib::StripTags(m.GetArgString())); }

void CutTags(TMiroBase& m) {
  std::string name = m.GetArgString();
  SetText(m, strlib::ExtractTags(m.GetArgString(), name));
}

constexpr CommandDef kCommands[] = {
    {"タグ削除", "?から", 100, RemoveTags, "Returns the text with every HTML or XML tag removed."},
    {"タグ切り出し", "?から,?の", 101, CutTags,
     "Returns every element of the tag の found in から, one per line."},
};

}  // namespace

const CommandFamily kStrTagsFamily{"strings.tags", kCommands, {}};

}  // namespace miro
