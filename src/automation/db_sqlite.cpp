// SQLite files: the default provider, through the table that the registry
// uses too. Texts are UTF-8 inside the database and CP932 outside.

#include "automation/db.h"
#include "automation/db_values.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "system/sqlite_api.h"

namespace miro::db {
namespace {

// The check is a substring match on the upper-cased declared type, so DATETIME contains DATE. A
// result column without a declared type, such as an expression, matches nothing.
bool DeclaredAs(const char* declared, std::initializer_list<const char*> words) {
  if (!declared) return false;
  std::string upper = UpperAscii(declared);
  for (const char* w : words)
    if (upper.find(w) != std::string::npos) return true;
  return false;
}

std::string ValueText(sqlite3_stmt* st, int i) {
  const char* declared = Sqlite().column_decltype(st, i);
  // The stored type of this row's value decides the branch. The column's declared type only
  // refines integers and texts.
  switch (Sqlite().column_type(st, i)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      if (DeclaredAs(declared, {"BOOL"})) return BoolText(Sqlite().column_int64(st, i) != 0);
      return std::to_string(Sqlite().column_int64(st, i));
    case SQLITE_FLOAT:
      // Floats are formatted from SQLite's own text rendering of the value.
      return RealText(reinterpret_cast<const char*>(Sqlite().column_text(st, i)));
    case SQLITE_BLOB:
      return std::string(static_cast<const char*>(Sqlite().column_blob(st, i)),
                         static_cast<size_t>(Sqlite().column_bytes(st, i)));
    default: {
      std::string text(reinterpret_cast<const char*>(Sqlite().column_text(st, i)),
                       static_cast<size_t>(Sqlite().column_bytes(st, i)));
      text = Utf8ToSjis(text);
      // DATE and TIMESTAMP are tested before TIME, because DATETIME and TIMESTAMP also contain
      // TIME.
      if (DeclaredAs(declared, {"DATE", "TIMESTAMP"})) return DateText(text);
      if (DeclaredAs(declared, {"TIME"})) return TimeText(text);
      return text;
    }
  }
}

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override { Sqlite().close_v2(db_); }

  Recordset Execute(std::string_view sql) override {
    std::string text = SjisToUtf8(sql);
    // The text may hold several statements, each one prepared from where the previous one ended.
    const char* next = text.c_str();
    const char* end = next + text.size();
    Recordset result;
    while (next < end) {
      sqlite3_stmt* st = nullptr;
      const char* tail = nullptr;
      // When a statement fails to prepare, the statements before it have already run.
      if (Sqlite().prepare_v2(db_, next, static_cast<int>(end - next), &st, &tail) != SQLITE_OK) Fail();
      next = tail;
      if (!st) continue;  // blanks or a comment
      Recordset rs = Run(st);
      // The last statement that has columns gives the result, so for "SELECT 1; UPDATE t SET a=1"
      // the SELECT's rows come back.
      if (rs.FieldCount() || result.FieldCount() == 0) result = std::move(rs);
    }
    return result;
  }

 private:
  [[noreturn]] void Fail() { throw DbError(Utf8ToSjis(Sqlite().errmsg(db_))); }

  Recordset Run(sqlite3_stmt* st) {
    struct Finalizer {
      sqlite3_stmt* st;
      ~Finalizer() { Sqlite().finalize(st); }
    } finalizer{st};
    int n = Sqlite().column_count(st);
    std::vector<std::string> names, cells;
    for (int i = 0; i < n; ++i) names.push_back(Utf8ToSjis(Sqlite().column_name(st, i)));
    int rc;
    // Every row is stepped before returning, so each statement runs to completion.
    while ((rc = Sqlite().step(st)) == SQLITE_ROW)
      for (int i = 0; i < n; ++i) cells.push_back(ValueText(st, i));
    if (rc != SQLITE_DONE) Fail();
    return Recordset(std::move(names), std::move(cells));
  }

  sqlite3* db_;
};

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const Pairs& pairs) {
  std::string source = PairValue(pairs, {"Data Source", "Database", "DBQ"});
  // ":memory:", or no source at all, gives a private in-memory database. Any other source becomes
  // a path that may be created.
  std::string path = source.empty() || source == ":memory:" ? ":memory:" : OsPathForCreate(source);
  if (!SqliteLibrary()) {
    throw DbError(SJ("データベース\"") + source + SJ("\"が開けません。") + kSqliteLibrary +
                  SJ("が見つかりません。"));
  }
  sqlite3* db = nullptr;
  int rc = Sqlite().open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // open_v2 may return a handle even when it fails. That handle's message is preferred, and the
    // handle still has to be closed.
    std::string why = db ? Sqlite().errmsg(db) : Sqlite().errstr(rc);
    Sqlite().close_v2(db);
    throw DbError(SJ("データベース\"") + source + SJ("\"が開けません。") + Utf8ToSjis(why));
  }
  // A locked database is retried for up to 5 seconds before the statement fails.
  Sqlite().busy_timeout(db, 5000);
  return std::make_unique<SqliteConnection>(db);
}

}  // namespace miro::db
