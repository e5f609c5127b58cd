/*
 * Tests the office file readers and writers used by automation. xlsx workbooks are built in memory
 * as uncompressed zips and read back, both intact and after seeded random damage. Other checks
 * cover cell names, CSV and the printed text of sheets, and the refusal of anything other than a
 * regular file when the Excel object opens a workbook. The document model's editing and bookmarks
 * are checked, along with its RTF, plain text and DOCX round trips.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "archive/archive_api.h"
#include "automation/document.h"
#include "automation/object.h"
#include "automation/servers.h"
#include "automation/workbook.h"
#include "core/sjis.h"

namespace miro::office {
namespace {

// A zip of the members, stored without compression (so damage to a
// member's bytes reaches the XML reader when the checksum is right).
std::string StoredZip(const std::map<std::string, std::string>& members) {
  // The zip is written through the archive function table into an anonymous temporary file, which
  // is then read back whole into a string.
  const arc::ArchiveApi* a = arc::Api();
  EXPECT_NE(a, nullptr);
  std::FILE* f = std::tmpfile();
  struct archive* ar = a->archive_write_new();
  a->archive_write_set_format_zip(ar);
  a->archive_write_set_options(ar, "zip:compression=store");
  a->archive_write_open_fd(ar, fileno(f));
  for (const auto& [name, data] : members) {
    struct archive_entry* e = a->archive_entry_new();
    a->archive_entry_set_pathname_utf8(e, name.c_str());
    a->archive_entry_set_filetype(e, AE_IFREG);
    a->archive_entry_set_perm(e, 0644);
    // The entry's size is set before its header is written, and exactly that many bytes follow it.
    a->archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    a->archive_write_header(ar, e);
    a->archive_write_data(ar, data.data(), data.size());
    a->archive_entry_free(e);
  }
  a->archive_write_close(ar);
  a->archive_write_free(ar);
  std::string bytes;
  // The write position is at the end after closing the archive, so the file is rewound before
  // reading.
  std::rewind(f);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// A minimal workbook with one sheet that has a Japanese name. The first shared string carries a
// phonetic run, and the second is split over two rich runs. Cells without an "r" attribute take
// the next position in their row, and the second row has no row number. C2 holds a float written
// with seventeen digits.
std::map<std::string, std::string> WorkbookParts() {
  return {
      {"xl/workbook.xml",
       R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
       R"(<bookViews><workbookView activeTab="0"/></bookViews>)"
       R"(<sheets><sheet name="売上" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
       R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
      {"xl/sharedStrings.xml",
       R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
       R"(<si><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh></si>)"
       R"(<si><r><t>a &amp; </t></r><r><t>b</t></r></si></sst>)"},
      {"xl/worksheets/sheet1.xml",
       R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
       R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="b"><v>1</v></c></row>)"
       R"(<row><c r="B2" t="inlineStr"><is><t>内</t></is></c><c r="C2"><v>0.10000000000000001</v></c></row>)"
       R"(</sheetData></worksheet>)"},
  };
}

TEST(XlsxReader, SharedAndInlineStringsPhoneticsAndPositions) {
  Book book = ReadXlsx(StoredZip(WorkbookParts()));
  ASSERT_EQ(book.sheets.size(), 1u);
  const Sheet& s = book.sheets[0];
  EXPECT_EQ(s.name, Utf8ToSjis("売上"));
  // Get takes the row and then the column. Only the base text is read here, without the phonetic
  // reading. The two rich runs join as "a & b", and the boolean 1 reads as "True".
  EXPECT_EQ(s.Get(1, 1), Utf8ToSjis("東京"));
  EXPECT_EQ(s.Get(1, 2), "a & b");
  EXPECT_EQ(s.Get(1, 3), "True");
  EXPECT_EQ(s.Get(2, 2), Utf8ToSjis("内"));
  // 0.10000000000000001 goes through number formatting and comes out as "0.1".
  EXPECT_EQ(s.Get(2, 3), "0.1");
}

// Seeded damage, to the zip and to the XML inside it: every damaged
// workbook is refused with the reader's error or read within bounds.
TEST(XlsxReader, DamagedWorkbooksAreRefusedOrReadWithinBounds) {
  // A fixed seed makes every run apply the same damage.
  std::mt19937 random(20);
  const std::string whole = StoredZip(WorkbookParts());
  // Between one and eight random bytes are overwritten. In one round out of four the text is also
  // cut to a random length from 0 up to its full size.
  auto damage = [&](std::string s) {
    int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips && !s.empty(); ++i) s[random() % s.size()] = static_cast<char>(random());
    if (random() % 4 == 0) s.resize(random() % (s.size() + 1));
    return s;
  };
  int read = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string bytes;
    // Odd rounds damage the finished zip bytes. Even rounds damage one XML member and zip it
    // again, so its checksum is right and the damage reaches the XML reader.
    if (round % 2) {
      bytes = damage(whole);
    } else {
      auto parts = WorkbookParts();
      auto it = std::next(parts.begin(), static_cast<long>(random() % parts.size()));
      it->second = damage(it->second);
      bytes = StoredZip(parts);
    }
    // Any exception other than AutomationError escapes the loop and fails the test.
    try {
      Book b = ReadXlsx(bytes);
      for (const Sheet& s : b.sheets)
        for (const auto& [key, value] : s.cells) {
          EXPECT_GE(RowOf(key), 1);
          EXPECT_LE(RowOf(key), kMaxRows);
          EXPECT_GE(ColumnOf(key), 1);
          EXPECT_LE(ColumnOf(key), kMaxColumns);
        }
      ++read;
    } catch (const ole::AutomationError&) {
    }
  }
  // At least one damaged workbook must still be read, so that the bounds checks above actually
  // ran.
  EXPECT_GT(read, 0);
}

// CellName takes the row and then the column, and 28 = 1 × 26 + 2 gives "AB". ParseCellName
// ignores case and returns (row, column). It gives (0, 0) for an empty or incomplete name, row 0,
// anything past XFD or row 1048576, trailing text, or "$" references.
TEST(Workbook, CellNamesAndCsv) {
  EXPECT_EQ(CellName(1, 1), "A1");
  EXPECT_EQ(CellName(10, 28), "AB10");
  EXPECT_EQ(CellName(1, 16384), "XFD1");
  EXPECT_EQ(ParseCellName("xfd1048576"), std::make_pair(1048576, 16384));
  for (const char* bad : {"", "A", "1", "A0", "XFE1", "A1048577", "A1B", "$A$1"})
    EXPECT_EQ(ParseCellName(bad), std::make_pair(0, 0)) << bad;
  Sheet s{"S", {}};
  s.Set(1, 2, "x,y");
  s.Set(3, 1, "q\"");
  // Fields that contain a comma or a quote are quoted, with the quote doubled. Every row is as
  // wide as the used range and ends with CRLF, so the empty row 2 is written as ",". Reading this
  // back gives the same cell map.
  EXPECT_EQ(WriteCsv(s), ",\"x,y\"\r\n,\r\n\"q\"\"\",\r\n");
  Sheet back = ReadCsv(WriteCsv(s), "T");
  EXPECT_EQ(back.cells, s.cells);
}

TEST(Workbook, PrintedTextIsTheUsedRangeWithTabs) {
  Sheet s{"S", {}};
  EXPECT_EQ(PrintedText(s), "");
  s.Set(2, 3, "a");
  s.Set(2, 5, "b\r\nc\nd");
  s.Set(3, 2, "d");
  s.Set(5, 4, "e");
  // The used range starts at the first used row and column (row 2, column 2). Trailing empty cells
  // in a row add no tabs, line breaks inside a cell become spaces, and rows are joined by CRLF
  // with none after the last.
  EXPECT_EQ(PrintedText(s), "\ta\t\tb c d\r\nd\r\n\r\n\t\te");
}

// A FIFO or a folder under a workbook's name is refused at once, before
// any reader opens it (a FIFO would keep the reader waiting for a writer).
TEST(Workbook, OpeningRefusesWhatIsNoRegularFile) {
  // mkdtemp fills in the X characters of the array in place.
  char dir[] = "/tmp/miro_office_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string fifo = std::string(dir) + "/pipe.xls", folder = std::string(dir) + "/folder.xls";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // All three paths must throw: the FIFO, the folder, and a file that does not exist.
  ole::Variant books = StartExcel().Get("Workbooks");
  for (const std::string& path : {fifo, folder, std::string(dir) + "/none.xls"})
    EXPECT_THROW(books.Call("Open", {path}), ole::AutomationError) << path;
  // Cleanup still runs when an EXPECT_THROW fails, since EXPECT does not leave the test.
  unlink(fifo.c_str());
  rmdir(folder.c_str());
  rmdir(dir);
}

TEST(Document, PrintedTextHasTheParagraphsAsLines) {
  Document d;
  EXPECT_EQ(PrintedText(d), "");
  d.Append("one\vtwo\r\rthree");
  // In the printed text the vertical tab becomes a "\r" line break, and no line end follows the
  // last paragraph.
  EXPECT_EQ(PrintedText(d), "one\rtwo\r\rthree");
}

TEST(Document, EditsMoveAndStretchBookmarks) {
  Document d;
  d.Append("ab\r\ncd");
  // Append turns "\r\n" and "\n" into a single "\r" and ends the text with a paragraph mark.
  EXPECT_EQ(d.text, "ab\rcd\r");
  d.bookmarks["x"] = {3, 5};  // "cd"
  d.bookmarks["before"] = {0, 1};
  // Bookmarks are [start, end) offsets. Inserting "++" at 0 shifts x from (3, 5) to (5, 7). A
  // bookmark that starts at the insertion point keeps its start and stretches its end from 1 to 3.
  d.Replace(0, 0, "++");
  EXPECT_EQ(d.bookmarks["x"].start, 5u);
  EXPECT_EQ(d.bookmarks["before"].start, 0u);
  EXPECT_EQ(d.bookmarks["before"].end, 3u);
  // This replaces exactly the span of x, so x stretches over the nine new characters, whose "\n"
  // has become "\r".
  d.Replace(5, 7, "long\ntext");
  EXPECT_EQ(d.text, "++ab\rlong\rtext\r");
  EXPECT_EQ(d.text.substr(d.bookmarks["x"].start, d.bookmarks["x"].end - d.bookmarks["x"].start), "long\rtext");
  // The end offset 100 lies past the text, which is 15 characters long here.
  d.Replace(0, 100, "");  // the final paragraph mark stays
  EXPECT_EQ(d.text, "\r");
}

TEST(Document, RichTextAndPlainTextRoundTrips) {
  Document d;
  // Braces, a backslash, a tab and blank paragraphs must survive RTF escaping, as must a bookmark
  // whose name is Japanese.
  d.Append(Utf8ToSjis("表示{ソ}\\\t終わり\n\n次"));
  d.bookmarks[Utf8ToSjis("名前")] = {2, 4};
  Document back = ReadRtf(WriteRtf(d));
  EXPECT_EQ(back.text, d.text);
  EXPECT_EQ(back.bookmarks.size(), 1u);
  EXPECT_EQ(back.bookmarks[Utf8ToSjis("名前")].start, 2u);
  EXPECT_EQ(back.bookmarks[Utf8ToSjis("名前")].end, 4u);
  EXPECT_EQ(ReadText(WriteText(d)).text, d.text);
  // Unicode escapes with their fallback characters, skipped destinations.
  Document u = ReadRtf("{\\rtf1{\\fonttbl{\\f0 X;}}{\\*\\generator y}\\uc1\\u26085?\\u-30616?\\par}");
  EXPECT_EQ(u.text, Utf8ToSjis("日") + Utf8ToSjis("表") + "\r");
  EXPECT_THROW(ReadRtf("plain"), ole::AutomationError);
  // 5000 nested open groups are refused with the reader's error.
  EXPECT_THROW(ReadRtf(std::string("{\\rtf1") + std::string(5000, '{')), ole::AutomationError);
}

TEST(Document, DocxRoundTripKeepsParagraphsTabsAndBookmarks) {
  Document d;
  // The ampersand and angle brackets must be escaped in the document XML and read back unchanged.
  d.Append(Utf8ToSjis("一\t二 & <三>\nb"));
  d.bookmarks["m"] = {0, 2};
  Document back = ReadDocx(WriteDocx(d));
  EXPECT_EQ(back.text, d.text);
  EXPECT_EQ(back.bookmarks["m"].end, 2u);
  // A zip signature followed by bytes that are no archive is refused.
  EXPECT_THROW(ReadDocx("PK\x03\x04 nothing"), ole::AutomationError);
}

}  // namespace
}  // namespace miro::office
