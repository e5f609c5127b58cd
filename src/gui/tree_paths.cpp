/*
 * Maps tree nodes to and from backslash-joined CP932 paths and adds nodes by path. A node's path
 * is built by walking its parent links upward. Lookups by path or by index walk the whole tree in
 * iterator order, so each costs time in proportion to the tree's size. AddTreePaths keeps a
 * case-folded index from path to node for one call only: it fills the index before the first line,
 * extends it as it creates nodes, and rebuilds it when the model reports changes made by others.
 */
#include "gui/tree_paths.h"

#include <QPointer>
#include <QTreeWidgetItemIterator>
#include <iterator>
#include <unordered_map>

#include "core/sjis.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

// Letter case folded for comparison (ASCII and full-width letters alike).
QString Key(const std::string& path) { return ToQString(path).toCaseFolded(); }

// Splits at each single-byte backslash, stepping by the length CharLen reports, so a 0x5C byte
// inside a longer character does not split the line. Empty segments are kept: a\b gives "a" and
// "b", a\\b gives "a", "", "b", and an empty line gives one empty segment.
std::vector<std::string> SplitAtYen(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end) {
    int len = CharLen(p, end);
    if (len == 1 && *p == '\\') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.append(p, len);
    }
    p += len;
  }
  out.push_back(cur);
  return out;
}

}  // namespace

std::string TreePathOf(const QTreeWidgetItem* item) {
  std::string path;
  // Prepends each ancestor's column-0 text, so the top-level text comes first: a child "b" of
  // top-level "a" yields a\b.
  for (const QTreeWidgetItem* at = item; at; at = at->parent())
    path = FromQString(at->text(0)) + (path.empty() ? "" : "\\" + path);
  return path;
}

std::vector<std::string> TreePaths(QTreeWidget* tree) {
  std::vector<std::string> out;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) out.push_back(TreePathOf(*it));
  return out;
}

void AddTreePaths(QTreeWidget* target, const std::vector<std::string>& lines,
                  const std::function<bool()>& before) {
  QPointer<QTreeWidget> tree(target);
  // emplace keeps the first node for a key, so of two nodes with the same folded path the earlier
  // one in tree order is found.
  std::unordered_map<QString, QTreeWidgetItem*> index;
  auto rebuild = [&] {
    index.clear();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) index.emplace(Key(TreePathOf(*it)), *it);
  };
  // Nodes removed or added by others while before() lets events run make
  // the index stale: it is rebuilt then, never used with a dead node.
  bool stale = false, adding = false;
  QAbstractItemModel* model = tree->model();
  // Signals caused by this call's own inserts come while adding is set and are ignored, so only
  // outside changes force a rebuild.
  auto markStale = [&] {
    if (!adding) stale = true;
  };
  QMetaObject::Connection conns[] = {
      QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, markStale),
      QObject::connect(model, &QAbstractItemModel::rowsInserted, markStale),
      QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, markStale),
      QObject::connect(model, &QAbstractItemModel::dataChanged, markStale),
  };
  // Disconnects all four handlers on every return path, since they capture this call's locals by
  // reference.
  struct Disconnect {
    QMetaObject::Connection* c;
    size_t n;
    ~Disconnect() {
      for (size_t i = 0; i < n; ++i) QObject::disconnect(c[i]);
    }
  } disconnect{conns, std::size(conns)};
  rebuild();
  for (const std::string& line : lines) {
    // before() may run the event loop and the tree may be deleted there, which the QPointer check
    // right after it detects.
    if (before && !before()) return;
    if (!tree) return;
    if (stale) {
      rebuild();
      stale = false;
    }
    QTreeWidgetItem* current = nullptr;
    std::string prefix;
    adding = true;
    for (const std::string& segment : SplitAtYen(line)) {
      std::string path = prefix + segment;
      auto found = index.find(Key(path));
      if (found != index.end()) {
        current = found->second;
      } else {
        auto* item = current ? new QTreeWidgetItem(current) : new QTreeWidgetItem(tree);
        item->setText(0, ToQString(segment));
        // New nodes are made editable only when the view allows editing at all.
        if (tree->editTriggers() != QAbstractItemView::NoEditTriggers)
          item->setFlags(item->flags() | Qt::ItemIsEditable);
        index.emplace(Key(path), item);
        current = item;
      }
      // The prefix keeps the path so far plus its separator, so segment b under a is looked up as
      // a\b.
      prefix = path + "\\";
    }
    adding = false;
  }
}

QTreeWidgetItem* TreeItemOf(QTreeWidget* tree, const std::string& raw) {
  std::string path = raw;
  // Only one trailing backslash is dropped.
  if (!path.empty() && path.back() == '\\') path.pop_back();
  QString key = Key(path);
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (Key(TreePathOf(*it)) == key) return *it;
  return nullptr;
}

int TreeIndexOf(QTreeWidget* tree, const QTreeWidgetItem* item) {
  if (!item) return -1;
  int i = 0;
  // Counts in the same pre-order as TreePaths, so TreeItemAt(tree, TreeIndexOf(tree, n)) returns
  // n.
  for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i)
    if (*it == item) return i;
  return -1;
}

QTreeWidgetItem* TreeItemAt(QTreeWidget* tree, int index) {
  if (index < 0) return nullptr;
  int i = 0;
  for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i)
    if (i == index) return *it;
  return nullptr;
}

}  // namespace miro
