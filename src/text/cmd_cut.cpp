// Cutting and extracting: pieces by characters or bytes, the ends of a text,
// paragraphs, and splitting at a separator. Results go into それ only.
#include "text/families.h"
#include "text/strcmd.h"
#include "text/strlib.h"

namespace miro {
namespace {

using namespace strcmd;

void Mid(TMiroBase& m) {
  // Arguments are popped from the last parameter back: the count つ first, then the start から, then
  // the text. A missing count or start is taken as 0.
  int64_t count = GetArgInteger(m, 0);
  int64_t first = GetArgInteger(m, 0);
  SetText(m, strlib::CopyChars(m.GetArgString(), first, count));
}

void MidBytes(TMiroBase& m) {
  int64_t count = GetArgInteger(m, 0);
  int64_t first = GetArgInteger(m, 0);
  // Positions and counts here are in bytes, not characters, so they are not matched to two-byte
  // character boundaries by this command.
  SetText(m, strlib::CopyBytes(m.GetArgString(), first, count));
}

void Left(TMiroBase& m) {
  // The count N is the second parameter, so it is popped before the text.
  int64_t count = GetArgCount(m);
  SetText(m, strlib::LeftChars(m.GetArgString(), count));
}

void Right(TMiroBase& m) {
  int64_t count = GetArgCount(m);
  SetText(m, strlib::RightChars(m.GetArgString(), count));
}

void DropRight(TMiroBase& m) {
  int64_t count = GetArgCount(m);
  std::string text = m.GetArgString();
  // The number of characters kept is the length minus the count. For example, a 5-character text
  // with 2 dropped keeps 3; a count above the length makes keep negative and passes that to
  // LeftChars.
  int64_t keep = static_cast<int64_t>(strlib::CharCount(text)) - count;
  SetText(m, strlib::LeftChars(text, keep));
}

void DropLeft(TMiroBase& m) {
  int64_t count = GetArgCount(m);
  SetText(m, strlib::SkipChars(m.GetArgString(), count));
}

void CutParagraph(TMiroBase& m) {
  // A missing paragraph number is passed on as -1.
  int64_t n = GetArgInteger(m, -1);
  SetText(m, strlib::Paragraph(m.GetArgString(), n));
}

void Split(TMiroBase& m) {
  // The separator is the last parameter, so it is popped before the text to split.
  std::string separator = m.GetArgString();
  SetText(m, strlib::SplitToColumn(m.GetArgString(), separator));
}

// Entries without a description, such as MID, are aliases sharing the handler and number of the
// entry above them.
constexpr CommandDef kCommands[] = {
    {"切り出す", "?の中で,?から,?つ", 48, Mid,
     "Returns つ characters of の中で starting at character から (from 1)."},
    {"MID", "?の中で,?から,?つ", 48, Mid},
    {"MIDB", "?,?,?", 431, MidBytes,
     "Returns the bytes of the first text from the byte position given second (from 1), as many as the third says."},
    {"LEFT", "?,?", 189, Left,
     "Returns the first N characters of the text (text first, N second)."},
    {"RIGHT", "?,?", 188, Right,
     "Returns the last N characters of the text (text first, N second)."},
    {"右端削除", "?から,?文字", 171, DropRight, "Returns から without its last 文字 characters."},
    {"左端削除", "?から,?文字", 172, DropLeft, "Returns から without its first 文字 characters."},
    {"段落を切り出す", "?から,?番目の", 214, CutParagraph,
     "Returns paragraph 番目の (from 1) of から; paragraphs are separated by empty lines."},
    {"区切る", "?を,?で", 36, Split, "Returns the pieces of を split at every で, one per line."},
};

}  // namespace

// The family name and table are how these commands are grouped for registration.
const CommandFamily kStrCutFamily{"strings.cut", kCommands, {}};

}  // namespace miro
