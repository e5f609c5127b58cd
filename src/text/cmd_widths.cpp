// Character width and script: half-width and full-width forms, hiragana and
// katakana, okurigana removal, and formatting a value with a pattern.
#include "core/sjis.h"
#include "core/words.h"
#include "text/families.h"
#include "text/strcmd.h"
#include "text/userformat.h"
#include "text/width.h"

namespace miro {
namespace {

using namespace strcmd;

// These three pass the argument straight to the width conversions and store the result as text.
void ToHalf(TMiroBase& m) { SetText(m, width::ToHalfWidth(m.GetArgString())); }
void ToFull(TMiroBase& m) { SetText(m, width::ToFullWidth(m.GetArgString())); }
void AlnumToHalf(TMiroBase& m) { SetText(m, width::AlnumToHalfWidth(m.GetArgString())); }

// These three give a text whatever their argument does to the current type.
void ToHiragana(TMiroBase& m) {
  // curType is assigned before the argument is taken, and SetText comes only after the conversion.
  m.curType = "s";
  SetText(m, width::ToHiragana(m.GetArgString()));
}

void ToKatakana(TMiroBase& m) {
  m.curType = "s";
  SetText(m, width::ToKatakana(m.GetArgString()));
}

void RemoveOkurigana(TMiroBase& m) {
  m.curType = "s";
  // FoldName is the word folding from core/words.h rather than a width conversion.
  SetText(m, FoldName(m.GetArgString()));
}

void FormatWithPattern(TMiroBase& m) {
  // The pattern (の) is the last argument, so it is popped before the value (を).
  std::string pattern = m.GetArgString();
  std::string value = m.GetArgString();
  // FormatValue returns no text for a pattern it cannot use; that case raises the error below, and
  // *text is reached only when a text was returned.
  std::optional<std::string> text = FormatValue(pattern, value);
  if (!text) m.Raise(SJ("\"指定形式に変換\"は、文法が正しくないため、実行できません。"));
  SetText(m, std::move(*text));
}

// Each entry gives the command name, its argument pattern, a number, the handler and its help
// text.
constexpr CommandDef kCommands[] = {
    {"半角変換", "?を", 27, ToHalf,
     "Returns the text with full-width letters, digits, symbols and katakana made half-width."},
    {"全角変換", "?を", 80, ToFull, "Returns the text with half-width characters made full-width."},
    {"ひらがな変換", "?を", 230, ToHiragana, "Returns the text with katakana turned into hiragana."},
    {"カタカナ変換", "?を", 231, ToKatakana, "Returns the text with hiragana turned into katakana."},
    {"英数半角変換", "?を", 267, AlnumToHalf,
     "Returns the text with full-width letters, digits and symbols made half-width and half-width katakana full-width."},
    {"送り仮名削除", "?から", 327, RemoveOkurigana,
     "Returns the text with its okurigana removed, as command names are folded."},
    {"指定形式に変換", "?を,?の", 293, FormatWithPattern,
     "Returns the value を formatted with the printf-style pattern の (such as %.2f or [%s])."},
};

}  // namespace

// The third member of the family is left empty.
const CommandFamily kCodesWidthFamily{"codes.widths", kCommands, {}};

}  // namespace miro
