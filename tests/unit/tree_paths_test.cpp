/*
 * Checks AddTreePaths, which builds tree items from backslash-separated paths, along with
 * TreePaths and TreeItemOf, which read those items back. The callback runs between lines. The
 * tests use it to clear the tree, delete the tree, or return false, and they expect the loop to
 * survive the first two and stop on the third.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include "core/sjis.h"
#include "gui/tree_paths.h"
#include "offscreen_app.h"

namespace miro {
namespace {

std::string Joined(QTreeWidget* tree) {
  std::string out;
  for (const std::string& p : TreePaths(tree)) out += p + ";";
  return out;
}

TEST(TreePaths, AddsByPathIgnoringCase) {
  OffscreenApp app;
  QTreeWidget tree;
  AddTreePaths(&tree, {"a\\b", "a\\c", "A\\d", SJ("表\\ソ")}, nullptr);
  EXPECT_EQ(Joined(&tree), "a;a\\b;a\\c;a\\d;" + SJ("表;表\\ソ;"));
  EXPECT_EQ(TreeItemOf(&tree, "A\\B\\"), tree.topLevelItem(0)->child(0));
  EXPECT_EQ(TreeItemOf(&tree, "x"), nullptr);
}

TEST(TreePaths, NodesRemovedWhileEventsRunAreNeverUsed) {
  OffscreenApp app;
  QTreeWidget tree;
  int calls = 0;
  // Between the lines the tree is emptied, as an event might do: the
  // next line starts from a fresh index instead of a deleted node.
  AddTreePaths(&tree, {"a\\b", "a\\c", "a\\d"}, [&] {
    if (++calls == 2) tree.clear();
    return true;
  });
  EXPECT_EQ(Joined(&tree), "a;a\\c;a\\d;");
}

TEST(TreePaths, StopsWhenTheTreeIsDestroyed) {
  OffscreenApp app;
  QPointer<QTreeWidget> tree = new QTreeWidget;
  int calls = 0;
  AddTreePaths(tree, {"a", "b", "c"}, [&] {
    if (++calls == 2) delete tree.data();
    return true;
  });
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(tree.isNull());
}

TEST(TreePaths, BeforeCanStopTheLoop) {
  OffscreenApp app;
  QTreeWidget tree;
  int calls = 0;
  // The callback runs before each line. It returns true for a and b and false on the third call,
  // so c is never added.
  AddTreePaths(&tree, {"a", "b", "c"}, [&] { return ++calls < 3; });
  EXPECT_EQ(Joined(&tree), "a;b;");
}

}  // namespace
}  // namespace miro
