// PostgreSQL servers through libpq, opened on first use. The session speaks
// SJIS (the server's name for CP932), so SQL goes out and values come back
// without conversion here; the names that open the connection are UTF-8.
// Every value of the connection text is handed to libpq as its own
// parameter, never pasted into a connection string.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <algorithm>

#include "automation/db.h"
#include "automation/db_values.h"
#include "core/paths.h"
#include "core/sjis.h"

namespace miro::db {
namespace {

// One list of the libpq entry points drives both the PqApi members and their lookup in Fill.
#define MIRO_PQ_FUNCTIONS(X) \
  X(PQconnectdbParams)       \
  X(PQstatus)                \
  X(PQerrorMessage)          \
  X(PQfinish)                \
  X(PQexec)                  \
  X(PQresultStatus)          \
  X(PQresultErrorMessage)    \
  X(PQclear)                 \
  X(PQntuples)               \
  X(PQnfields)               \
  X(PQfname)                 \
  X(PQftype)                 \
  X(PQgetisnull)             \
  X(PQgetvalue)              \
  X(PQgetlength)

struct PqApi {
#define MIRO_PQ_MEMBER(name) decltype(&::name) name = nullptr;
  MIRO_PQ_FUNCTIONS(MIRO_PQ_MEMBER)
#undef MIRO_PQ_MEMBER
};

constexpr const char* kLibpq = "libpq.so.5";

bool Fill(PqApi& api) {
  void* lib = ::dlopen(kLibpq, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool complete = true;
#define MIRO_PQ_LOOKUP(name)                                             \
  api.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)); \
  complete = complete && api.name;
  MIRO_PQ_FUNCTIONS(MIRO_PQ_LOOKUP)
#undef MIRO_PQ_LOOKUP
  return complete;  // stays open for the rest of the run
}

const PqApi& Api() {
  static PqApi api;
  // Fill runs once, on the first call. A failed load is remembered, and every later call throws.
  static const bool loaded = Fill(api);
  if (!loaded) throw DbError(SJ("PostgreSQLのライブラリ(") + kLibpq + SJ(")が読み込めません。"));
  return api;
}

std::string Chomp(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// bytea comes as "\x" and hex digits.
std::string Bytes(std::string_view hex) {
  // A value that does not start with "\x" comes back unchanged.
  if (hex.substr(0, 2) != "\\x") return std::string(hex);
  // OR-ing with 0x20 lowercases a hex letter before it is mapped to 10 to 15.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (size_t i = 2; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
  return out;
}

enum : Oid {
  kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
  kNumeric = 1700, kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184, kTimeTz = 1266
};

std::string ValueText(Oid type, std::string_view v) {
  switch (type) {
    // In text results, booleans come as "t" or "f".
    case kBool: return BoolText(v == "t");
    case kBytea: return Bytes(v);
    case kFloat4: case kFloat8: case kNumeric: return RealText(v);
    case kDate: case kTimestamp: case kTimestampTz: return DateText(v);
    case kTime: case kTimeTz: return TimeText(v);
    // Every other value passes through unchanged, already in CP932 from the SJIS session.
    default: return std::string(v);
  }
}

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(PGconn* c) : c_(c) {}
  ~PostgresConnection() override { Api().PQfinish(c_); }

  Recordset Execute(std::string_view sql) override {
    const PqApi& pq = Api();
    // std::string gives PQexec the zero-terminated text it needs, which a string_view cannot
    // promise.
    PGresult* r = pq.PQexec(c_, std::string(sql).c_str());
    // Clears the result on every way out, including each throw below.
    struct Clear {
      const PqApi& pq;
      PGresult* r;
      ~Clear() { pq.PQclear(r); }
    } clear{pq, r};
    if (!r) throw DbError(Chomp(pq.PQerrorMessage(c_)));
    ExecStatusType status = pq.PQresultStatus(r);
    // Commands without rows, and empty queries, give an empty set, as the other providers do.
    if (status == PGRES_COMMAND_OK || status == PGRES_EMPTY_QUERY) return {};
    if (status != PGRES_TUPLES_OK) throw DbError(Chomp(pq.PQresultErrorMessage(r)));
    int n = pq.PQnfields(r), rows = pq.PQntuples(r);
    std::vector<std::string> names, cells;
    cells.reserve(static_cast<size_t>(n) * static_cast<size_t>(rows));
    for (int i = 0; i < n; ++i) names.emplace_back(pq.PQfname(r, i));
    for (int row = 0; row < rows; ++row)
      for (int i = 0; i < n; ++i)
        cells.push_back(pq.PQgetisnull(r, row, i)
                            ? std::string()
                            : ValueText(pq.PQftype(r, i), std::string_view(pq.PQgetvalue(r, row, i),
                                                                           static_cast<size_t>(pq.PQgetlength(r, row, i)))));
    return Recordset(std::move(names), std::move(cells));
  }

 private:
  PGconn* c_;
};

bool IsAdoOnlyKey(std::string_view k) {
  // Keys that only ADO understands are kept out of the libpq parameters.
  for (const char* name : {"Provider", "Persist Security Info", "Mode", "Extended Properties"})
    if (SameTextAscii(k, name)) return true;
  return false;
}

// The connect timeout is given to libpq as LoginTimeoutOf reads it.
bool IsTimeoutKey(std::string_view k) {
  return SameTextAscii(k, "Connect Timeout") || SameTextAscii(k, "Connection Timeout");
}

// libpq's keyword for a key of the connection text.
std::string Keyword(std::string_view k) {
  // Known ADO names map to libpq keywords. Any other key is lowercased ASCII and taken as libpq's
  // own, so SSLMode becomes sslmode.
  struct Alias {
    const char* ado;
    const char* pq;
  };
  static constexpr Alias kAliases[] = {
      {"Data Source", "host"}, {"Server", "host"},         {"Initial Catalog", "dbname"},
      {"Database", "dbname"},  {"User ID", "user"},        {"UID", "user"},
      {"Password", "password"}, {"PWD", "password"},
  };
  for (const Alias& a : kAliases)
    if (SameTextAscii(k, a.ado)) return a.pq;
  std::string lower(k);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower;
}

}  // namespace

