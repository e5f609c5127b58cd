/*
 * Checks the CSV table TCsvDb and CsvQuoteCell: reading text into row slots, writing it back, cell
 * and row access, tab-separated text, version counting and index limits. Dump turns a table into a
 * Grid of optional cell lists, where nullopt stands for a slot with no row, so one EXPECT compares
 * a whole table. The last test builds every text of up to four pieces and checks that writing then
 * reading keeps every cell.
 */
#include "core/csv.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "core/sjis.h"

namespace miro {
namespace {

using namespace std::string_literals;

// A row slot as seen from outside: its cells, or nullopt for an empty slot.
using Slot = std::optional<std::vector<std::string>>;
using Grid = std::vector<Slot>;

// Lets case tables mix filled rows with kEmptySlot in one braced list.
Slot R(std::vector<std::string> cells) { return cells; }
const Slot kEmptySlot = std::nullopt;

Grid Dump(const TCsvDbBase& table) {
  Grid grid;
  for (const auto& row : table.rows) {
    // A row entry tests false for an empty slot.
    grid.push_back(row ? Slot(row->cells) : kEmptySlot);
  }
  return grid;
}

Grid ReadGrid(std::string_view text) {
  TCsvDb table;
  table.Read(text);
  return Dump(table);
}

struct ReadCase {
  std::string text;
  Grid expected;
};

// Unquoted cells lose spaces and tabs at their edges, and zero bytes there too ("\0c\0" gives
// "c"). A doubled quote reads as one, quoted or not. White space after a closing quote adds an
// empty cell. A trailing comma adds no cell, but ",," gives two. CR, LF and CRLF each end a row,
// and an empty line reads as a row holding one empty cell. An unclosed quote runs to the end, and
// empty text gives no rows.
TEST(CsvRead, RowsAndCells) {
  const ReadCase cases[] = {
      {"a, b ,\"c,d\"\r\n\"x\"\"y\"\r\n", {R({"a", "b", "c,d"}), R({"x\"y"})}},
      {"\"a\" ,b", {R({"a", "", "b"})}},
      {"a,b\r\n\r\nc", {R({"a", "b"}), R({""}), R({"c"})}},
      {"a,b,\r\nc,", {R({"a", "b"}), R({"c"})}},
      {"", {}},
      {"a\nb\rc", {R({"a"}), R({"b"}), R({"c"})}},
      {"\"line1\r\nline2\",x", {R({"line1\r\nline2", "x"})}},
      {"a\"\"b,c", {R({"a\"b", "c"})}},
      {"a\"b,\"x\"y\"", {R({"a\"b", "x\"y"})}},
      {"\"a\"  \r\nb", {R({"a", ""}), R({"b"})}},
      {"\"never closed,\r\nstill", {R({"never closed,\r\nstill"})}},
      {" \t a \t ,\" padded \"", {R({"a", "padded"})}},
      {",,", {R({"", ""})}},
      {"a\0b,\0c\0"s, {R({"a\0b"s, "c"})}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadGrid(c.text), c.expected) << c.text;
  }
}

TEST(CsvRead, TwoByteCharactersAreNeverSplit) {
  // These ASSERTs pin the encoding facts the cases rely on: the trail bytes of 表 and ポ are the
  // backslash and '|' bytes.
  ASSERT_EQ(SJ("表")[1], '\x5C');
  ASSERT_EQ(SJ("ポ")[1], '\x7C');
  const ReadCase cases[] = {
      {SJ("表,ソ,ポ\r\n\"ポ\",表"), {R({SJ("表"), SJ("ソ"), SJ("ポ")}), R({SJ("ポ"), SJ("表")})}},
      {SJ("\"表,\"\"ソ\"\"ポ\""), {R({SJ("表,\"ソ\"ポ")})}},
      // A lead byte takes whatever byte follows it, delimiter or not.
      {"\x81,b\r\nc", {R({"\x81,b"}), R({"c"})}},
      {"\"a\x81\",b", {R({"a\x81\",b"})}},
      {"a\x81\r\nb", {R({"a\x81\r"}), R({"b"})}},
      // A lead byte at the very end stands alone.
      {"a,\x81", {R({"a", "\x81"})}},
      {"\"\x81", {R({"\x81"})}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadGrid(c.text), c.expected) << c.text;
  }
}

// Write pads every row with empty cells to the table width and ends each with CRLF. The blank line
// therefore comes back as ",", and cells trimmed on reading stay trimmed.
TEST(CsvWrite, ReadAndWrittenBack) {
  const struct {
    std::string text, written;
  } cases[] = {
      {"a, b ,\"c,d\"\r\n\"x\"\"y\"\r\n", "a,b,\"c,d\"\r\n\"x\"\"y\",,\r\n"},
      {"a,b\r\n\r\nc", "a,b\r\n,\r\nc,\r\n"},
      {"", ""},
      {"\"x\r\ny\",ID7,Idea", "\"x\r\ny\",\"ID7\",Idea\r\n"},
      {SJ("表,ソ\r\nポ"), SJ("表,ソ\r\nポ,\r\n")},
  };
  for (const auto& c : cases) {
    TCsvDb table;
    table.Read(c.text);
    EXPECT_EQ(table.Write(), c.written) << c.text;
  }
}

// Quotes a cell that holds a quote, comma, CR, LF or the exact letters "ID" ("Idea" and "id" stay
// bare). Spaces and tabs never force quotes, although reading would trim them. Trail bytes of
// two-byte characters, such as the backslash in 表 and the '|' in ポ, do not count.
TEST(CsvQuoteCell, QuotesOnlyWhenNeeded) {
  const struct {
    std::string cell, written;
  } cases[] = {
      {"ID001", "\"ID001\""},
      {"xIDx", "\"xIDx\""},
      {"Idea", "Idea"},
      {"id", "id"},
      {"a\"b", "\"a\"\"b\""},
      {"\"", "\"\"\"\""},
      {"I\"D", "\"I\"\"D\""},
      {"a,b", "\"a,b\""},
      {"a\rb", "\"a\rb\""},
      {"a\nb", "\"a\nb\""},
      {"", ""},
      {" a\tb ", " a\tb "},
      // The trail byte of "オ" is "I": no "ID" there.
      {SJ("オD"), SJ("オD")},
      {SJ("表ポ"), SJ("表ポ")},
      {SJ("表,"), "\"" + SJ("表,") + "\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CsvQuoteCell(c.cell), c.written) << c.cell;
  }
}

TEST(CsvTable, SetCellPadsRowsAndCells) {
  TCsvDb table;
  table.SetCell(2, 1, "x");
  // Setting row 2, column 1 on an empty table adds empty slots for rows 0 and 1 and pads the row
  // with "" up to column 1.
  EXPECT_EQ(Dump(table), (Grid{kEmptySlot, kEmptySlot, R({"", "x"})}));
  EXPECT_EQ(table.Write(), "\r\n\r\n,x\r\n");

  table.SetCell(0, 3, "y,z");
  EXPECT_EQ(table.Width(), 4);
  // Empty slots write as a bare CRLF, while filled rows pad to Width, now 4 since column 3 is set.
  EXPECT_EQ(table.Write(), ",,,\"y,z\"\r\n\r\n,x,,\r\n");
  EXPECT_EQ(table.Cell(0, 3), "y,z");
  EXPECT_EQ(table.Cell(0, 2), "");
}

TEST(CsvTable, RowAndCellReads) {
  TCsvDb table;
  table.Read("a,\"b,c\"\r\nx\r\n\"q\"\"\",ID,,z\r\n");
  table.SetCell(4, 0, "w");  // row 3 stays an empty slot
  const struct {
    int i;
    std::string row;
  } rows[] = {
      {0, "a,\"b,c\""}, {1, "x"}, {2, "\"q\"\"\",\"ID\",,z"}, {3, ""},
      {4, "w"},         {5, ""},  {-1, ""},
  };
  // Row gives the row as written, without its line end, and "" for an empty slot, a row past the
  // end, or a negative index.
  for (const auto& r : rows) EXPECT_EQ(table.Row(r.i), r.row) << r.i;

  const struct {
    int i, j;
    std::string cell;
  } cells[] = {
      {0, 1, "b,c"}, {2, 0, "q\""}, {1, 1, ""},  {3, 0, ""},
      {9, 0, ""},    {0, -1, ""},   {-1, 0, ""}, {0, 2'000'000'000, ""},
  };
  // Any out-of-range index, negative or as large as 2'000'000'000, reads as "" with no exception.
  for (const auto& c : cells) {
    EXPECT_EQ(table.Cell(c.i, c.j), c.cell) << c.i << "," << c.j;
  }
}

// SetRow reads one CSV row, with trimming and quotes, and stops at the first line end, so "not
// this" is dropped. Past the end it adds empty slots first. SetRow(1, "") leaves a row holding one
// empty cell, which writes as ",", unlike an empty slot.
TEST(CsvTable, SetRowReadsOneCsvRow) {
  TCsvDb table;
  table.Read("1,2,3\r\n4\r\n");
  table.SetRow(0, " p , \"q,r\"");
  EXPECT_EQ(Dump(table), (Grid{R({"p", "q,r"}), R({"4"})}));
  table.SetRow(3, "s\r\nnot this");
  EXPECT_EQ(Dump(table), (Grid{R({"p", "q,r"}), R({"4"}), kEmptySlot, R({"s"})}));
  table.SetRow(1, "");
  EXPECT_EQ(table.Cell(1, 0), "");
  EXPECT_EQ(table.Write(), "p,\"q,r\"\r\n,\r\n\r\ns,\r\n");
}

TEST(CsvTable, NegativeIndexIgnoredHugeIndexRejected) {
  TCsvDb table;
  table.Read("a\r\n");
  const std::string before = table.Write();
  const uint64_t version = table.version;
  // Negative indexes change nothing, not even version.
  table.SetRow(-1, "x");
  table.SetCell(-1, 0, "x");
  table.SetCell(0, -1, "x");
  EXPECT_EQ(table.Write(), before);
  EXPECT_EQ(table.version, version);

  // Anything past kMaxTableIndex throws std::out_of_range with this message, whether it goes
  // through the table or through one row's Set, and the text stays as it was.
  const std::function<void()> huge[] = {
      [&] { table.SetRow(kMaxTableIndex + 1, "x"); },
      [&] { table.SetCell(kMaxTableIndex + 1, 0, "x"); },
      [&] { table.SetCell(0, kMaxTableIndex + 1, "x"); },
      [&] { table.rows[0]->Set(kMaxTableIndex + 1, "x"); },
  };
  for (const auto& write : huge) {
    try {
      write();
      ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(e.what(), SJ("表の添字が大きすぎます。"));
    }
  }
  EXPECT_EQ(table.Write(), before);
}

TEST(CsvTable, EveryChangeBumpsVersion) {
  TCsvDb table;
  const struct {
    const char* name;
    std::function<void()> change;
  } changes[] = {
      {"Read", [&] { table.Read("a,b"); }},
      {"Read same text", [&] { table.Read("a,b"); }},
      {"ReadTab", [&] { table.ReadTab("a\tb"); }},
      {"SetRow", [&] { table.SetRow(0, "c"); }},
      {"SetCell", [&] { table.SetCell(1, 1, "d"); }},
      {"SetCell same text", [&] { table.SetCell(1, 1, "d"); }},
      {"Clear", [&] { table.Clear(); }},
      {"Read empty", [&] { table.Read(""); }},
  };
  // Each call must raise version, even when the text is the same or the table is already empty.
  for (const auto& c : changes) {
    const uint64_t before = table.version;
    c.change();
    EXPECT_GT(table.version, before) << c.name;
  }
}

// Only CRLF ends a row: a lone CR or LF stays in the cell. Cells are neither trimmed nor unquoted.
// A trailing tab adds no cell, but "a\t\t" gives two. Unlike Read, an empty line here is an empty
// slot. In the last case 0x81 takes the tab and the CR that follow it, so the text is one cell.
TEST(TabText, ReadRows) {
  const ReadCase cases[] = {
      {"a\tb\r\nc", {R({"a", "b"}), R({"c"})}},
      {"a\tb\t\r\n", {R({"a", "b"})}},
      {"a\t\t", {R({"a", ""})}},
      {"\t", {R({""})}},
      {"a\r\n\r\nb\r\n", {R({"a"}), kEmptySlot, R({"b"})}},
      {"a\rb\nc\n\r", {R({"a\rb\nc\n\r"})}},
      {" a \t\"b,c\"", {R({" a ", "\"b,c\""})}},
      {"", {}},
      {SJ("表\tポ\r\nソ"), {R({SJ("表"), SJ("ポ")}), R({SJ("ソ")})}},
      {"\x81\tb\x81\r\nc\x81", {R({"\x81\tb\x81\r\nc\x81"})}},
  };
  for (const auto& c : cases) {
    TCsvDb table;
    table.ReadTab(c.text);
    EXPECT_EQ(Dump(table), c.expected) << c.text;
  }
}

TEST(TabText, WritePadsToWidthAndQuotesNothing) {
  TCsvDb table;
  EXPECT_EQ(table.WriteTab(), "");
  table.ReadTab("a\t\"b\"\tc,d\r\nx\r\n\r\n" + SJ("表"));
  // WriteTab pads every filled row with tabs to the width (3 here), leaves empty slots as a bare
  // CRLF, and quotes nothing.
  EXPECT_EQ(table.WriteTab(), "a\t\"b\"\tc,d\r\nx\t\t\r\n\r\n" + SJ("表") + "\t\t\r\n");
}

// Every text built from these pieces must read back, after being written,
// as the same cells (a missing cell reads as "").
TEST(CsvRoundTrip, WrittenTextReadsBackAsSameCells) {
  // The pieces cover each delimiter, the quote, the line ends, white space, a zero byte, "ID", and
  // two characters whose trail bytes are the backslash and '|'.
  const std::string pieces[] = {",", "\"", "\r", "\n", " ", "a", "\t", "\0"s, "ID", SJ("表"), SJ("ポ")};
  std::vector<std::string> texts{""};
  // Four rounds make 11, 121, 1331 and 14641 texts, each one piece longer than the last round's.
  for (int length = 0; length < 4; ++length) {
    std::vector<std::string> longer;
    for (const auto& t : texts) {
      for (const auto& p : pieces) longer.push_back(t + p);
    }
    for (const auto& text : longer) {
      TCsvDb first, second;
      first.Read(text);
      second.Read(first.Write());
      // Compares over the larger of the two sizes, so a cell missing on one side must read as ""
      // there.
      int rowCount = std::max(first.RowCount(), second.RowCount());
      int width = std::max(first.Width(), second.Width());
      for (int i = 0; i < rowCount; ++i) {
        for (int j = 0; j < width; ++j) {
          ASSERT_EQ(first.Cell(i, j), second.Cell(i, j))
              << "text '" << text << "' cell " << i << "," << j;
        }
      }
    }
    texts = std::move(longer);
  }
}

}  // namespace
}  // namespace miro
