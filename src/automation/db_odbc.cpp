// ODBC data sources and drivers through unixODBC, opened on first use. The
// narrow interface is used with UTF-8, as the drivers on this platform
// expect: connection strings and SQL are converted from CP932, texts that
// come back are converted to CP932.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <optional>

#include "automation/db.h"
#include "automation/db_values.h"
#include "core/sjis.h"

namespace miro::db {
namespace {

// One list of the libodbc entry points drives both the OdbcApi members and their lookup in Fill,
// so adding a function takes one line here.
#define MIRO_ODBC_FUNCTIONS(X) \
  X(SQLAllocHandle)            \
  X(SQLFreeHandle)             \
  X(SQLSetEnvAttr)             \
  X(SQLSetConnectAttr)         \
  X(SQLDriverConnect)          \
  X(SQLDisconnect)             \
  X(SQLExecDirect)             \
  X(SQLNumResultCols)          \
  X(SQLDescribeCol)            \
  X(SQLFetch)                  \
  X(SQLGetData)                \
  X(SQLGetDiagRec)

struct OdbcApi {
// decltype gives each pointer the exact type of the header's declaration, so calls stay
// type-checked even though the library is loaded at run time.
#define MIRO_ODBC_MEMBER(name) decltype(&::name) name = nullptr;
  MIRO_ODBC_FUNCTIONS(MIRO_ODBC_MEMBER)
#undef MIRO_ODBC_MEMBER
};

constexpr const char* kLibodbc = "libodbc.so.2";

bool Fill(OdbcApi& api) {
  // RTLD_LOCAL keeps the library's symbols out of later symbol lookups. A missing library makes
  // Api throw.
  void* lib = ::dlopen(kLibodbc, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  // A single symbol that cannot be found makes the whole API unusable, even though the pointers
  // found before it stay filled.
  bool complete = true;
#define MIRO_ODBC_LOOKUP(name)                                           \
  api.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)); \
  complete = complete && api.name;
  MIRO_ODBC_FUNCTIONS(MIRO_ODBC_LOOKUP)
#undef MIRO_ODBC_LOOKUP
  return complete;  // stays open for the rest of the run
}

const OdbcApi& Api() {
  static OdbcApi api;
  // Fill runs once, on the first call, and its outcome is kept. After a failed load, every later
  // call throws again without retrying.
  static const bool loaded = Fill(api);
  if (!loaded) throw DbError(SJ("ODBCのライブラリ(") + kLibodbc + SJ(")が読み込めません。"));
  return api;
}

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The diagnostics of a handle as one CP932 text.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE h) {
  const OdbcApi& odbc = Api();
  std::string out;
  // At most five diagnostic records are joined. The loop ends early as soon as SQLGetDiagRec stops
  // succeeding.
  for (SQLSMALLINT i = 1; i <= 5; ++i) {
    SQLCHAR state[6] = {}, text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!Ok(odbc.SQLGetDiagRec(type, h, i, state, &native, text, sizeof text, &length))) break;
    if (!out.empty()) out += " ";
    out += reinterpret_cast<char*>(text);
  }
  // Driver messages arrive as UTF-8, like everything else on the narrow interface.
  return out.empty() ? SJ("ドライバは理由を返しませんでした。") : Utf8ToSjis(out);
}

// raw holds what ColumnData fetched, text or bytes, and the column's SQL type chooses the
// db_values formatter.
std::string ValueText(SQLSMALLINT type, std::string raw) {
  switch (type) {
    case SQL_BIT: return BoolText(raw == "1");
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: case SQL_DECIMAL: case SQL_NUMERIC: return RealText(raw);
    case SQL_TYPE_DATE: case SQL_TYPE_TIMESTAMP: case SQL_DATE: case SQL_TIMESTAMP: return DateText(raw);
    case SQL_TYPE_TIME: case SQL_TIME: return TimeText(raw);
    // Binary columns keep their raw bytes without conversion.
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return raw;
    default: return Utf8ToSjis(raw);
  }
}

