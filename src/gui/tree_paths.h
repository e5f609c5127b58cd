// The path form of tree nodes: the texts from the top level down to a node
// joined with "\" (CP932). Paths are compared without regard to letter case;
// of two nodes with the same path the first in tree order counts.
#pragma once
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

namespace miro {

std::string TreePathOf(const QTreeWidgetItem* item);
// Every node's path in tree order (each node before its children).
std::vector<std::string> TreePaths(QTreeWidget* tree);
// Adds the nodes each path line names, creating what is missing; before()
// runs before each line and returns false to stop. before() may let events
// run: nodes changed meanwhile are taken into account, and the loop ends
// when the tree is gone.
void AddTreePaths(QTreeWidget* tree, const std::vector<std::string>& lines,
                  const std::function<bool()>& before);
// The node of a path (a trailing "\" ignored), null when none.
QTreeWidgetItem* TreeItemOf(QTreeWidget* tree, const std::string& path);
// Absolute index of a node in tree order, -1 for none; and back.
int TreeIndexOf(QTreeWidget* tree, const QTreeWidgetItem* item);
QTreeWidgetItem* TreeItemAt(QTreeWidget* tree, int index);

}  // namespace miro
