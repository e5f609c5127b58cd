// Tables as a whole: counting, reversing, transposing, sorting, column
// statistics and the conversions to HTML and tab-separated text.
#include "core/number.h"
#include "text/families.h"
#include "text/strcmd.h"
#include "text/tablecmd.h"
#include "text/tablelib.h"

namespace miro {
namespace {

using namespace strcmd;
using tablecmd::HeaderOn;
using tablecmd::ReadTableArg;
using tables::CellOf;

void RowCount(TMiroBase& m) {
  TCsvDb t;
  ReadTableArg(m, t);
  // With the header on, the header row is not counted: a table of 5 rows gives 4.
  SetNumber(m, t.RowCount() - (HeaderOn(m) ? 1 : 0));
}

void ColumnCount(TMiroBase& m) {
  TCsvDb t;
  ReadTableArg(m, t);
  // Width is reported as is; the header setting plays no part in the column count.
  SetNumber(m, t.Width());
}

void Reverse(TMiroBase& m) {
  TCsvDb t;
  ReadTableArg(m, t);
  // Starting at row 0 reverses every row including a header; ReverseData starts at 1 when the
  // header is on, so the header stays first.
  tables::ReverseRows(t, 0);
  SetText(m, t.Write());
}

void ReverseData(TMiroBase& m) {
  TCsvDb t;
  ReadTableArg(m, t);
  tables::ReverseRows(t, HeaderOn(m) ? 1 : 0);
  SetText(m, t.Write());
}

void Transpose(TMiroBase& m) {
  TCsvDb t;
  ReadTableArg(m, t);
  tables::Transpose(t);
  SetText(m, t.Write());
}

// The column of the sorts and statistics: an integer, where -1 is refused.
int StrictColumn(TMiroBase& m) {
  // ColumnByInteger can yield -1, as the table search uses for any column; the sorts and
  // statistics refuse it.
  int c = tablecmd::ColumnByInteger(m);
  if (c == -1) ArgumentError(m);
  return c;
}

// The sort order is a template argument, so the command table gets one handler per order.
template <tables::SortOrder Order>
void SortTable(TMiroBase& m) {
  int column = StrictColumn(m);
  TCsvDb t;
  ReadTableArg(m, t);
  // The start row keeps the header out of the sort when the header is on.
  tables::SortRows(t, column, Order, HeaderOn(m) ? 1 : 0);
  SetText(m, t.Write());
}

// ---- column statistics over the data rows ----

struct ColumnData {
  // The table, the chosen column, and the index of the first row that holds data.
  TCsvDb table;
  int column = 0;
  int first = 0;  // the first data row
};

// The column is popped first because it is the last argument; then the table; then the header
// setting fixes the first data row.
void ReadColumnArgs(TMiroBase& m, ColumnData& d) {
  d.column = StrictColumn(m);
  ReadTableArg(m, d.table);
  d.first = HeaderOn(m) ? 1 : 0;
}

// The first data row gives the start value; an empty cell reads 0.
void ColumnMax(TMiroBase& m) {
  ColumnData d;
  ReadColumnArgs(m, d);
  // Cells "3", "", "7" start at 3; the empty cell reads 0 and does not beat it, and 7 does, giving
  // 7.
  long double max = StrToValue(CellOf(d.table, d.first, d.column));
  for (int r = d.first + 1; r < d.table.RowCount(); ++r) {
    long double v = StrToValue(CellOf(d.table, r, d.column));
    if (v > max) max = v;
  }
  SetNumber(m, max);
}

// The first data row gives the start value; later empty cells are skipped.
void ColumnMin(TMiroBase& m) {
  ColumnData d;
  ReadColumnArgs(m, d);
  // An empty first cell gives a start of 0 that later cells must go below: cells "", "5", "2" give
  // 0.
  long double min = StrToValue(CellOf(d.table, d.first, d.column));
  for (int r = d.first + 1; r < d.table.RowCount(); ++r) {
    const std::string& cell = CellOf(d.table, r, d.column);
    // Only cells after the first data row are skipped when empty.
    if (cell.empty()) continue;
    long double v = StrToValue(cell);
    if (v < min) min = v;
  }
  SetNumber(m, min);
}

long double ColumnSum(const ColumnData& d) {
  long double sum = 0;
  // Empty cells read 0 and add nothing to the sum.
  for (int r = d.first; r < d.table.RowCount(); ++r) sum += StrToValue(CellOf(d.table, r, d.column));
  return sum;
}

void ColumnTotal(TMiroBase& m) {
  ColumnData d;
  ReadColumnArgs(m, d);
  SetNumber(m, ColumnSum(d));
}

// A table without rows averages 0; a header alone divides by zero.
void ColumnAverage(TMiroBase& m) {
  ColumnData d;
  ReadColumnArgs(m, d);
  // An empty table returns 0 before any division takes place.
  if (d.table.RowCount() == 0) return SetNumber(m, 0);
  // The sum is divided by the number of data rows: 4 rows with the header on give sum / 3.
  SetNumber(m, tablecmd::Divide(m, ColumnSum(d), d.table.RowCount() - d.first));
}

// ---- conversions ----

void HtmlTable(TMiroBase& m) {
  // The options (で) are popped before the table (を).
  std::string options = m.GetArgString();
  TCsvDb t;
  ReadTableArg(m, t);
  SetText(m, tables::HtmlTable(t, options));
}

void ToTabs(TMiroBase& m) {
  TCsvDb t;
  ReadTableArg(m, t);
  // WriteTab writes the table read as CSV out as tab-separated text.
  SetText(m, t.WriteTab());
}

void ToCommas(TMiroBase& m) {
  TCsvDb t;
  // The reverse conversion reads the raw argument as tab-separated text rather than through
  // ReadTableArg, then writes it as CSV.
  t.ReadTab(m.GetArgString());
  SetText(m, t.Write());
}

using tables::SortOrder;

// 要素数 and 表行数 run the same RowCount handler under different numbers.
constexpr CommandDef kCommands[] = {
    {"要素数", "?の", 317, RowCount,
     "Returns the number of rows (lines) of the table, not counting the header row when 表フィールド名 is on."},
    {"表行数", "?の", 350, RowCount,
     "Returns the number of rows of the table, not counting the header row when 表フィールド名 is on."},
    {"表列数", "?の", 351, ColumnCount,
     "Returns the number of columns of the widest row of the table."},
    {"逆にする", "?を", 79, Reverse, "Returns the lines (rows) of を in reverse order."},
    {"表反転", "?の", 514, ReverseData,
     "Returns the rows of the table in reverse order, keeping the header row first when 表フィールド名 is on."},
    {"表行列交換", "?の", 349, Transpose, "Returns the table with rows and columns exchanged."},
    {"表ソート", "?の,?列目を", 96, SortTable<SortOrder::kBytes>,
     "Returns the table の sorted by the column 列目を in character-code order."},
    {"表辞書順ソート", "?の,?列目を", 522, SortTable<SortOrder::kDictionary>,
     "Returns the table の sorted by the column 列目を in dictionary order (case ignored)."},
    {"表数値ソート", "?の,?列目を", 97, SortTable<SortOrder::kNumbers>,
     "Returns the table の sorted by the numbers in the column 列目を."},
    {"表日付ソート", "?の,?列目を", 298, SortTable<SortOrder::kDates>,
     "Returns the table の sorted by the dates in the column 列目を."},
    {"表最大値", "?の,?列目の", 93, ColumnMax,
     "Returns the largest number in the column 列目の of the table の."},
    {"表最小値", "?の,?列目の", 94, ColumnMin,
     "Returns the smallest number in the column 列目の of the table の."},
    {"表合計", "?の,?列目の", 98, ColumnTotal, "Returns the sum of the column 列目の of the table の."},
    {"表平均値", "?の,?列目の", 95, ColumnAverage, "Returns the average of the column 列目の of the table の."},
    {"テーブルタグで囲む", "?を,?で", 394, HtmlTable,
     "Returns the table を as an HTML table, with the options で in its opening tag."},
    {"タブ区切りに変換", "?を", 501, ToTabs, "Returns the CSV table を as tab-separated text."},
    {"カンマ区切りに変換", "?を", 502, ToCommas, "Returns the tab-separated table を as CSV."},
};

}  // namespace

// The third member of the family is left empty.
const CommandFamily kTablesFamily{"tables", kCommands, {}};

}  // namespace miro