bool IsBinary(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

class Statement {
 public:
  explicit Statement(SQLHDBC dbc) {
    // No statement handle exists yet, so the reason comes from the connection handle.
    if (!Ok(Api().SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_))) throw DbError(Diagnostics(SQL_HANDLE_DBC, dbc));
  }
  // Frees the handle on every exit from Execute, including each throw.
  ~Statement() { Api().SQLFreeHandle(SQL_HANDLE_STMT, h_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT get() const { return h_; }
  [[noreturn]] void Fail() const { throw DbError(Diagnostics(SQL_HANDLE_STMT, h_)); }

 private:
  SQLHSTMT h_ = SQL_NULL_HSTMT;
};

// One column of the current row, read in pieces; nothing for NULL.
std::optional<std::string> ColumnData(const Statement& st, SQLUSMALLINT column, bool binary) {
  const OdbcApi& odbc = Api();
  std::string value;
  char buffer[4096];
  // Binary data is fetched as SQL_C_BINARY, so no zero byte is added and no text conversion
  // happens.
  SQLSMALLINT target = binary ? SQL_C_BINARY : SQL_C_CHAR;
  for (;;) {
    SQLLEN length = 0;
    // Each further SQLGetData call on the same column returns the next piece.
    // SQL_SUCCESS_WITH_INFO means more data remains.
    SQLRETURN rc = odbc.SQLGetData(st.get(), column, target, buffer, sizeof buffer, &length);
    if (rc == SQL_NO_DATA) break;
    if (!Ok(rc)) st.Fail();
    // NULL shows in the length of the first piece.
    if (length == SQL_NULL_DATA) return std::nullopt;
    size_t room = binary ? sizeof buffer : sizeof buffer - 1;  // text ends in a zero byte
    // length tells how much is still left, so a piece larger than the buffer copies only what
    // fits. 10000 bytes of text arrive as 4095, 4095 and 1810.
    size_t got = (length == SQL_NO_TOTAL || static_cast<size_t>(length) > room) ? room : static_cast<size_t>(length);
    value.append(buffer, got);
    if (rc == SQL_SUCCESS) break;
  }
  return value;
}

class OdbcConnection : public Connection {
 public:
  OdbcConnection(SQLHENV env, SQLHDBC dbc) : env_(env), dbc_(dbc) {}
  ~OdbcConnection() override {
    const OdbcApi& odbc = Api();
    odbc.SQLDisconnect(dbc_);
    odbc.SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    odbc.SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  Recordset Execute(std::string_view sql) override {
    const OdbcApi& odbc = Api();
    // Each call gets a fresh statement handle, and its destructor frees it.
    Statement st(dbc_);
    std::string text = SjisToUtf8(sql);
    SQLRETURN rc = odbc.SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    // SQL_NO_DATA from execution, as for a searched update that touches no rows, gives an empty
    // set instead of an error.
    if (rc == SQL_NO_DATA) return {};
    if (!Ok(rc)) st.Fail();
    SQLSMALLINT n = 0;
    if (!Ok(odbc.SQLNumResultCols(st.get(), &n))) st.Fail();
    // A statement without result columns gives an empty set without fields.
    if (n <= 0) return {};
    std::vector<std::string> names;
    std::vector<SQLSMALLINT> types;
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(n); ++i) {
      // The buffer cuts column names at 255 bytes.
      SQLCHAR name[256] = {};
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      if (!Ok(odbc.SQLDescribeCol(st.get(), i, name, sizeof name, &nameLength, &type, &size, &digits, &nullable)))
        st.Fail();
      names.push_back(Utf8ToSjis(reinterpret_cast<char*>(name)));
      // Each type is read once and then decides how every cell of that column is fetched and
      // formatted.
      types.push_back(type);
    }
    std::vector<std::string> cells;
    while ((rc = odbc.SQLFetch(st.get())) != SQL_NO_DATA) {
      if (!Ok(rc)) st.Fail();
      // Columns are read in increasing order, the order that ODBC drivers are required to support
      // for SQLGetData.
      for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(n); ++i) {
        SQLSMALLINT type = types[i - 1];
        auto raw = ColumnData(st, i, IsBinary(type));
        // NULL becomes an empty string, the same as an empty text.
        cells.push_back(raw ? ValueText(type, std::move(*raw)) : std::string());
      }
    }
    return Recordset(std::move(names), std::move(cells));
  }

 private:
  SQLHENV env_;
  SQLHDBC dbc_;
};

}  // namespace

std::unique_ptr<Connection> OpenOdbc(const std::string& connectionString, int loginTimeout) {
  const OdbcApi& odbc = Api();
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!Ok(odbc.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw DbError(SJ("ODBCの環境を用意できません。"));
  // ODBC 3 behaviour is set on the environment before any connection handle is allocated from it.
  odbc.SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!Ok(odbc.SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    std::string why = Diagnostics(SQL_HANDLE_ENV, env);
    odbc.SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw DbError(why);
  }
  std::string text = SjisToUtf8(connectionString);
  // The length is passed as SQLSMALLINT, so anything longer than 32767 bytes is rejected instead
  // of wrapping.
  if (text.size() > 32767) {
    odbc.SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    odbc.SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw DbError(SJ("接続文字列が長すぎます。"));
  }
  // Set before connecting, because the login timeout governs the connect call.
  odbc.SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), 0);
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  // SQL_DRIVER_NOPROMPT with no window makes a missing detail fail instead of opening a prompt.
  SQLRETURN rc = odbc.SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                       static_cast<SQLSMALLINT>(text.size()), out, sizeof out, &outLength,
                                       SQL_DRIVER_NOPROMPT);
  if (!Ok(rc)) {
    std::string why = Diagnostics(SQL_HANDLE_DBC, dbc);
    odbc.SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    odbc.SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw DbError(SJ("ODBCで接続できません。") + why);
  }
  // The connection takes over both handles and frees them, in reverse order, in its destructor.
  return std::make_unique<OdbcConnection>(env, dbc);
}

}  // namespace miro::db
