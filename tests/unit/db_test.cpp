/*
 * Checks the database layer. Connection text is split into key/value pairs, then routed by
 * provider to SQLite, PostgreSQL or a rebuilt ODBC connection string. Results come back as a
 * Recordset whose cursor ends and CSV/tab text forms are tested. Driver values are turned into
 * display text by the db_values helpers. The last test opens a real SQLite connection and runs
 * queries on it.
 */
#include <gtest/gtest.h>

#include "automation/db.h"
#include "automation/db_values.h"

namespace miro::db {
namespace {

// Pairs split at semicolons outside quotes, and spaces around bare keys and values are trimmed.
// Inside double or single quotes a doubled quote is one quote, and inside braces "}}" is one "}".
// Empty segments are skipped, a bare word gets an empty value, and an unclosed quote runs to the
// end.
TEST(ConnectionText, PairsWithQuotesBracesAndBareWords) {
  struct Case {
    const char* text;
    Pairs pairs;
  } cases[] = {
      {"Provider=SQLite;Data Source=a.db;", {{"Provider", "SQLite"}, {"Data Source", "a.db"}}},
      {" Data Source = a b ; UID=x", {{"Data Source", "a b"}, {"UID", "x"}}},
      {"PWD=\"a;\"\"b\"\"\";X=1", {{"PWD", "a;\"b\""}, {"X", "1"}}},
      {"PWD='it''s';Y={p;}}q}", {{"PWD", "it's"}, {"Y", "p;}q"}}},
      {";;Bare;K=", {{"Bare", ""}, {"K", ""}}},
      {"K=\"unclosed", {{"K", "unclosed"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseConnectionText(c.text), c.pairs) << c.text;
  // Key lookup ignores case, and the first matching pair wins.
  EXPECT_EQ(PairValue(ParseConnectionText("data source=x;DATA SOURCE=y"), {"Data Source"}), "x");
}

// Any value quoted by QuoteConnectionValue must parse back unchanged and leave the following pair
// intact.
TEST(ConnectionText, QuotedValuesReadBackAsThemselves) {
  for (const char* v : {"plain", "a;b", "say \"hi\"", " padded ", "{brace}", "it's", ""}) {
    Pairs back = ParseConnectionText(std::string("K=") + QuoteConnectionValue(v) + ";L=1");
    ASSERT_EQ(back.size(), 2u) << v;
    EXPECT_EQ(back[0].second, v);
  }
  EXPECT_EQ(QuoteConnectionValue("a.db"), "a.db");
  // ODBC quoting wraps the value in braces and doubles each "}" only when the value needs it;
  // plain values pass unchanged.
  EXPECT_EQ(QuoteOdbcValue("a;b}"), "{a;b}}}");
  EXPECT_EQ(QuoteOdbcValue("x.db"), "x.db");
}

TEST(DbValues, NumbersDatesAndTimes) {
  // RealText drops trailing zeros, writes exponents with a capital E and passes NaN through.
  // DateText turns dashes into slashes, drops a midnight time, cuts fractions and zone suffixes,
  // fills in missing seconds, and returns unreadable text unchanged.
  EXPECT_EQ(RealText("12.50"), "12.5");
  EXPECT_EQ(RealText("-0.25"), "-0.25");
  EXPECT_EQ(RealText("1e20"), "1E20");
  EXPECT_EQ(RealText("NaN"), "NaN");
  EXPECT_EQ(BoolText(true), "True");
  EXPECT_EQ(DateText("2024-01-02"), "2024/01/02");
  EXPECT_EQ(DateText("2024-01-02 00:00:00"), "2024/01/02");
  EXPECT_EQ(DateText("2024-01-02 03:04:05.25+09"), "2024/01/02 03:04:05");
  EXPECT_EQ(DateText("2024-01-02T03:04"), "2024/01/02 03:04:00");
  EXPECT_EQ(DateText("yesterday"), "yesterday");
  EXPECT_EQ(TimeText("03:04:05.123"), "03:04:05");
  EXPECT_EQ(TimeText("3 o'clock"), "3 o'clock");
}

TEST(Recordset, CursorEndsAreExact) {
  // Values are given row by row, so two field names and four values make two records.
  Recordset rs({"a", "b"}, {"1", "x", "2", "y"});
  EXPECT_FALSE(rs.Bof());
  EXPECT_EQ(RecordLine(rs, true), "\"1\",\"x\"");
  rs.MovePrevious();
  EXPECT_TRUE(rs.Bof());
  EXPECT_FALSE(rs.Eof());
  // Off either end, Field returns nullptr, and moving further past Bof or Eof throws DbError.
  EXPECT_EQ(rs.Field(0), nullptr);
  EXPECT_THROW(rs.MovePrevious(), DbError);
  rs.MoveLast();
  EXPECT_EQ(*rs.Field(1), "y");
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());
  EXPECT_THROW(rs.MoveNext(), DbError);
  rs.MoveFirst();
  // AllRecords reads from the cursor to the end and leaves it at Eof, so a second call returns
  // empty text. Rows are joined by CRLF with no trailing one.
  EXPECT_EQ(AllRecords(rs, false), "1\tx\r\n2\ty");
  EXPECT_TRUE(rs.Eof());
  EXPECT_EQ(AllRecords(rs, false), "");

  Recordset empty;
  // An empty recordset is at both ends at once, and MoveFirst and MoveLast on it do not throw.
  EXPECT_TRUE(empty.Bof() && empty.Eof());
  empty.MoveFirst();
  empty.MoveLast();
  EXPECT_TRUE(empty.Bof() && empty.Eof());
  EXPECT_EQ(empty.FieldCount(), 0);
}

TEST(Recordset, CsvQuotesEveryValue) {
  Recordset rs({"a", "b", "c"}, {"a \"b\" c", "", "x,y"});
  // The CSV form quotes every value, even empty ones, and doubles embedded quotes; the tab form
  // writes values raw.
  EXPECT_EQ(RecordLine(rs, true), "\"a \"\"b\"\" c\",\"\",\"x,y\"");
  EXPECT_EQ(RecordLine(rs, false), "a \"b\" c\t\tx,y");
}

// Provider names match in any case, and a missing Provider means SQLite. ODBC routes rename keys
// (Data Source → DSN, User ID → UID, Password → PWD in braces), strip braces from Driver, map Jet
// to MDBTools with DBQ, and map the SQL Server providers to FreeTDS with TDS_Version 7.4 unless a
// TDS Version is given.
TEST(Providers, RoutesByProviderInAnyCase) {
  struct Case {
    const char* text;
    Route route;
    const char* odbc;
  } cases[] = {
      {"Data Source=a.db", Route::kSqlite, ""},
      {"provider=sqlite3;Data Source=a.db", Route::kSqlite, ""},
      {"Provider=POSTGRESQL;Data Source=h", Route::kPostgres, ""},
      {"Provider=ODBC;Data Source=dsn;User ID=u;Password=\"p;w\"", Route::kOdbc, "DSN=dsn;UID=u;PWD={p;w};"},
      {"Provider=MSDASQL.1;Driver={SQLite3};Database=x.db", Route::kOdbc, "Driver=SQLite3;Database=x.db;"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/a.mdb", Route::kOdbc, "Driver=MDBTools;DBQ=/d/a.mdb;"},
      {"Provider=SQLOLEDB;Data Source=srv;Initial Catalog=db;User ID=sa;Password=x}y", Route::kOdbc,
       "Driver=FreeTDS;ClientCharset=UTF-8;Server=srv;Database=db;UID=sa;PWD={x}}y};TDS_Version=7.4;"},
      {"Provider=SQLNCLI11;Server=srv,1433;TDS Version=7.1", Route::kOdbc,
       "Driver=FreeTDS;ClientCharset=UTF-8;Server=srv,1433;TDS_Version=7.1;"},
      {"Provider=MSDAORA;Data Source=x", Route::kUnknown, ""},
  };
  for (const Case& c : cases) {
    ProviderRoute r = RouteOf(ParseConnectionText(c.text));
    EXPECT_EQ(r.route, c.route) << c.text;
    EXPECT_EQ(r.odbc, c.odbc) << c.text;
  }
}

TEST(Providers, UnknownProviderAndMissingSqliteFolderFail) {
  // Unknown providers and a SQLite file in a missing folder fail at Open. A SQL NULL reads back as
  // an empty value, and bad SQL throws DbError.
  EXPECT_THROW(Open("Provider=MSDAORA;Data Source=x"), DbError);
  EXPECT_THROW(Open("Data Source=/nonexistent-folder/x/y.db"), DbError);
  auto c = Open("Provider=SQLite");
  Recordset rs = c->Execute("SELECT 1, 2.5, NULL, 'x'");
  EXPECT_EQ(RecordLine(rs, true), "\"1\",\"2.5\",\"\",\"x\"");
  EXPECT_THROW(c->Execute("SELEC"), DbError);
}

}  // namespace
}  // namespace miro::db
