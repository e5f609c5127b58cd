// Measuring and searching text: lengths, lines, positions, occurrences and
// equality.
#include "text/families.h"
#include "text/strcmd.h"
#include "text/strlib.h"

namespace miro {
namespace {

using namespace strcmd;

// Length counts characters through strlib::CharCount, while ByteLength just takes the byte size of
// the same string, so the two differ only where a character takes more than one byte.
void Length(TMiroBase& m) { SetNumber(m, strlib::CharCount(m.GetArgString())); }

void ByteLength(TMiroBase& m) { SetNumber(m, m.GetArgString().size()); }

// A variable with a table view counts its rows; any other value its lines.
void LineCount(TMiroBase& m) {
  // The argument is popped as written rather than evaluated, so a variable name can still be
  // looked up for its table view.
  std::string token = m.PopRawArg();
  // An empty token or one starting with a backquote is never looked up and goes straight to
  // evaluation as a value.
  THashNode* w = token.empty() || token.front() == '`' ? nullptr : m.Lookup(token, false);
  // Only a word that is a variable and holds a table view answers with its row count; every other
  // token falls through to counting the lines of its value.
  if (w && w->Kind == kVariable && w->Table) return SetNumber(m, w->Table->RowCount());
  SetNumber(m, strlib::LineCount(m.EvaluateValue(token)));
}

void Position(TMiroBase& m) {
  // Arguments come off last first: the first GetArgString gives the needle (が), the second the
  // text to search (の中で).
  std::string needle = m.GetArgString();
  std::string text = m.GetArgString();
  SetNumber(m, strlib::Find(text, needle));
}

void Occurrences(TMiroBase& m) {
  std::string word = m.GetArgString();
  std::string text = m.GetArgString();
  SetNumber(m, strlib::CountOf(text, word));
}

void SameText(TMiroBase& m) {
  // Taken in reverse order like the other commands; equality is symmetric, so the order does not
  // change the result.
  std::string b = m.GetArgString();
  std::string a = m.GetArgString();
  SetNumber(m, a == b ? 1 : 0);
}

// Each entry gives the command name, its argument pattern, a number, the handler and an optional
// help text; alias entries such as LEN and POS reuse the handler and number and leave the help
// out.
constexpr CommandDef kCommands[] = {
    {"文字数", "?の", 92, Length, "Returns the number of characters of the text."},
    {"LEN", "?", 92, Length},
    {"バイト数", "?の", 122, ByteLength, "Returns the number of bytes of the text."},
    {"LENB", "?", 122, ByteLength},
    {"行数", "?の", 70, LineCount, "Returns the number of lines of the text (rows of a table)."},
    {"何文字目", "?の中で,?が", 47, Position,
     "Returns the byte position (from 1) of が in の中で, or 0 when it does not occur."},
    {"POS", "?,?", 47, Position},
    {"出現回数", "?で,?の", 410, Occurrences, "Returns how many times の occurs in で."},
    {"文比較", "?と,?で", 373, SameText,
     "Returns 1 when the two texts are equal byte for byte, else 0."},
};

}  // namespace

// The third member of the family is left empty.
const CommandFamily kStrMeasureFamily{"strings.measure", kCommands, {}};

}  // namespace miro
