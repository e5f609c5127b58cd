// Cutting with write-back: the piece goes into それ and what remains back
// into the variable named by the first argument. Nothing is written before
// the cut is complete, so a failing command changes nothing.
#include "core/sjis.h"
#include "text/families.h"
#include "text/strcmd.h"
#include "text/strlib.h"

namespace miro {
namespace {

using namespace strcmd;

void Finish(TMiroBase& m, VariableArg& v, strlib::Cut cut) {
  // Both writes come only after the cut has been computed. The remainder goes into the variable
  // before the taken piece goes into それ.
  v.Store(std::move(cut.rest));
  SetText(m, std::move(cut.taken));
}

// A variable argument that is no word must at least give a value.
const std::string& ValueToCut(TMiroBase& m, VariableArg& v) {
  // The returned reference points into v's value. A word whose value is empty is accepted and cut
  // as empty text, but a non-word argument with no value is an argument error.
  const std::string& value = v.Value();
  if (!v.IsWord() && value.empty()) ArgumentError(m);
  return value;
}

void CutUpTo(TMiroBase& m) {
  std::string delimiter = m.GetArgString();
  VariableArg v = VariableArg::Pop(m);
  // An empty delimiter gives an empty result and leaves the variable untouched, because Finish is
  // not reached.
  if (delimiter.empty()) return SetText(m, "");
  Finish(m, v, strlib::CutBefore(ValueToCut(m, v), delimiter));
}

void CutUpToEscaped(TMiroBase& m) {
  std::string escape = m.GetArgString();
  std::string delimiter = m.GetArgString();
  VariableArg v = VariableArg::Pop(m);
  // The escape must be exactly one byte. This check runs only after all three arguments have been
  // popped.
  if (escape.size() != 1)
    ArgumentError(m, SJ("判別文字は \\などの半角１文字で指定。"));
  if (delimiter.empty()) return SetText(m, "");
  Finish(m, v, strlib::CutBeforeEscaped(ValueToCut(m, v), delimiter, escape[0]));
}

void CutRange(TMiroBase& m) {
  std::string stop = m.GetArgString();
  std::string start = m.GetArgString();
  VariableArg v = VariableArg::Pop(m);
  // Unlike the other cut commands, this one demands a word; a plain value is refused even when it
  // is not empty.
  if (!v.IsWord()) ArgumentError(m, SJ("１番目の引数は、変数である必要があります。"));
  auto cut = strlib::CutRange(v.Value(), start, stop);
  // When no range is found, それ becomes empty and the variable keeps its old value.
  if (!cut) return SetText(m, "");
  Finish(m, v, std::move(*cut));
}

void CutLeftEnd(TMiroBase& m) {
  int64_t count = GetArgCount(m);
  VariableArg v = VariableArg::Pop(m);
  // A count of 0 or less, or an empty value, gives an empty result and leaves the variable as it
  // was.
  if (count <= 0 || v.Value().empty()) return SetText(m, "");
  const std::string& value = v.Value();
  // For example, the value "abcde" with count 2 gives the taken piece "ab" and leaves "cde" in the
  // variable.
  Finish(m, v, {strlib::LeftChars(value, count), strlib::SkipChars(value, count)});
}

void CutRightEnd(TMiroBase& m) {
  int64_t count = GetArgCount(m);
  VariableArg v = VariableArg::Pop(m);
  if (count <= 0 || v.Value().empty()) return SetText(m, "");
  const std::string& value = v.Value();
  // For example, "abcde" with count 2 gives keep 3, so "de" is taken and "abc" is left in the
  // variable.
  int64_t keep = static_cast<int64_t>(strlib::CharCount(value)) - count;
  Finish(m, v, {strlib::RightChars(value, count), strlib::LeftChars(value, keep)});
}

constexpr CommandDef kCommands[] = {
    {"切り取る", "?の,?までを", 99, CutUpTo,
     "Returns the text of the variable の before the first までを and leaves the rest after it in the variable."},
    {"判別して切り取る", "?の,?までを,?で", 279, CutUpToEscaped,
     "Like 切り取る, but a までを preceded by the escape character で does not count."},
    {"範囲を切り取る", "?の,?から,?までの", 266, CutRange,
     "Returns the part of the variable の from から through までの and leaves the rest in the variable."},
    {"左端を切り取る", "?から,?文字", 277, CutLeftEnd,
     "Returns the first 文字 characters of the variable から and leaves the rest in the variable."},
    {"右端を切り取る", "?から,?文字", 278, CutRightEnd,
     "Returns the last 文字 characters of the variable から and leaves the rest in the variable."},
};

}  // namespace

// The family name and table are how these commands are grouped for registration.
const CommandFamily kStrCutBackFamily{"strings.cutback", kCommands, {}};

}  // namespace miro
