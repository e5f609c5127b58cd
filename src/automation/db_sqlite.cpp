// SQLite files: the default provider. SQLite is part of the runtime
// already (the registry lives in it), so nothing is loaded here. Texts are
// UTF-8 inside the database and CP932 outside.
#include <sqlite3.h>

#include "automation/db.h"
#include "automation/db_values.h"
#include "core/paths.h"
#include "core/sjis.h"

namespace miro::db {
namespace {

bool DeclaredAs(const char* declared, std::initializer_list<const char*> words) {
  if (!declared) return false;
  std::string upper = UpperAscii(declared);
  for (const char* w : words)
    if (upper.find(w) != std::string::npos) return true;
  return false;
}

std::string ValueText(sqlite3_stmt* st, int i) {
  const char* declared = sqlite3_column_decltype(st, i);
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      if (DeclaredAs(declared, {"BOOL"})) return BoolText(sqlite3_column_int64(st, i) != 0);
      return std::to_string(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
      return RealText(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
    case SQLITE_BLOB:
      return std::string(static_cast<const char*>(sqlite3_column_blob(st, i)),
                         static_cast<size_t>(sqlite3_column_bytes(st, i)));
    default: {
      std::string text(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                       static_cast<size_t>(sqlite3_column_bytes(st, i)));
      text = Utf8ToSjis(text);
      if (DeclaredAs(declared, {"DATE", "TIMESTAMP"})) return DateText(text);
      if (DeclaredAs(declared, {"TIME"})) return TimeText(text);
      return text;
    }
  }
}

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  Recordset Execute(std::string_view sql) override {
    std::string text = SjisToUtf8(sql);
    const char* next = text.c_str();
    const char* end = next + text.size();
    Recordset result;
    while (next < end) {
      sqlite3_stmt* st = nullptr;
      const char* tail = nullptr;
      if (sqlite3_prepare_v2(db_, next, static_cast<int>(end - next), &st, &tail) != SQLITE_OK) Fail();
      next = tail;
      if (!st) continue;  // blanks or a comment
      Recordset rs = Run(st);
      if (rs.FieldCount() || result.FieldCount() == 0) result = std::move(rs);
    }
    return result;
  }

 private:
  [[noreturn]] void Fail() { throw DbError(Utf8ToSjis(sqlite3_errmsg(db_))); }

  Recordset Run(sqlite3_stmt* st) {
    struct Finalizer {
      sqlite3_stmt* st;
      ~Finalizer() { sqlite3_finalize(st); }
    } finalizer{st};
    int n = sqlite3_column_count(st);
    std::vector<std::string> names, cells;
    for (int i = 0; i < n; ++i) names.push_back(Utf8ToSjis(sqlite3_column_name(st, i)));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
      for (int i = 0; i < n; ++i) cells.push_back(ValueText(st, i));
    if (rc != SQLITE_DONE) Fail();
    return Recordset(std::move(names), std::move(cells));
  }

  sqlite3* db_;
};

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const Pairs& pairs) {
  std::string source = PairValue(pairs, {"Data Source", "Database", "DBQ"});
  std::string path = source.empty() || source == ":memory:" ? ":memory:" : OsPathForCreate(source);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw DbError(SJ("データベース\"") + source + SJ("\"が開けません。") + Utf8ToSjis(why));
  }
  sqlite3_busy_timeout(db, 5000);
  return std::make_unique<SqliteConnection>(db);
}

}  // namespace miro::db
