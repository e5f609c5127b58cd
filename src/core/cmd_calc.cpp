// "計算": an expression given as text.
#include "core/families.h"
#include "core/prepare.h"

namespace miro {
namespace {

void Calculate(TMiroBase& m) {
  std::string text = m.GetArgString();
  if (text.empty()) return m.SetResult("", "e");
  std::string result;
  try {
    std::string tag;
    result = m.EvalExpression(TConvToHalf::Get().All(text), tag);
  } catch (const EMiro&) {
    result.clear();  // the message stays in the error log
  }
  m.SetResult(std::move(result), "e");
}

constexpr CommandDef kCommands[] = {
    {"計算", "?を", 11, Calculate,
     "Evaluates the を text as an expression (full-width operators allowed) and returns the result."},
};

}  // namespace

const CommandFamily kCalcFamily{"calc", kCommands, {}};

}  // namespace miro