std::unique_ptr<Connection> OpenPostgres(const Pairs& pairs) {
  const PqApi& pq = Api();
  std::vector<std::string> keys, values;
  // A keyword given twice keeps its last value, so when both Data Source and Server appear, the
  // later one sets host.
  auto add = [&](std::string key, std::string value) {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) {
        values[i] = std::move(value);
        return;
      }
    keys.push_back(std::move(key));
    values.push_back(std::move(value));
  };
  for (const auto& [k, v] : pairs) {
    if (IsAdoOnlyKey(k) || IsTimeoutKey(k)) continue;
    std::string key = Keyword(k), value = SjisToUtf8(v);
    // Data Source=db:5433 becomes host db and port 5433. A value with a '/' or with more than one
    // colon stays whole.
    size_t colon = value.rfind(':');
    if (key == "host" && colon != std::string::npos && value.find('/') == std::string::npos &&
        value.find(':') == colon) {  // "host:port"
      add("port", value.substr(colon + 1));
      value.resize(colon);
    }
    add(std::move(key), std::move(value));
  }
  // A connect_timeout written under libpq's own name wins. Otherwise the ADO timeout is used, or
  // its default of 15.
  if (std::find(keys.begin(), keys.end(), "connect_timeout") == keys.end())
    add("connect_timeout", std::to_string(LoginTimeoutOf(pairs)));
  // These are added last, so they override anything the text set: the session speaks SJIS and
  // dates come back year first.
  add("client_encoding", "SJIS");
  add("options", "-c DateStyle=ISO,YMD");
  std::vector<const char*> k, v;
  for (size_t i = 0; i < keys.size(); ++i) {
    k.push_back(keys[i].c_str());
    v.push_back(values[i].c_str());
  }
  // libpq reads both arrays up to a null entry.
  k.push_back(nullptr);
  v.push_back(nullptr);
  // With expand_dbname 0, a dbname value is never read as a connection string of its own.
  PGconn* c = pq.PQconnectdbParams(k.data(), v.data(), 0);
  if (!c) throw DbError(SJ("PostgreSQLに接続できません。"));
  if (pq.PQstatus(c) != CONNECTION_OK) {
    std::string why = Utf8ToSjis(Chomp(pq.PQerrorMessage(c)));
    // A connection that failed still has to be finished to free it.
    pq.PQfinish(c);
    throw DbError(SJ("PostgreSQLに接続できません。") + why);
  }
  return std::make_unique<PostgresConnection>(c);
}

}  // namespace miro::db
