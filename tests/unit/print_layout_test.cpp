#include "gui/print_layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace miro {
namespace {

TEST(FitToPage, NeverRunsPastThePage) {
  struct Case {
    int64_t w, h, pw, ph;
    PrintRect want;
  } cases[] = {
      {300, 200, 4800, 6720, {0, 0, 4799, 3199}},   // wide picture: the width fills
      {400, 420, 4800, 6720, {0, 0, 4799, 5039}},   // taller than wide, yet width-limited
      {100, 1000, 4800, 6720, {0, 0, 671, 6719}},   // tall picture: the height fills
      {4800, 6720, 4800, 6720, {0, 0, 4799, 6719}}, // same proportions
      {1, 1, 4961, 7016, {0, 0, 4960, 4960}},
      {0, 10, 4800, 6720, {0, 0, -1, -1}},
      {10, 10, 0, 6720, {0, 0, -1, -1}},
  };
  for (const Case& c : cases) {
    PrintRect r = FitToPage(c.w, c.h, c.pw, c.ph);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right) << c.w << "x" << c.h;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.w << "x" << c.h;
    EXPECT_LE(r.right + 1, c.pw);
    EXPECT_LE(r.bottom + 1, c.ph);
  }
}

TEST(FitToPage, LargeSizesDoNotOverflow) {
  PrintRect r = FitToPage(2000000000, 3, 4960, 7016);
  EXPECT_EQ(r.right, 4959);
  EXPECT_EQ(r.bottom, -1);  // rounds down to no row: nothing is drawn
}

TEST(DatedPrintTitle, TwoDigitFields) {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  EXPECT_EQ(DatedPrintTitle(t), "Mirosoka__24_03_05__14_07_09");
}

TEST(SafeFileName, Cases) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"報告書", "報告書"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"..", ""},
      {" .hidden. ", "hidden"},
      {"tab\there\n", "tab_here_"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.in), c.want) << c.in;
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += "あ";  // 3 bytes each
  std::string cut = SafeFileName(longName);
  EXPECT_EQ(cut.size(), 198u);  // 66 whole characters
}

TEST(ReservePdfFile, AddsANumberWhenTaken) {
  char tmpl[] = "/tmp/print_layout_test.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  EXPECT_EQ(ReservePdfFile(dir, "t"), dir + "/t.pdf");
  EXPECT_EQ(ReservePdfFile(dir + "/", "t"), dir + "/t-1.pdf");
  // A link in the way is skipped, never followed.
  ASSERT_EQ(symlink("/nonexistent/target", (dir + "/t-2.pdf").c_str()), 0);
  EXPECT_EQ(ReservePdfFile(dir, "t"), dir + "/t-3.pdf");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/t-3.pdf"));
  EXPECT_EQ(ReservePdfFile(dir + "/missing", "t"), "");
  std::filesystem::remove_all(dir);
}

TextMeasure Fixed(int charWidth, int lineHeight) {
  TextMeasure m;
  m.width = [charWidth](const QString&) { return charWidth; };
  m.lineHeight = lineHeight;
  m.averageCharWidth = charWidth;
  return m;
}

TEST(LayOutPlainText, BreaksTabsAndPages) {
  // 10 pixels a character, 100 wide: 10 characters a line; 30 high with
  // lines of 10: a new page when less than 20 remain below the next line.
  TextMeasure m = Fixed(10, 10);
  TextLayout l = LayOutPlainText({QStringLiteral("abcdefghijkl"), QStringLiteral("a\tb"),
                                  QString(), QStringLiteral("z")},
                                 m, 100, 30);
  ASSERT_EQ(l.runs.size(), 5u);
  auto at = [&](size_t i, int page, int x, int y, const char* text) {
    EXPECT_EQ(l.runs[i].page, page) << i;
    EXPECT_EQ(l.runs[i].x, x) << i;
    EXPECT_EQ(l.runs[i].y, y) << i;
    EXPECT_EQ(l.runs[i].text, QString::fromUtf8(text)) << i;
  };
  at(0, 0, 0, 0, "abcdefghij");
  at(1, 0, 0, 10, "kl");
  at(2, 1, 0, 0, "a");
  at(3, 1, 80, 0, "b");  // the tab stop at 8 characters
  at(4, 2, 0, 0, "z");   // the empty line took page 1's second line
  EXPECT_EQ(l.pages, 3);
}

TEST(LayOutPlainText, EmptyTextAndNarrowPage) {
  TextLayout empty = LayOutPlainText({}, Fixed(10, 10), 100, 300);
  EXPECT_TRUE(empty.runs.empty());
  EXPECT_EQ(empty.pages, 1);
  // A page narrower than a character still takes one per line.
  TextLayout narrow = LayOutPlainText({QStringLiteral("ab")}, Fixed(10, 10), 5, 300);
  ASSERT_EQ(narrow.runs.size(), 2u);
  EXPECT_EQ(narrow.runs[1].y, 10);
}

}  // namespace
}  // namespace miro
