/*
 * Turns a provider-style connection text into an open Connection, and holds the cursor logic of
 * Recordset. ParseConnectionText splits the text into ordered key/value pairs. RouteOf reads the
 * Provider pair to choose SQLite, PostgreSQL or ODBC, and for the ODBC kinds it builds the
 * driver's connection string from those same pairs. Open checks a desktop database file first,
 * then hands over to OpenSqlite, OpenPostgres or OpenOdbc. Key lookups ignore ASCII case and take
 * the earliest matching pair. QuoteConnectionValue writes values that ParseConnectionText reads
 * back unchanged.
 */
#include "automation/db.h"

#include <algorithm>
#include <cstdlib>

#include <sys/stat.h>

#include "core/paths.h"
#include "core/sjis.h"

namespace miro::db {

// ---- record sets ----

Recordset::Recordset(std::vector<std::string> fieldNames, std::vector<std::string> cells)
    : names_(std::move(fieldNames)), cells_(std::move(cells)) {
  // Cells are stored row after row, so the record count is cells divided by fields: 2 names and 6
  // cells give 3 records. With no field names the set has no records whatever the cells hold, and
  // the division by zero is never reached.
  records_ = names_.empty() ? 0 : static_cast<int>(cells_.size() / names_.size());
}

// On an empty set, position 0 still counts as both BOF and EOF, because Bof and Eof test records_
// == 0 first.
void Recordset::MoveFirst() { pos_ = 0; }

// With 3 records the cursor lands on 2. An empty set stays at 0, which still reads as BOF and EOF
// through records_ == 0.
void Recordset::MoveLast() { pos_ = records_ ? records_ - 1 : 0; }

void Recordset::MoveNext() {
  // Stepping from the last record is allowed and lands on EOF, pos_ == records_. Only a cursor
  // already at EOF, or any cursor in an empty set, throws.
  if (Eof()) throw DbError(SJ("レコードの終わりより先へは移動できません。"));
  ++pos_;
}

void Recordset::MovePrevious() {
  // Stepping back from record 0 is allowed and lands on -1, the BOF position. Only a cursor
  // already at BOF throws.
  if (Bof()) throw DbError(SJ("レコードの先頭より前へは移動できません。"));
  --pos_;
}

const std::string* Recordset::Field(int i) const {
  // Returns null rather than throwing, both when the cursor stands on BOF or EOF and when i is out
  // of range, so callers test the pointer.
  if (Bof() || Eof() || i < 0 || i >= FieldCount()) return nullptr;
  // Record pos_ starts at pos_ * FieldCount(). With 3 fields, record 2 field 1 is cell 7.
  return &cells_[static_cast<size_t>(pos_) * names_.size() + static_cast<size_t>(i)];
}

// ---- connection texts ----

namespace {

// Strips only spaces and tabs. The result views the same memory as s.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads a value enclosed by open/close at s[i] (close doubled inside);
// i ends behind the closing character.
std::string Enclosed(std::string_view s, size_t& i, char close) {
  std::string v;
  // Begins one past the opening character, which is why the caller leaves i on the opener.
  for (++i; i < s.size(); ++i) {
    if (s[i] == close) {
      // A doubled closer stands for one literal closer, so {a}}b} reads as a}b.
      if (i + 1 < s.size() && s[i + 1] == close) {
        v += close;
        ++i;
        continue;
      }
      ++i;
      break;
    }
    v += s[i];
  }
  // Without a closing character the value runs to the end of s, and i ends at s.size().
  return v;
}

bool SameKey(std::string_view a, std::string_view b) { return SameTextAscii(a, b); }

}  // namespace

Pairs ParseConnectionText(std::string_view text) {
  Pairs pairs;
  size_t i = 0;
  while (i < text.size()) {
    // The nearer of '=' and ';' decides the shape: a ';' first, or neither one, means a word
    // without a value.
    size_t eq = text.find_first_of("=;", i);
    if (eq == std::string_view::npos || text[eq] == ';') {  // a bare word
      if (eq == std::string_view::npos) eq = text.size();
      // A bare word becomes a pair with an empty value. Empty segments such as ";;" add nothing.
      if (!Trim(text.substr(i, eq - i)).empty()) pairs.emplace_back(std::string(Trim(text.substr(i, eq - i))), "");
      i = eq + 1;
      continue;
    }
    // Keys are trimmed but keep their case; lookups compare them with SameKey.
    std::string key(Trim(text.substr(i, eq - i)));
    i = eq + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string value;
    // Quoted and braced values are taken verbatim, outer spaces included. Anything between the
    // closer and the next ';' is skipped.
    if (i < text.size() && (text[i] == '"' || text[i] == '\'' || text[i] == '{')) {
      value = Enclosed(text, i, text[i] == '{' ? '}' : text[i]);
      size_t semi = text.find(';', i);
      i = semi == std::string_view::npos ? text.size() : semi + 1;
    } else {
      size_t semi = text.find(';', i);
      if (semi == std::string_view::npos) semi = text.size();
      // An unquoted value ends at the next ';' and is trimmed, so " a b ;" gives "a b".
      value = std::string(Trim(text.substr(i, semi - i)));
      i = semi + 1;
    }
    // A pair with an empty key, as in "=x;", is dropped.
    if (!key.empty()) pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

std::string PairValue(const Pairs& pairs, std::initializer_list<std::string_view> keys) {
  // The outer loop runs over pairs, so the earliest pair in the text wins even when a later alias
  // is listed first. With keys {Server, Data Source}, the text "Data Source=a;Server=b" gives a.
  for (const auto& [k, v] : pairs)
    for (std::string_view key : keys)
      if (SameKey(k, key)) return v;
  return {};
}

std::string QuoteConnectionValue(std::string_view value) {
  // A value is plain when it has no outer spaces or tabs and none of the characters the parser
  // treats specially; '=' needs no quoting, because a value runs on to ';'.
  bool plain = value == Trim(value) && value.find_first_of(";\"'{") == std::string_view::npos;
  if (plain) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    // Only double quotes are doubled, because the wrapper is always a double quote: a"b becomes
    // "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string QuoteOdbcValue(std::string_view value) {
  bool plain = value == Trim(value) && value.find_first_of(";{}") == std::string_view::npos;
  if (plain) return std::string(value);
  std::string out = "{";
  for (char c : value) {
    // Only the closing brace is doubled, so a;b} becomes {a;b}}}.
    if (c == '}') out += '}';
    out += c;
  }
  return out + "}";
}

// ---- providers ----

namespace {

bool StartsWithKey(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameKey(s.substr(0, prefix.size()), prefix);
}

// The ODBC connection string for the pairs of an ODBC provider: ADO's own
// names become ODBC's, the provider is dropped, every value is quoted.
std::string OdbcString(const Pairs& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    // Provider means nothing to an ODBC driver, so it is left out.
    if (SameKey(k, "Provider")) continue;
    if (SameKey(k, "Extended Properties")) {  // an ODBC string of its own
      out += v + ";";
      continue;
    }
    // Keys other than these three pass through as written.
    std::string key = SameKey(k, "Data Source") ? "DSN"
                      : SameKey(k, "User ID")   ? "UID"
                      : SameKey(k, "Password")  ? "PWD"
                                                : k;
    // Password=a;b, for example, becomes PWD={a;b};.
    out += key + "=" + QuoteOdbcValue(v) + ";";
  }
  return out;
}

std::string DesktopDatabaseString(const Pairs& pairs) {
  // The path goes to CP932 because OpenOdbc converts the whole connection string from CP932 to
  // UTF-8.
  return "Driver=MDBTools;DBQ=" + QuoteOdbcValue(Utf8ToSjis(OsPath(PairValue(pairs, {"Data Source"})))) + ";";
}

std::string SqlServerString(const Pairs& pairs) {
  std::string out = "Driver=FreeTDS;ClientCharset=UTF-8;";
  // Takes the value of the earliest pair under any of the names. An empty or missing value leaves
  // the keyword out altogether.
  auto add = [&](const char* key, std::initializer_list<std::string_view> names) {
    std::string v = PairValue(pairs, names);
    if (!v.empty()) out += std::string(key) + "=" + QuoteOdbcValue(v) + ";";
  };
  add("Server", {"Data Source", "Server", "Address"});
  add("Port", {"Port"});
  add("Database", {"Initial Catalog", "Database"});
  add("UID", {"User ID", "UID"});
  add("PWD", {"Password", "PWD"});
  // A fixed protocol version: when FreeTDS guesses it, a server that takes
  // the connection and never answers has it retry without end, past any
  // login timeout. SQL Server answers 7.4 with its own version.
  std::string version = PairValue(pairs, {"TDS_Version", "TDS Version"});
  out += "TDS_Version=" + QuoteOdbcValue(version.empty() ? "7.4" : version) + ";";
  return out;
}

bool IsDesktopDatabase(const Pairs& pairs) {
  std::string provider(Trim(PairValue(pairs, {"Provider"})));
  return StartsWithKey(provider, "Microsoft.Jet.OLEDB") || StartsWithKey(provider, "Microsoft.ACE.OLEDB");
}

// The desktop database's driver is given only a regular file that exists:
// it reports no reason for a missing one, and would wait on a FIFO.
void CheckDatabaseFile(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file passes. Directories, FIFOs and
  // missing paths throw.
  struct stat st {};
  if (path.empty() || ::stat(OsPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw DbError(SJ("データベースのファイル\"") + path + SJ("\"が開けません。"));
}

}  // namespace

ProviderRoute RouteOf(const Pairs& pairs) {
  std::string provider(Trim(PairValue(pairs, {"Provider"})));
  // The checks run in order. A missing or blank Provider means SQLite.
  if (provider.empty() || SameKey(provider, "SQLite") || SameKey(provider, "SQLite3")) return {Route::kSqlite, {}};
  if (SameKey(provider, "PostgreSQL") || SameKey(provider, "Postgres")) return {Route::kPostgres, {}};
  // MSDASQL is matched as a prefix, so versioned names such as MSDASQL.1 qualify too.
  if (SameKey(provider, "ODBC") || StartsWithKey(provider, "MSDASQL")) return {Route::kOdbc, OdbcString(pairs)};
  if (IsDesktopDatabase(pairs)) return {Route::kOdbc, DesktopDatabaseString(pairs)};
  if (StartsWithKey(provider, "SQLOLEDB") || StartsWithKey(provider, "SQLNCLI") ||
      StartsWithKey(provider, "MSOLEDBSQL"))
    return {Route::kOdbc, SqlServerString(pairs)};
  return {Route::kUnknown, {}};
}

int LoginTimeoutOf(const Pairs& pairs) {
  std::string text = PairValue(pairs, {"Connect Timeout", "Connection Timeout"});
  if (text.empty()) return 15;
  char* end = nullptr;
  // strtol reads the leading digits, so "30s" gives 30. Text with no digits, or a negative number,
  // falls back to 15.
  long seconds = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || seconds < 0) return 15;
  // Capped at one day, which also keeps the long within int.
  return static_cast<int>(std::min(seconds, 86400L));
}

std::unique_ptr<Connection> Open(std::string_view connectionText) {
  Pairs pairs = ParseConnectionText(connectionText);
  ProviderRoute r = RouteOf(pairs);
  // This check comes before the switch, so a missing file fails with its own message instead of a
  // silent driver failure.
  if (IsDesktopDatabase(pairs)) CheckDatabaseFile(PairValue(pairs, {"Data Source"}));
  switch (r.route) {
    case Route::kSqlite: return OpenSqlite(pairs);
    case Route::kPostgres: return OpenPostgres(pairs);
    case Route::kOdbc: return OpenOdbc(r.odbc, LoginTimeoutOf(pairs));
    default: break;
  }
  throw DbError(SJ("プロバイダ\"") + std::string(Trim(PairValue(pairs, {"Provider"}))) +
                SJ("\"は使えません。使えるのは、SQLite、PostgreSQL、ODBCと、ODBCドライバのある"
                   "Microsoft.Jet.OLEDB、SQLOLEDBです。"));
}

}  // namespace miro::db
