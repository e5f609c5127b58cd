// Databases: one connection and the record set of its last query.
#include "automation/db.h"
#include "automation/db_values.h"
#include "automation/families.h"
#include "automation/session.h"
#include "core/sjis.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using automation::Session;
using automation::SessionOf;

// Runs the database calls of a command; their failures end it with the
// database error.
template <class F>
void Trap(TMiroBase& m, F&& calls) {
  // Only db::DbError is turned into a raised error with the database prefix; any other exception
  // passes through unchanged.
  try {
    calls();
  } catch (const db::DbError& e) {
    m.Raise(SJ("ADOデータベースのエラー。") + e.what());
  }
}

db::Connection& ConnectionOf(Session& s) {
  // Thrown as a DbError so that the missing connection is reported inside Trap like any database
  // failure.
  if (!s.connection) throw db::DbError(SJ("データベースに接続されていません。"));
  return *s.connection;
}

db::Recordset& RecordsOf(Session& s) {
  // Reading or moving before any query has succeeded ends the command with this database error.
  if (!s.records) throw db::DbError(SJ("問い合わせの結果がありません。"));
  return *s.records;
}

// The old connection is closed before the new one opens, so a file it
// locks can be opened again.
void Connect(TMiroBase& m, const std::string& text) {
  Session& s = SessionOf(m);
  s.connection.reset();
  // If Open throws, the session is left with no connection, because the reset has already run.
  Trap(m, [&] { s.connection = db::Open(text); });
}

void ConnectWithText(TMiroBase& m) { Connect(m, m.GetArgString()); }

std::string SystemVariable(TMiroBase& m, const std::string& name) {
  THashNode* w = m.Lookup(name, false);
  // An undefined variable reads as empty, so a missing user ID or password simply leaves that part
  // out.
  return w ? w->GetValue() : std::string();
}

void ConnectWithVariables(TMiroBase& m) {
  std::string user = SystemVariable(m, SJ("DBユーザーID"));
  std::string password = SystemVariable(m, SJ("DBパスワード"));
  // Each value goes through QuoteConnectionValue before it is joined; the text always has Provider
  // and Data Source, while UID and PWD are added only when non-empty.
  std::string text = "Provider=" + db::QuoteConnectionValue(SystemVariable(m, SJ("DBプロバイダ"))) + ";" +
                     "Data Source=" + db::QuoteConnectionValue(SystemVariable(m, SJ("DBデータソース"))) + ";";
  if (!user.empty()) text += "UID=" + db::QuoteConnectionValue(user) + ";";
  if (!password.empty()) text += "PWD=" + db::QuoteConnectionValue(password) + ";";
  Connect(m, text);
}

void Disconnect(TMiroBase& m) {
  Session& s = SessionOf(m);
  // The record set is released before the connection it came from.
  s.records.reset();
  s.connection.reset();
}

void Query(TMiroBase& m, const std::string& sql) {
  Session& s = SessionOf(m);
  // The records are replaced only when Execute returns, so a failing query leaves the previous
  // result in place.
  Trap(m, [&] { s.records = ConnectionOf(s).Execute(sql); });
}

void RunSql(TMiroBase& m) { Query(m, m.GetArgString()); }

void Search(TMiroBase& m) {
  std::string where = m.GetArgString();
  // The arguments are read in order: the condition, then the fields, then the table.
  std::string fields = m.GetArgString();
  std::string table = m.GetArgString();
  std::string sql = "SELECT " + fields + " FROM " + table;
  // For example, where "age>20", fields "name" and table "people" give "SELECT name FROM people
  // WHERE age>20;". A where of "*" or empty leaves the WHERE out.
  if (!where.empty() && where != "*") sql += " WHERE " + where;
  Query(m, sql + ";");
}

void ReadAll(TMiroBase& m, bool csv) {
  // The result is cleared first, so no earlier text remains when there is no record set or the
  // read fails.
  m.SetResult("", "s");
  Session& s = SessionOf(m);
  Trap(m, [&] { m.SetResult(db::AllRecords(RecordsOf(s), csv), "s"); });
}

void ReadRecord(TMiroBase& m, bool csv) {
  m.SetResult("", "s");
  Session& s = SessionOf(m);
  Trap(m, [&] {
    db::Recordset& rs = RecordsOf(s);
    // Past the last row, the result stays empty.
    if (!rs.Eof()) m.SetResult(db::RecordLine(rs, csv), "s");
  });
}

