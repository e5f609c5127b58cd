#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include "core/sjis.h"
#include "gui/tree_paths.h"

namespace miro {
namespace {

struct App {
  App() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc, argv);
  }
  int argc = 1;
  char name[16] = "tree_paths_test";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
};

std::string Joined(QTreeWidget* tree) {
  std::string out;
  for (const std::string& p : TreePaths(tree)) out += p + ";";
  return out;
}

TEST(TreePaths, AddsByPathIgnoringCase) {
  App app;
  QTreeWidget tree;
  AddTreePaths(&tree, {"a\\b", "a\\c", "A\\d", SJ("表\\ソ")}, nullptr);
  EXPECT_EQ(Joined(&tree), "a;a\\b;a\\c;a\\d;" + SJ("表;表\\ソ;"));
  EXPECT_EQ(TreeItemOf(&tree, "A\\B\\"), tree.topLevelItem(0)->child(0));
  EXPECT_EQ(TreeItemOf(&tree, "x"), nullptr);
}

TEST(TreePaths, NodesRemovedWhileEventsRunAreNeverUsed) {
  App app;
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
  App app;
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
  App app;
  QTreeWidget tree;
  int calls = 0;
  AddTreePaths(&tree, {"a", "b", "c"}, [&] { return ++calls < 3; });
  EXPECT_EQ(Joined(&tree), "a;b;");
}

}  // namespace
}  // namespace miro
