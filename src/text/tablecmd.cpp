/*
 * Helpers shared by the table commands: a header flag read from an interpreter variable, two
 * readings of a column argument, CSV reading of the argument, and a guarded division.
 */
#include "text/tablecmd.h"

#include <climits>

#include "core/sjis.h"
#include "text/numeric.h"
#include "text/strcmd.h"

namespace miro::tablecmd {

bool HeaderOn(TMiroBase& m) {
  THashNode* w = m.Lookup(SJ("表フィールド名"), false);
  return w && w->GetValue() == "1";
}

int ColumnByInteger(TMiroBase& m) { return static_cast<int>(strcmd::GetArgInteger(m, -1)); }

int ColumnByNumber(TMiroBase& m) {
  int64_t c = strcmd::GetArgCount(m);
  // Counts outside the int range are clamped to its ends instead of wrapping.
  if (c > INT_MAX) return INT_MAX;
  if (c < INT_MIN) return INT_MIN;
  return static_cast<int>(c);
}

void ReadTableArg(TMiroBase& m, TCsvDb& table) { table.Read(m.GetArgString()); }

long double Divide(TMiroBase& m, long double a, long double b) {
  if (b != 0) return a / b;
  // Zero over zero is reported as an invalid operation; any other dividend over zero is reported
  // as division by zero.
  if (a == 0) ThrowInvalidOperation(m);
  ThrowFloatDivisionByZero();
}

}  // namespace miro::tablecmd
