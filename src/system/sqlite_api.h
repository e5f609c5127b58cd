// The SQLite functions of the registry and of SQLite databases, reached
// through one table that the first opening of a database fills by loading
// the shared library, so that start-up does not pay for SQLite. Nothing
// else calls SQLite.
#pragma once
#include <sqlite3.h>

namespace miro {

inline constexpr const char kSqliteLibrary[] = "libsqlite3.so.0";

// Each entry is the function sqlite3_<name>.
#define MIRO_SQLITE_FUNCTIONS(X) \
  X(open_v2)                     \
  X(close)                       \
  X(close_v2)                    \
  X(busy_timeout)                \
  X(exec)                        \
  X(prepare_v2)                  \
  X(finalize)                    \
  X(bind_int64)                  \
  X(bind_blob)                   \
  X(step)                        \
  X(column_count)                \
  X(column_name)                 \
  X(column_type)                 \
  X(column_decltype)             \
  X(column_int64)                \
  X(column_text)                 \
  X(column_blob)                 \
  X(column_bytes)                \
  X(errmsg)                      \
  X(errstr)                      \
  X(last_insert_rowid)           \
  X(changes)

struct SqliteApi {
#define MIRO_SQLITE_MEMBER(name) decltype(&::sqlite3_##name) name;
  MIRO_SQLITE_FUNCTIONS(MIRO_SQLITE_MEMBER)
#undef MIRO_SQLITE_MEMBER
};

// Loads the library on first use; null when it cannot be loaded. Checked
// before a database is opened.
const SqliteApi* SqliteLibrary();

// The table, once a database is open (every other call needs its handle).
inline const SqliteApi& Sqlite() { return *SqliteLibrary(); }

}  // namespace miro
