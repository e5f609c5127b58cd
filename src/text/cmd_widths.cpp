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

void ToHalf(TMiroBase& m) { SetText(m, width::ToHalfWidth(m.GetArgString())); }
void ToFull(TMiroBase& m) { SetText(m, width::ToFullWidth(m.GetArgString())); }
void AlnumToHalf(TMiroBase& m) { SetText(m, width::AlnumToHalfWidth(m.GetArgString())); }

// These three give a text whatever their argument does to the current type.
void ToHiragana(TMiroBase& m) {
  m.curType = "s";
  SetText(m, width::ToHiragana(m.GetArgString()));
}

void ToKatakana(TMiroBase& m) {
  m.curType = "s";
  SetText(m, width::ToKatakana(m.GetArgString()));
}

void RemoveOkurigana(TMiroBase& m) {
  m.curType = "s";
  SetText(m, FoldName(m.GetArgString()));
}

void FormatWithPattern(TMiroBase& m) {
  std::string pattern = m.GetArgString();
  std::string value = m.GetArgString();
  std::optional<std::string> text = FormatValue(pattern, value);
  if (!text) m.Raise(SJ("\"指定形式に変換\"は、文法が正しくないため、実行できません。"));
  SetText(m, std::move(*text));
}

constexpr CommandDef kCommands[] = {
    {"半角変換", "?を", 27, ToHalf},
    {"全角変換", "?を", 80, ToFull},
    {"ひらがな変換", "?を", 230, ToHiragana},
    {"カタカナ変換", "?を", 231, ToKatakana},
    {"英数半角変換", "?を", 267, AlnumToHalf},
    {"送り仮名削除", "?から", 327, RemoveOkurigana},
    {"指定形式に変換", "?を,?の", 293, FormatWithPattern},
};

}  // namespace

const CommandFamily kCodesWidthFamily{"codes.widths", kCommands, {}};

}  // namespace miro
