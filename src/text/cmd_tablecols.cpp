// Table columns: inserting, deleting, copying, pasting, moving and replacing
// in them; removing duplicate rows and joining tables by a key column.
#include "text/families.h"
#include "text/strcmd.h"
#include "text/tablecmd.h"
#include "text/tablelib.h"

namespace miro {
namespace {

using namespace strcmd;
using tablecmd::ColumnByNumber;
using tablecmd::ReadTableArg;

// A negative column leaves それ as it is.
void InsertColumn(TMiroBase& m) {
  // The column is the last argument, so it is popped before the table is read.
  int column = ColumnByNumber(m);
  TCsvDb t;
  ReadTableArg(m, t);
  // The table argument is read before this check in every case, so it is taken even when nothing
  // is changed.
  if (column < 0) return;
  tables::InsertColumn(t, column);
  // Insert, delete, copy, paste and duplicate removal store through SetKeepingTag, while move,
  // replace and join store through SetText.
  SetKeepingTag(m, t.Write());
}

void DeleteColumn(TMiroBase& m) {
  int column = ColumnByNumber(m);
  TCsvDb t;
  ReadTableArg(m, t);
  if (column < 0) return;
  tables::DeleteColumn(t, column);
  SetKeepingTag(m, t.Write());
}

void CopyColumn(TMiroBase& m) {
  int column = ColumnByNumber(m);
  TCsvDb t;
  ReadTableArg(m, t);
  if (column < 0) return;
  // CopyColumn hands back its own text of the column's cells instead of a rewritten table.
  SetKeepingTag(m, tables::CopyColumn(t, column));
}

void PasteColumn(TMiroBase& m) {
  // Popped last first: the lines to paste (を), then the column, then the table.
  std::string lines = m.GetArgString();
  int column = ColumnByNumber(m);
  TCsvDb t;
  ReadTableArg(m, t);
  if (column < 0) return;
  // SplitLines breaks the pasted text into the cells of the new column.
  tables::PasteColumn(t, column, tables::SplitLines(lines));
  SetKeepingTag(m, t.Write());
}

void MoveColumn(TMiroBase& m) {
  // The target (列目を) is the last argument, so it is popped before the source (列目と); unlike insert
  // or delete, no negative column is checked here.
  int to = ColumnByNumber(m);
  int from = ColumnByNumber(m);
  TCsvDb t;
  ReadTableArg(m, t);
  tables::MoveColumn(t, from, to);
  SetText(m, t.Write());
}

void ReplaceInColumn(TMiroBase& m) {
  // Popped last first: replacement, search text, column, then the table.
  std::string to = m.GetArgString();
  std::string from = m.GetArgString();
  int column = ColumnByNumber(m);
  TCsvDb t;
  ReadTableArg(m, t);
  tables::ReplaceInColumn(t, column, from, to);
  SetText(m, t.Write());
}

void RemoveDuplicates(TMiroBase& m) {
  int column = ColumnByNumber(m);
  TCsvDb t;
  ReadTableArg(m, t);
  // No negative-column check here either; the column goes to RemoveDuplicates as it was read.
  tables::RemoveDuplicates(t, column);
  SetKeepingTag(m, t.Write());
}

// Any failure of the join leaves それ empty.
void JoinByKey(TMiroBase& m) {
  // Popped last first: the second table's column and text, then the first table's; the header
  // setting is read once for both.
  int c2 = ColumnByNumber(m);
  std::string text2 = m.GetArgString();
  int c1 = ColumnByNumber(m);
  std::string text1 = m.GetArgString();
  bool header = tablecmd::HeaderOn(m);
  std::string result;
  try {
    TCsvDb t1, t2;
    t1.Read(text1);
    t2.Read(text2);
    // Both tables are given the same header flag before the join.
    t1.header = t2.header = header;
    // The join writes its result into t1, which is then written out.
    tables::JoinByKey(t1, c1, t2, c2, header);
    result = t1.Write();
  } catch (const std::exception&) {
    result.clear();
  }
  SetText(m, std::move(result));
}

// Column numbers in these commands are counted from 0, as the help texts state.
constexpr CommandDef kCommands[] = {
    {"表列挿入", "?の,?列目へ", 107, InsertColumn,
     "Returns the table の with an empty column inserted at 列目へ (counted from 0)."},
    {"表列削除", "?の,?列目を", 108, DeleteColumn, "Returns the table の without the column 列目を."},
    {"表列コピー", "?の,?列目を", 237, CopyColumn,
     "Returns the cells of the column 列目を of the table の, one per line."},
    {"表列貼付け", "?の,?列目に,?を", 238, PasteColumn,
     "Returns the table の with the lines of を inserted as the column 列目に."},
    {"表列移動", "?の,?列目と,?列目を", 392, MoveColumn,
     "Returns the table の with the column 列目と moved to the position 列目を."},
    {"表列指定置換", "?の,?列目にある,?を,?に", 391, ReplaceInColumn,
     "Returns the table の with を replaced by に in every cell of the column 列目にある."},
    {"表重複項目削除", "?の,?列目をキーに", 196, RemoveDuplicates,
     "Returns the table の keeping only the first row for each value of the column 列目をキーに."},
    {"表キー合成", "?の,?列目と,?の,?列目で", 311, JoinByKey,
     "Returns the first table joined with the second, matching the column 列目と of the first with the column 列目で of the second."},
};

}  // namespace

// The third member of the family is left empty.
const CommandFamily kTableColumnsFamily{"tables.columns", kCommands, {}};

}  // namespace miro
