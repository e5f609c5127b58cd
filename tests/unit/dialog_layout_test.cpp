#include "gui/dialog_layout.h"

#include <gtest/gtest.h>

namespace miro {
namespace {

TEST(DialogLayout, MessageBox) {
  // A small label: the box is at least 100 wide, the button centred below.
  MessageLayout small = LayOutMessage({8, 8, 40, 15}, 537);
  EXPECT_EQ(small.button, (Rect{12, 31, 75, 25}));
  EXPECT_EQ(small.client, (Size{100, 64}));
  // A label taller than 70% of the screen puts the button at that height.
  MessageLayout tall = LayOutMessage({8, 8, 300, 900}, 537);
  EXPECT_EQ(tall.button, (Rect{120, 537, 75, 25}));
  EXPECT_EQ(tall.client, (Size{316, 570}));
}

TEST(DialogLayout, MessageLinesThatFit) {
  EXPECT_EQ(MaxMessageHeight(768), 537);
  std::vector<std::string> lines(100, "x");
  // Line height 12 x 1.2 = 14: 537 / 14 = 38 lines, then "...".
  std::vector<std::string> fit = FitMessageLines(lines, 12, 537);
  ASSERT_EQ(fit.size(), 39u);
  EXPECT_EQ(fit.back(), "...");
  EXPECT_EQ(FitMessageLines(std::vector<std::string>(38, "x"), 12, 537).size(), 38u);
}

TEST(DialogLayout, InputBox) {
  InputLayout narrow = LayOutInput({8, 8, 100, 15}, 21);
  EXPECT_EQ(narrow.edit, (Rect{8, 31, 284, 21}));
  EXPECT_EQ(narrow.panel, (Rect{65, 60, 169, 25}));
  EXPECT_EQ(narrow.client, (Size{300, 93}));
  InputLayout wide = LayOutInput({8, 8, 500, 30}, 21);
  EXPECT_EQ(wide.edit.width, 500);
  EXPECT_EQ(wide.client.width, 516);
  EXPECT_EQ(wide.panel.left, (516 - 169) / 2);
}

TEST(DialogLayout, SelectionDialog) {
  SelectLayout s = LayOutSelect({8, 8, 60, 15});
  EXPECT_EQ(s.list, (Rect{8, 31, 264, 169}));
  EXPECT_EQ(s.edit, (Rect{8, 208, 264, 20}));
  EXPECT_EQ(s.panel, (Rect{51, 236, 177, 25}));
  EXPECT_EQ(s.client, (Size{280, 269}));
}

TEST(DialogLayout, ButtonsInARowWhenTheyFit) {
  // Widest caption 40: buttons 52 wide; pitch 2 x 15 = 30, height 24.
  ButtonLayout row = LayOutButtons({8, 8, 100, 15}, 15, 40, 3, 640);
  ASSERT_TRUE(row.oneRow);
  EXPECT_EQ(row.buttons[0], (Rect{8, 31, 52, 24}));
  EXPECT_EQ(row.buttons[2], (Rect{static_cast<int>(1.1 * 2 * 52) + 8, 31, 52, 24}));
  EXPECT_EQ(row.client, (Size{static_cast<int>(1.1 * 3 * 52 + 16), 61}));
  // A label wider than the row widens the dialog.
  ButtonLayout label = LayOutButtons({8, 8, 400, 15}, 15, 40, 2, 640);
  EXPECT_EQ(label.client.width, 416);
}

TEST(DialogLayout, ButtonsInAColumnWhenTheyDoNot) {
  ButtonLayout column = LayOutButtons({8, 8, 20, 15}, 15, 10, 50, 640);
  ASSERT_FALSE(column.oneRow);
  // Captions narrower than 30 count as 30: 39 wide; label narrower: left 8.
  EXPECT_EQ(column.buttons[0], (Rect{8, 31, 39, 24}));
  EXPECT_EQ(column.buttons[49], (Rect{8, 31 + 49 * 30, 39, 24}));
  EXPECT_EQ(column.client, (Size{55, 50 * 30 + 31}));
  ButtonLayout centred = LayOutButtons({8, 8, 200, 15}, 15, 10, 50, 640);
  EXPECT_EQ(centred.buttons[0].left, (216 - 39) / 2);
}

TEST(DialogLayout, DialogRectangle) {
  Rect own{100, 100, 300, 120};
  EXPECT_EQ(PlaceDialog(own, 0, 0, 0, 0), own);
  EXPECT_EQ(PlaceDialog(own, 10, 20, 0, 0), (Rect{10, 20, 300, 120}));
  EXPECT_EQ(PlaceDialog(own, 0, 0, 299, 199), (Rect{0, 0, 300, 200}));
  EXPECT_EQ(PlaceDialog(own, 10, 20, 50, 0), (Rect{10, 20, 300, 120}));
}

}  // namespace
}  // namespace miro
