// Database connections and their record sets, behind the database
// commands. A connection is opened from a provider-style connection text
// ("Provider=...;Data Source=...;") and executes SQL text; what a query
// returns is read whole into a Recordset, so its cursor moves both ways and
// its BOF and EOF are exact. Every text here is CP932: SQL goes out and
// values come back converted at the driver's edge. Failures throw DbError
// with a CP932 message.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace miro::db {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The result of one query, every value already text (db_values.h says
// how each kind of value is written). A statement that returns no rows
// gives an empty set without fields.
class Recordset {
 public:
  Recordset() = default;
  Recordset(std::vector<std::string> fieldNames, std::vector<std::string> cells);

  int FieldCount() const { return static_cast<int>(names_.size()); }
  int RecordCount() const { return records_; }
  const std::string& FieldName(int i) const { return names_[static_cast<size_t>(i)]; }

  // The cursor: -1 is before the first record (BOF), RecordCount() after
  // the last (EOF). A new set stands on its first record.
  bool Bof() const { return records_ == 0 || pos_ < 0; }
  bool Eof() const { return records_ == 0 || pos_ >= records_; }
  void MoveFirst();  // both stay quiet on an empty set
  void MoveLast();
  void MoveNext();      // throws when already at EOF
  void MovePrevious();  // throws when already at BOF
  // Field i of the current record; nothing outside the record or the fields.
  const std::string* Field(int i) const;

 private:
  std::vector<std::string> names_;
  std::vector<std::string> cells_;  // row after row, FieldCount() per row
  int records_ = 0;
  int pos_ = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Recordset Execute(std::string_view sql) = 0;
};

// key=value pairs of a connection text in their order; keys as written.
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits "Key=Value;Key2=\"a;b\";Key3={x;y}" at top-level ";": values may
// be enclosed in double or single quotes (the quote doubled inside) or in
// braces ("}" doubled inside); keys and unquoted values are trimmed.
Pairs ParseConnectionText(std::string_view text);
// The value of the first pair whose key equals one of the keys (ASCII case
// ignored); "" when none.
std::string PairValue(const Pairs& pairs, std::initializer_list<std::string_view> keys);
// A value as it may stand in a connection text: unchanged when it reads
// back as itself, else in double quotes with inner ones doubled.
std::string QuoteConnectionValue(std::string_view value);
// A value for an ODBC connection string: unchanged, or in braces with "}"
// doubled when it holds ";", braces or outer spaces.
std::string QuoteOdbcValue(std::string_view value);

// Opens the connection the text names by its Provider (ASCII case
// ignored): none or "SQLite" a SQLite file (Data Source; created when
// missing); "PostgreSQL" a server through libpq; "ODBC" or "MSDASQL" any
// unixODBC data source or driver; the Jet/ACE providers a desktop database
// file through the MDB Tools ODBC driver (read only); SQLOLEDB and the SQL
// Server clients a server through the FreeTDS ODBC driver. Anything else
// throws.
std::unique_ptr<Connection> Open(std::string_view connectionText);

// Where a connection text leads: the provider kind and, for the ODBC kinds,
// the ODBC connection string (CP932) handed to the driver manager.
enum class Route { kSqlite, kPostgres, kOdbc, kUnknown };
struct ProviderRoute {
  Route route;
  std::string odbc;
};
ProviderRoute RouteOf(const Pairs& pairs);

// The providers, each in its own file.
std::unique_ptr<Connection> OpenSqlite(const Pairs& pairs);
std::unique_ptr<Connection> OpenPostgres(const Pairs& pairs);
// The driver gives up logging in after loginTimeout seconds (0: never), so
// a server that takes the connection but never answers cannot hold the
// program for ever.
std::unique_ptr<Connection> OpenOdbc(const std::string& connectionString, int loginTimeout);

// Seconds to wait for a server when connecting (ODBC and PostgreSQL): the
// text's "Connect Timeout" (or "Connection Timeout"), else 15 as ADO waits.
int LoginTimeoutOf(const Pairs& pairs);

}  // namespace miro::db
