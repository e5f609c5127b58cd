// What the array, table and dictionary command families share: the header
// flag, the column readings and table results.
#pragma once
#include <string>

#include "core/csv.h"
#include "core/interp.h"

namespace miro::tablecmd {

// "表フィールド名" is exactly "1": row 0 holds field names.
bool HeaderOn(TMiroBase& m);

// A column by the integer reading; -1 when the argument is no integer.
int ColumnByInteger(TMiroBase& m);
// A column by the numeric reading, truncated toward zero.
int ColumnByNumber(TMiroBase& m);

// The argument read as CSV.
void ReadTableArg(TMiroBase& m, TCsvDb& table);

// Division of a statistic: by zero it is the floating-point error.
long double Divide(TMiroBase& m, long double a, long double b);

}  // namespace miro::tablecmd
