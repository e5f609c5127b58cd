/*
 * Checks which rows of the debugger's variable grid a DebugFilter lets through, and how the search
 * and level boxes read their text. Sample builds a fixed set of rows with Shift-JIS names, levels,
 * kinds and a local flag. VisibleRows filters them, and Names joins the result into
 * comma-separated UTF-8 for comparison.
 */
#include "core/debug_view.h"

#include <gtest/gtest.h>

#include "core/sjis.h"

namespace miro {
namespace {

std::string Names(const std::vector<const DebugRow*>& rows) {
  std::string out;
  for (const DebugRow* r : rows) out += (out.empty() ? "" : ",") + SjisToUtf8(r->name);
  return out;
}

DebugView Sample() {
  DebugView v;
  auto row = [](const char* name, int level, uint8_t kind, bool local) {
    return DebugRow{Utf8ToSjis(name), "", "", level, kind, local};
  };
  // Each row holds a name, two empty texts, a level, a kind and the local flag. In these cases
  // kind-4 rows show only when the second filter flag is set, and the kind-0 row never shows.
  v.rows = {row("それ", -1, 3, false), row("回数", -1, 3, false), row("母艦", 0, 4, false),
            row("A", 0, 3, false),     row("H", 0, 6, false),     row("ボタン1", 0, 4, false),
            row("B", 2, 3, false),     row("L", 1, 3, true),      row("命令", 0, 0, false)};
  return v;
}

TEST(DebugView, GridFilters) {
  struct Case {
    DebugFilter filter;
    const char* shown;
  } cases[] = {
      {{}, "それ,A,H,B,L"},                                       // the defaults: level 0
      {{true, false, false, ""}, "それ,回数,A,H,B,L"},            // empty box: every level
      {{true, false, false, "2"}, "それ,B"},                      // それ is always shown
      {{true, false, false, "x"}, "それ,回数,A,H,B,L"},           // not a number: -1
      {{false, false, false, "0"}, "それ,A,H,B"},                 // no local variables
      {{true, true, false, "0"}, "それ,母艦,A,H,ボタン1,B,L"},    // parts
      {{true, false, false, " 1 "}, "それ,B,L"},
  };
  // A level box keeps rows at that level or above: "1" keeps B (2) and L (1). An empty or
  // non-numeric box counts as −1 and keeps every level.
  DebugView v = Sample();
  for (const Case& c : cases)
    EXPECT_EQ(Names(VisibleRows(v, c.filter)), c.shown) << c.filter.level;
}

TEST(DebugView, FindAndLevelBox) {
  DebugView v = Sample();
  auto rows = VisibleRows(v, DebugFilter{true, true, false, ""});
  // FindRow trims the query, matches a name prefix and returns the index in the filtered list.
  // Blank queries find nothing.
  EXPECT_EQ(FindRow(rows, Utf8ToSjis(" ボタ ")), 5);
  EXPECT_EQ(FindRow(rows, "B"), 6);
  EXPECT_EQ(FindRow(rows, "Z"), -1);
  EXPECT_EQ(FindRow(rows, "  "), -1);
  // LevelOf accepts only a whole signed integer; anything else gives −1.
  EXPECT_EQ(LevelOf("12"), 12);
  EXPECT_EQ(LevelOf("-3"), -3);
  EXPECT_EQ(LevelOf("1a"), -1);
  EXPECT_EQ(LevelOf(""), -1);
}

}  // namespace
}  // namespace miro