void AllCsv(TMiroBase& m) { ReadAll(m, true); }
void AllTabs(TMiroBase& m) { ReadAll(m, false); }
void RecordCsv(TMiroBase& m) { ReadRecord(m, true); }
void RecordTabs(TMiroBase& m) { ReadRecord(m, false); }

void FieldValue(TMiroBase& m) {
  int64_t n = strcmd::Truncated(m.GetArgNumber());
  Session& s = SessionOf(m);
  Trap(m, [&] {
    const db::Recordset& rs = RecordsOf(s);
    // An index outside 0 to FieldCount()-1, or a null field, gives an empty result: -1 and
    // FieldCount() itself both return "".
    const std::string* v = n >= 0 && n < rs.FieldCount() ? rs.Field(static_cast<int>(n)) : nullptr;
    m.SetResult(v ? *v : std::string(), "s");
  });
}

// One instance per move member, so each move command needs no handler of its own.
template <void (db::Recordset::*Move)()>
void MoveTo(TMiroBase& m) {
  Session& s = SessionOf(m);
  Trap(m, [&] { (RecordsOf(s).*Move)(); });
}

template <bool (db::Recordset::*Test)() const>
void Flag(TMiroBase& m) {
  Session& s = SessionOf(m);
  // The test result is given as "1" or "0" with result kind "e", not as text "s".
  Trap(m, [&] { m.SetResult((RecordsOf(s).*Test)() ? "1" : "0", "e"); });
}

void FieldCount(TMiroBase& m) {
  Session& s = SessionOf(m);
  Trap(m, [&] { m.SetResult(std::to_string(RecordsOf(s).FieldCount()), "e"); });
}

// DB問い合わせ shares RunSql and its number with DBSQL and has no help text of its own.
constexpr CommandDef kCommands[] = {
    {"DB詳細接続", "?で", 464, ConnectWithText,
     "Connects to the database given by the connection text で (Provider=...;Data Source=...;)."},
    {"DB接続", "0", 478, ConnectWithVariables,
     "Connects to the database given by DBプロバイダ, DBデータソース, DBユーザーID and DBパスワード."},
    {"DB切断", "0", 465, Disconnect, "Closes the database connection and its result."},
    {"DBSQL", "?と", 466, RunSql, "Runs the SQL text と; its rows become the current result."},
    {"DB問い合わせ", "?と", 466, RunSql},
    {"DB検索", "?の,?から,?で", 479, Search,
     "Selects the fields から of the table の where で holds (* or empty: every row)."},
    {"DB全部取得", "0", 467, AllCsv,
     "Returns every row of the current result as CSV, the field names first."},
    {"DBタブ区切りで全部取得", "0", 474, AllTabs,
     "Returns every row of the current result as tab-separated lines, the field names first."},
    {"DBレコード取得", "0", 475, RecordCsv, "Returns the current row as one CSV line."},
    {"DBタブ区切りでレコード取得", "0", 476, RecordTabs, "Returns the current row as one tab-separated line."},
    {"DBフィールド取得", "?番目の", 477, FieldValue, "Returns field 番目の (from 0) of the current row."},
    {"DB先頭", "0", 468, MoveTo<&db::Recordset::MoveFirst>,
     "Moves to the first row of the current result."},
    {"DB最後", "0", 469, MoveTo<&db::Recordset::MoveLast>,
     "Moves to the last row of the current result."},
    {"DB次", "0", 470, MoveTo<&db::Recordset::MoveNext>,
     "Moves to the next row of the current result."},
    {"DB前", "0", 471, MoveTo<&db::Recordset::MovePrevious>,
     "Moves to the previous row of the current result."},
    {"DB最後判定", "0", 472, Flag<&db::Recordset::Eof>,
     "Returns 1 when the current result is past its last row, else 0."},
    {"DB先頭判定", "0", 473, Flag<&db::Recordset::Bof>,
     "Returns 1 when the current result is before its first row, else 0."},
    {"DBフィールド数取得", "0", 481, FieldCount, "Returns the number of fields of the current result."},
};

}  // namespace

// The family registers the commands above under the name "database".
const CommandFamily kDatabaseFamily{"database", kCommands, {}};

}  // namespace miro
