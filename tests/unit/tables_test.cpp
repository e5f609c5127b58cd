#include <gtest/gtest.h>

#include <stdexcept>

#include "core/sjis.h"
#include "text/tablefind.h"
#include "text/tablelib.h"
#include "text/tablesort.h"

namespace miro::tables {
namespace {

std::string S(const char* utf8) { return Utf8ToSjis(utf8); }

// A table read from CSV, worked on, and written back.
template <class F>
std::string Through(std::string_view csv, F f) {
  TCsvDb t;
  t.Read(csv);
  f(t);
  return t.Write();
}

// ---- the sorting algorithms ----

struct Item {
  int key;
  char label;
};
bool KeyBefore(const Item& a, const Item& b) { return a.key < b.key; }

std::string Labels(const std::vector<Item>& v) {
  std::string s;
  for (const Item& i : v) s += i.label;
  return s;
}

TEST(TableSort, SelectionStepTieRules) {
  // Three equal keys: the plain order keeps the first minimum and changes
  // nothing; the dictionary order moves on to the last of equal minimums.
  std::vector<Item> plain = {{1, 'a'}, {1, 'b'}, {1, 'c'}};
  tablesort::SortRange(plain, 0, 2, KeyBefore, tablesort::Ties::kRightFirst);
  EXPECT_EQ(Labels(plain), "abc");
  std::vector<Item> dict = plain;
  tablesort::SortRange(dict, 0, 2, KeyBefore, tablesort::Ties::kLeftStrict);
  EXPECT_EQ(Labels(dict), "cab");
  // Exchanges do not keep the order of equal keys: 2a 2b 1c -> 1c 2b 2a.
  std::vector<Item> moved = {{2, 'a'}, {2, 'b'}, {1, 'c'}};
  tablesort::SortRange(moved, 0, 2, KeyBefore, tablesort::Ties::kRightFirst);
  EXPECT_EQ(Labels(moved), "cba");
}

TEST(TableSort, MergeTieRules) {
  // 21 items split at 0/2 + 20/2 = 10: the left run holds keys 0..10 (L),
  // the right run keys 0..9 (R), each already in order.
  std::vector<Item> v;
  for (int k = 0; k <= 10; ++k) v.push_back({k, 'L'});
  for (int k = 0; k <= 9; ++k) v.push_back({k, 'R'});
  std::vector<Item> plain = v, dict = v;
  tablesort::SortRange(plain, 0, 20, KeyBefore, tablesort::Ties::kRightFirst);
  tablesort::SortRange(dict, 0, 20, KeyBefore, tablesort::Ties::kLeftStrict);
  EXPECT_EQ(Labels(plain), "LRLRLRLRLRLRLRLRLRLRL");
  EXPECT_EQ(Labels(dict), "RLRLRLRLRLRLRLRLRLRLL");
  for (int k = 0; k < 21; ++k) EXPECT_EQ(plain[k].key, k / 2);
}

TEST(TableSort, QuickSortOrdersAndExchangesEqualItems) {
  std::vector<int> v = {5, 3, 9, 1, 5, 7, 2, 8, 0, 6, 4};
  tablesort::QuickSort(v, [](int a, int b) { return a - b; });
  EXPECT_EQ(v, (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9}));
  // Two equal items are exchanged by the first partition step.
  std::vector<Item> pair = {{1, 'a'}, {1, 'b'}};
  tablesort::QuickSort(pair, [](const Item& a, const Item& b) { return a.key - b.key; });
  EXPECT_EQ(Labels(pair), "ba");
  // A long run of equal items and a sorted run do not recurse deeply.
  std::vector<int> big(200000, 7);
  for (int i = 0; i < 100000; ++i) big[i] = i;
  tablesort::QuickSort(big, [](int a, int b) { return (a > b) - (a < b); });
  EXPECT_TRUE(std::is_sorted(big.begin(), big.end()));
}

TEST(TableSort, RowsByOrder) {
  const char* rows = "b\r\na\r\nB\r\n";
  EXPECT_EQ(Through(rows, [](TCsvDb& t) { SortRows(t, 0, SortOrder::kBytes, 0); }), "B\r\na\r\nb\r\n");
  EXPECT_EQ(Through(rows, [](TCsvDb& t) { SortRows(t, 0, SortOrder::kDictionary, 0); }),
            "a\r\nB\r\nb\r\n");
  EXPECT_EQ(Through("n\r\n10\r\n9\r\n-1.5\r\n", [](TCsvDb& t) { SortRows(t, 0, SortOrder::kNumbers, 1); }),
            "n\r\n-1.5\r\n9\r\n10\r\n");
  EXPECT_EQ(Through("2004/1/5\r\nx\r\n2003/12/31\r\n",
                    [](TCsvDb& t) { SortRows(t, 0, SortOrder::kDates, 0); }),
            "x\r\n2003/12/31\r\n2004/1/5\r\n");
  // Blank rows at both ends go first; the header row stays on top.
  EXPECT_EQ(Through(" , \r\nh,\r\nb\r\na\r\n,\r\n", [](TCsvDb& t) { SortRows(t, 0, SortOrder::kBytes, 1); }),
            "h\r\na\r\nb\r\n");
}

TEST(TableSort, DateValues) {
  EXPECT_EQ(DateValue("1899/12/31"), 86400);
  EXPECT_EQ(DateValue(S("２００４年１２月２９日")), DateValue("2004/12/29"));
  EXPECT_EQ(DateValue("no date"), 0);
  EXPECT_FALSE(ReadDate(""));
}

// ---- lines, shape and columns ----

TEST(Tables, LineView) {
  EXPECT_EQ(SplitLines("a\r\nb\rc\n\nd\r\n"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
  EXPECT_TRUE(SplitLines("").empty());
  EXPECT_EQ(JoinLines({"a", ""}), "a\r\n\r\n");
  // "ソ" ends in 5C, "表" too: neither is taken for anything but itself.
  EXPECT_EQ(SplitLines(S("ソ\r\n表")), (std::vector<std::string>{S("ソ"), S("表")}));
}

TEST(Tables, Statistics) {
  Statistics s = ArrayStatistics(S("１\r\n \r\n2\r\n\r\n-3"));
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.sum, 0);
  EXPECT_EQ(s.squares, 14);
  EXPECT_EQ(s.max, 2);
  EXPECT_EQ(s.min, -3);
  EXPECT_EQ(ArrayStatistics("").count, 1);
}

TEST(Tables, ShapeCommands) {
  struct Case {
    const char* in;
    void (*f)(TCsvDb&);
    const char* out;
  } cases[] = {
      {"a\r\nb\r\nc\r\n", [](TCsvDb& t) { ReverseRows(t, 1); }, "a\r\nc\r\nb\r\n"},
      {"a,b,c\r\nd\r\n", Transpose, "a,d\r\nb,\r\nc,\r\n"},
      // Transposing drops blank rows at the ends and the blank trailing
      // cells of the rows that end up first and last.
      {"a,b\r\n,\r\n", Transpose, "a\r\nb\r\n"},
      {",x\r\n,y\r\n", Transpose, "x,y\r\n"},
      {"a,b,c\r\nd,e\r\nf\r\n", [](TCsvDb& t) { InsertColumn(t, 2); }, "a,b,,c\r\nd,e,,\r\nf,,,\r\n"},
      {"a,b,c\r\nd\r\n", [](TCsvDb& t) { DeleteColumn(t, 1); }, "a,c\r\nd,\r\n"},
      {"a,b,c\r\nd,e,f\r\n", [](TCsvDb& t) { MoveColumn(t, 2, 0); }, "c,a,b\r\nf,d,e\r\n"},
      {"a,b\r\nd,e\r\n", [](TCsvDb& t) { MoveColumn(t, 5, 5); }, "a,b\r\nd,e\r\n"},
      {"ab,ab\r\nb\r\n", [](TCsvDb& t) { ReplaceInColumn(t, 1, "b", "x"); }, "ab,ax\r\nb,\r\n"},
      {"ab\r\n", [](TCsvDb& t) { ReplaceInColumn(t, 4, "", "x"); }, "ab\r\n"},
      {"a,b\r\nc\r\n", [](TCsvDb& t) { PasteColumn(t, 1, {"x"}); }, "a,x,b\r\nc,,\r\n"},
      {"k,1\r\nk,2\r\nj,1\r\nk,1\r\n", [](TCsvDb& t) { RemoveDuplicates(t, 0); }, "k,1\r\nj,1\r\n"},
      {"k,1\r\nk,2\r\nj,1\r\nk,1\r\n", [](TCsvDb& t) { RemoveDuplicates(t, -1); },
       "k,1\r\nk,2\r\nj,1\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Through(c.in, c.f), c.out) << c.in;
  TCsvDb t;
  t.Read("a,b\r\nc\r\n");
  EXPECT_EQ(CopyColumn(t, 1), "b\r\n\r\n");
  EXPECT_EQ(HtmlTable(t, "border=1"),
            "<TABLE border=1>\r\n<TR><TD>a</TD><TD>b</TD></TR>\r\n<TR><TD>c</TD><TD></TD></TR>\r\n</TABLE>");
  EXPECT_THROW(MoveColumn(t, 0, 1), std::out_of_range);
}

TEST(Tables, KeyJoin) {
  const char* t1 = "id,name\r\n1,apple\r\n2,pear\r\n3,fig\r\n";
  const char* t2 = "id,price,stock\r\n2,200,5\r\n1,100,3\r\n2,999,9\r\n";
  auto join = [&](bool header) {
    TCsvDb a, b;
    a.Read(t1);
    b.Read(t2);
    JoinByKey(a, 0, b, 0, header);
    return a.Write();
  };
  EXPECT_EQ(join(true), "id,name,price,stock\r\n1,apple,100,3\r\n2,pear,200,5\r\n3,fig,,\r\n");
  // Without a header, the key "id" matches only row 0 of T2 and joins nothing.
  EXPECT_EQ(join(false), "id,name,,\r\n1,apple,100,3\r\n2,pear,200,5\r\n3,fig,,\r\n");
}

// ---- finding ----

TEST(TableFind, PickUp) {
  std::string t = "h,v\r\nab,1\r\nxaby,2\r\ncd,3\r\n";
  EXPECT_EQ(PickUp(t, 0, "ab", false), "ab,1\r\nxaby,2\r\n");
  EXPECT_EQ(PickUp(t, 0, "a*", true), "h,v\r\nab,1\r\n");
  EXPECT_EQ(PickUp(t, 0, "[c-d]?", false), "cd,3\r\n");
  EXPECT_EQ(PickUp(t, 0, "", false), std::nullopt);
  // Column -1 matches whole lines and leaves the header line out.
  EXPECT_EQ(PickUp(t, -1, "??,#", true), "ab,1\r\ncd,3\r\n");
  EXPECT_EQ(PickUp(t, -1, "b", false), "ab,1\r\nxaby,2\r\n");
  EXPECT_THROW(PickUp(t, 0, "[\\x]", false), wildcard::WildcardError);

  TCsvDb from;
  from.Read(t);
  EXPECT_EQ(PickUpExact(from, 0, " ab ", true)->Write(), "h,v\r\nab,1\r\n");
  EXPECT_EQ(PickUpExact(from, 0, "*b*", false)->Write(), "ab,1\r\nxaby,2\r\n");
}

TEST(TableFind, SearchState) {
  std::string t = "k,v\r\nab,x\r\nxaby,ab\r\nab,z\r\n";
  TFindCsv s;
  s.Start(t, "ab", 0, true, true);
  EXPECT_EQ(s.Next(), 1);
  EXPECT_EQ(s.Next(), 3);
  EXPECT_EQ(s.Next(), -1);
  EXPECT_EQ(s.Next(), -1);
  s.Start(t, "ab", -1, true, false);
  EXPECT_EQ(s.Next(), 1);
  EXPECT_EQ(s.Next(), 2);
  s.Start(t, "ab", 0, false, true);
  EXPECT_EQ(s.Next(), 1);
  EXPECT_EQ(s.Next(), 2);
  s.Start(t, "a*", 0, false, false);
  EXPECT_EQ(s.Next(), 1);
  EXPECT_EQ(s.Next(), 3);
  s.Start(t, "zz", 0, true, false);
  EXPECT_EQ(s.Next(), -1);
  s.Clear();
  EXPECT_EQ(s.Next(), -1);
}

TEST(TableFind, ConditionFilter) {
  std::string t = S("名前,年齢,日付\r\n山田,20,2004/1/5\r\n田中,30,2003/12/1\r\n"
                    "山本,18,2005/3/3\r\n鈴木,２５,\r\n");
  struct Case {
    const char* condition;
    const char* rows;  // the data rows kept, by first letter of the family name
  } cases[] = {
      {"年齢>=20 かつ 名前=\"山*\"", "山田"},
      {"年齢<20 または 名前=`田中`", "田中山本"},
      {"年齢>25 年齢<19", "田中山本"},
      {"(年齢>25,年齢<19) AND 名前<>\"田?\"", "山本"},
      {"年齢＝２５", "鈴木"},
      {"年齢=<20 and 日付>#2004/1/1", "山田山本"},
      {"日付<#nodate", ""},
      {"名前<\"田\"", "山田山本"},
  };
  for (const Case& c : cases) {
    std::string out = FilterRows(t, S(c.condition));
    std::string kept;
    TCsvDb result;
    result.Read(out);
    ASSERT_GE(result.RowCount(), 1) << c.condition;
    EXPECT_EQ(result.Cell(0, 0), S("名前"));
    for (int r = 1; r < result.RowCount(); ++r) kept += result.Cell(r, 0);
    EXPECT_EQ(kept, S(c.rows)) << c.condition;
  }
  EXPECT_EQ(FilterRows(t, " "), "");
  EXPECT_THROW(FilterRows(t, S("年齢")), std::runtime_error);
  EXPECT_THROW(FilterRows(t, S("年齢=>=1")), std::runtime_error);
  EXPECT_THROW(FilterRows(t, S("性別=1")), std::runtime_error);
}

TEST(TableFind, ConditionKeepsCellsAsTheyStand) {
  // Cells are compared in half width, but copied unchanged: a full-width
  // comma stays inside its cell.
  std::string t = S("k,v\r\n\"１、２\",ａ\r\n");
  EXPECT_EQ(FilterRows(t, S("v=\"a\"")), S("k,v\r\n１、２,ａ\r\n"));
}

}  // namespace
}  // namespace miro::tables
