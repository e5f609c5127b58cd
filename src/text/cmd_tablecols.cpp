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
  int column = ColumnByNumber(m);
  TCsvDb t;
  ReadTableArg(m, t);
  if (column < 0) return;
  tables::InsertColumn(t, column);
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
  SetKeepingTag(m, tables::CopyColumn(t, column));
}

void PasteColumn(TMiroBase& m) {
  std::string lines = m.GetArgString();
  int column = ColumnByNumber(m);
  TCsvDb t;
  ReadTableArg(m, t);
  if (column < 0) return;
  tables::PasteColumn(t, column, tables::SplitLines(lines));
  SetKeepingTag(m, t.Write());
}

void MoveColumn(TMiroBase& m) {
  int to = ColumnByNumber(m);
  int from = ColumnByNumber(m);
  TCsvDb t;
  ReadTableArg(m, t);
  tables::MoveColumn(t, from, to);
  SetText(m, t.Write());
}

void ReplaceInColumn(TMiroBase& m) {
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
  tables::RemoveDuplicates(t, column);
  SetKeepingTag(m, t.Write());
}

// Any failure of the join leaves それ empty.
void JoinByKey(TMiroBase& m) {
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
    t1.header = t2.header = header;
    tables::JoinByKey(t1, c1, t2, c2, header);
    result = t1.Write();
  } catch (const std::exception&) {
    result.clear();
  }
  SetText(m, std::move(result));
}

constexpr CommandDef kCommands[] = {
    {"表列挿入", "?の,?列目へ", 107, InsertColumn},
    {"表列削除", "?の,?列目を", 108, DeleteColumn},
    {"表列コピー", "?の,?列目を", 237, CopyColumn},
    {"表列貼付け", "?の,?列目に,?を", 238, PasteColumn},
    {"表列移動", "?の,?列目と,?列目を", 392, MoveColumn},
    {"表列指定置換", "?の,?列目にある,?を,?に", 391, ReplaceInColumn},
    {"表重複項目削除", "?の,?列目をキーに", 196, RemoveDuplicates},
    {"表キー合成", "?の,?列目と,?の,?列目で", 311, JoinByKey},
};

}  // namespace

const CommandFamily kTableColumnsFamily{"tables.columns", kCommands, {}};

}  // namespace miro
