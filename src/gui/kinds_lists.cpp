// Item kinds: リスト (QListWidget), グリッド (a string grid on QTableWidget
// whose row 0 is its fixed title row), ツリー (QTreeWidget with paths),
// タブページ (QTabWidget) and バー (QScrollBar).
#include <QHeaderView>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

#include "core/csv.h"
#include "gui/parts.h"
#include "gui/qt_text.h"
#include "gui/text_lines.h"
#include "gui/tree_paths.h"

namespace miro {
namespace {

// ---- list ----

class ListKind : public KindImpl {
 public:
  // Builds the item kinds, each keeping its state in its Qt widget and that widget's properties.
  // Lists, combos, trees and tab captions are exchanged as CR LF terminated lines and read back
  // with SplitLines. The grid keeps row 0 as a title row: MarkFixedRow repaints and locks it after
  // each rebuild, SetValue and Choose keep it out of the current row, and clicking it sorts the
  // rows below when sorting is on. The tree reports node paths through SetEventValue.
  // RemoveTabPage removes a tab page and destroys the parts on it.
  QObject* Create(Part&, QWidget* parent, const std::string&) override {
    auto* l = new QListWidget(parent);
    // Starts single-select; Text also reads multi and extended selection modes, which this kind
    // does not set itself.
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    return l;
  }
  static QListWidget* L(Part& p) { return static_cast<QListWidget*>(p.widget()); }
  std::optional<std::string> Text(Part& p) override {
    QListWidget* l = L(p);
    // In multi or extended mode the result is every selected item, each followed by CR LF;
    // otherwise it is the current item, and only if that item is also selected.
    if (l->selectionMode() == QAbstractItemView::MultiSelection ||
        l->selectionMode() == QAbstractItemView::ExtendedSelection) {
      std::string out;
      for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->isSelected()) out += FromQString(l->item(i)->text()) + "\r\n";
      return out;
    }
    QListWidgetItem* item = l->currentItem();
    return item && item->isSelected() ? FromQString(item->text()) : std::string();
  }
  bool SetText(Part& p, const std::string& t) override {
    // Renames the current item; with no current item nothing happens.
    if (QListWidgetItem* item = L(p)->currentItem()) item->setText(ToQString(t));
    return true;
  }
  std::optional<std::string> Items(Part& p) override {
    std::string out;
    for (int i = 0; i < L(p)->count(); ++i) out += FromQString(L(p)->item(i)->text()) + "\r\n";
    return out;
  }
  bool SetItems(Part& p, const std::string& text) override {
    QListWidget* l = L(p);
    // Signals stay blocked while the list is cleared and refilled, so the rebuild emits no
    // selection signals.
    QSignalBlocker block(l);
    l->clear();
    for (auto& line : SplitLines(text)) l->addItem(ToQString(line));
    return true;
  }
  std::optional<int> Value(Part& p) override {
    QListWidgetItem* item = L(p)->currentItem();
    // Reads -1 when there is no current item or the current item is not selected.
    return item && item->isSelected() ? L(p)->currentRow() : -1;
  }
  bool SetValue(Part& p, int v) override {
    // Out-of-range values are ignored and still report success.
    if (v >= 0 && v < L(p)->count()) {
      L(p)->setCurrentRow(v);
      L(p)->item(v)->setSelected(true);
    }
    return true;
  }
  std::optional<std::string> SelText(Part& p) override {
    QListWidgetItem* item = L(p)->currentItem();
    return item && item->isSelected() ? FromQString(item->text()) : std::string();
  }
  bool SetSelText(Part& p, const std::string& t) override { return SetText(p, t); }
  void Clear(Part& p) override { L(p)->clear(); }
  bool SetSorted(Part& p, bool on) override {
    // Enabling sorting also keeps later insertions sorted; sortItems orders the existing items
    // ascending at once.
    L(p)->setSortingEnabled(on);
    if (on) L(p)->sortItems();
    return true;
  }
  bool Choose(Part& p, int i) override {
    if (i < 0 || i >= L(p)->count()) return false;
    // No widget signal of the list is wired to events, so Choose raises the click event itself.
    L(p)->setCurrentRow(i);
    L(p)->item(i)->setSelected(true);
    PartsEvent(p.id, kSlotClick);
    return true;
  }
  bool TakesFont() const override { return true; }
};

// ---- grid ----

class GridKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string&) override {
    // Starts 5 by 5 with both headers hidden, so row 0 stands in for a header; whole rows are
    // selected and cells stay read-only until SetEditable.
    auto* g = new QTableWidget(5, 5, parent);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Row 0 must be marked once the table exists and again whenever its items are replaced.
    MarkFixedRow(g);
    int id = p.id;
    // A click on the title row sorts only when miroSort is set; miroSortDown starts false, so the
    // first click stores true and sorts ascending, the next stores false and sorts descending, and
    // so on alternately.
    QObject::connect(g, &QTableWidget::cellClicked, g, [g, id](int row, int column) {
      if (row != 0 || !g->property("miroSort").toBool()) return;
      bool down = g->property("miroSortDown").toBool();
      g->setProperty("miroSortDown", !down);
      SortRows(g, column, !down);
    });
    return g;
  }
  static QTableWidget* G(Part& p) { return static_cast<QTableWidget*>(p.widget()); }
  // Missing title cells are created so every column gets the button-colored, non-editable look;
  // clearing the flag also keeps row 0 read-only after SetEditable turns editing on.
  static void MarkFixedRow(QTableWidget* g) {
    for (int c = 0; c < g->columnCount(); ++c) {
      QTableWidgetItem* item = g->item(0, c);
      if (!item) g->setItem(0, c, item = new QTableWidgetItem);
      item->setBackground(g->palette().button());
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
  }
  // Copies the texts of rows 1 and below, stable-sorts them by QString comparison on one column
  // and writes them back in place; row 0 is never touched, equal keys keep their order, and cells
  // without an item are read as empty and created on write-back.
  static void SortRows(QTableWidget* g, int column, bool ascending) {
    std::vector<std::vector<QString>> rows;
    for (int r = 1; r < g->rowCount(); ++r) {
      std::vector<QString> cells;
      for (int c = 0; c < g->columnCount(); ++c)
        cells.push_back(g->item(r, c) ? g->item(r, c)->text() : QString());
      rows.push_back(std::move(cells));
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
      // Descending swaps the operands instead of negating the test, which keeps the comparator a
      // strict ordering as stable_sort needs.
      return ascending ? a[column] < b[column] : b[column] < a[column];
    });
    for (size_t r = 0; r < rows.size(); ++r)
      for (int c = 0; c < g->columnCount(); ++c) {
        QTableWidgetItem* item = g->item(static_cast<int>(r) + 1, c);
        if (!item) g->setItem(static_cast<int>(r) + 1, c, item = new QTableWidgetItem);
        item->setText(rows[r][c]);
      }
  }
  std::optional<std::string> Text(Part& p) override {
    QTableWidget* g = G(p);
    TCsvDb db;
    // Every row, the title row included, goes into the CSV; cells without an item are written
    // empty.
    for (int r = 0; r < g->rowCount(); ++r)
      for (int c = 0; c < g->columnCount(); ++c)
        db.SetCell(r, c, g->item(r, c) ? FromQString(g->item(r, c)->text()) : std::string());
    return db.Write();
  }
  bool SetText(Part& p, const std::string& csv) override {
    QTableWidget* g = G(p);
    TCsvDb db;
    db.Read(csv);
    // The table never goes below 2 rows and 1 column: a CSV holding the single row a,b gives 2
    // rows and 2 columns, with row 1 left empty.
    int rows = std::max(db.RowCount(), 2), columns = std::max(db.Width(), 1);
    // clearContents drops every old item before the resize, so no old text survives outside the
    // new CSV.
    g->clearContents();
    g->setRowCount(rows);
    g->setColumnCount(columns);
    for (int r = 0; r < db.RowCount(); ++r)
      for (int c = 0; c < columns; ++c) g->setItem(r, c, new QTableWidgetItem(ToQString(db.Cell(r, c))));
    // Row 0 has just been refilled with new items, so its look and lock are applied again.
    MarkFixedRow(g);
    return true;
  }
  std::optional<std::string> Items(Part& p) override { return Text(p); }
  bool SetItems(Part& p, const std::string& csv) override { return SetText(p, csv); }
  // The current row is the table index, so the first row below the title reads as 1 and -1 means
  // none.
  std::optional<int> Value(Part& p) override { return G(p)->currentRow(); }
  bool SetValue(Part& p, int v) override {
    QTableWidget* g = G(p);
    if (v < 0 || v >= g->rowCount()) return true;
    // Row 0 is raised to 1 to keep the title row from being current, and the column stays or
    // becomes 0: on a fresh grid SetValue(0) makes cell (1, 0) current. Out-of-range rows are
    // ignored with success.
    g->setCurrentCell(std::max(v, 1), std::max(g->currentColumn(), 0));
    return true;
  }
  std::optional<int> Row(Part& p) override { return G(p)->currentRow(); }
  bool SetRow(Part& p, int v) override { return SetValue(p, v); }
  std::optional<int> Column(Part& p) override { return G(p)->currentColumn(); }
  bool SetColumn(Part& p, int c) override {
    QTableWidget* g = G(p);
    // A valid column keeps the current row, at least 1; an out-of-range column is ignored.
    if (c >= 0 && c < g->columnCount()) g->setCurrentCell(std::max(g->currentRow(), 1), c);
    return true;
  }
  std::optional<int> Editable(Part& p) override {
    // Any edit trigger at all counts as editable.
    return G(p)->editTriggers() == QAbstractItemView::NoEditTriggers ? 0 : 1;
  }
  bool SetEditable(Part& p, int v) override {
    QTableWidget* g = G(p);
    if (v > 0) {
      // Editing switches to single-cell selection and, when a cell is current, opens an editor on
      // it at once.
      g->setSelectionBehavior(QAbstractItemView::SelectItems);
      g->setEditTriggers(QAbstractItemView::AllEditTriggers);
      if (g->currentItem()) g->editItem(g->currentItem());
    } else {
      g->setEditTriggers(QAbstractItemView::NoEditTriggers);
      // Turning editing off restores the triggers and row selection that Create set.
      g->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    return true;
  }
  void Clear(Part& p) override { G(p)->setRowCount(0); }
  bool SetSorted(Part& p, bool on) override {
    // Only marks the table; rows are sorted when the title row is next clicked.
    G(p)->setProperty("miroSort", on);
    return true;
  }
  // Row i + 1 (the first below the title row for 0) is made current and
  // clicked.
  bool Choose(Part& p, int i) override {
    QTableWidget* g = G(p);
    // i + 1 must be an existing row, so i runs from 0 to rowCount - 2.
    if (i < 0 || i + 1 >= g->rowCount()) return false;
    g->setCurrentCell(i + 1, std::max(g->currentColumn(), 0));
    // setCurrentCell emits no cellClicked, so the click event is raised here and no sorting is
    // triggered.
    PartsEvent(p.id, kSlotClick);
    return true;
  }
  bool TakesFont() const override { return true; }
};

// ---- tree ----

class TreeKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string&) override {
    auto* t = new QTreeWidget(parent);
    t->setHeaderHidden(true);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    int id = p.id;
    // Each change of current node sends a change event carrying the node's path, including changes
    // made by SetSelStart and Choose, and an empty path when no node becomes current.
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [t, id](QTreeWidgetItem* item) {
      std::string path = item ? TreePathOf(item) : std::string();
      // The path is captured by value, so the callback does not depend on the item still existing.
      PartsEvent(id, kSlotChange, [path](TMiroBase& m) { SetEventValue(m, path); });
    });
    QObject::connect(t, &QTreeWidget::itemChanged, t, [id](QTreeWidgetItem* item) {
      // A node's text edited by the user: reported as a change of that node.
      std::string path = TreePathOf(item);
      PartsEvent(id, kSlotChange, [path](TMiroBase& m) { SetEventValue(m, path); });
    });
    return t;
  }
  static QTreeWidget* T(Part& p) { return static_cast<QTreeWidget*>(p.widget()); }
  std::optional<std::string> Items(Part& p) override {
    std::string out;
    // One path per node in the order TreePaths gives, each followed by CR LF.
    for (auto& path : TreePaths(T(p))) out += path + "\r\n";
    return out;
  }
  bool SetItems(Part& p, const std::string& text) override {
    // Blocking signals keeps clear and the rebuild from sending a change event for nodes becoming
    // current.
    QSignalBlocker block(T(p));
    T(p)->clear();
    AddTreePaths(T(p), SplitLines(text), nullptr);
    return true;
  }
  std::optional<std::string> SelText(Part& p) override {
    QTreeWidgetItem* item = T(p)->currentItem();
    return item ? FromQString(item->text(0)) : std::string();
  }
  bool SetSelText(Part& p, const std::string& t) override {
    if (QTreeWidgetItem* item = T(p)->currentItem()) item->setText(0, ToQString(t));
    return true;
  }
  // The tree's caret position is the current node's index in tree order as TreeIndexOf counts it.
  std::optional<int> SelStart(Part& p) override { return TreeIndexOf(T(p), T(p)->currentItem()); }
  bool SetSelStart(Part& p, int index) override {
    // An index with no node leaves the current node as it was.
    if (QTreeWidgetItem* item = TreeItemAt(T(p), index)) T(p)->setCurrentItem(item);
    return true;
  }
  std::optional<int> Editable(Part& p) override {
    return T(p)->editTriggers() == QAbstractItemView::NoEditTriggers ? 0 : 1;
  }
  bool SetEditable(Part& p, int v) override {
    QTreeWidget* t = T(p);
    // Editable means a double click or the edit key opens an editor.
    t->setEditTriggers(v >= 1 ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              : QAbstractItemView::NoEditTriggers);
    // The editable flag is also set or cleared on each node present now, because a node without it
    // cannot be edited whatever the triggers are.
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
      Qt::ItemFlags f = (*it)->flags();
      (*it)->setFlags(v >= 1 ? f | Qt::ItemIsEditable : f & ~Qt::ItemIsEditable);
    }
    return true;
  }
  void Clear(Part& p) override { T(p)->clear(); }
  // Node i in tree order is selected and clicked.
  bool Choose(Part& p, int i) override {
    QTreeWidgetItem* item = TreeItemAt(T(p), i);
    if (!item) return false;
    T(p)->setCurrentItem(item);
    std::string path = TreePathOf(item);
    // The click event carries the chosen node's path, like the change event that setCurrentItem
    // may send just before it.
    PartsEvent(p.id, kSlotClick, [path](TMiroBase& m) { SetEventValue(m, path); });
    return true;
  }
};

// ---- tab pages ----

class TabsKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string&) override {
    auto* t = new QTabWidget(parent);
    int id = p.id;
    // Fires for user clicks, SetValue and Choose, and whenever adding or removing pages changes
    // the current index.
    QObject::connect(t, &QTabWidget::currentChanged, t, [id] { PartsEvent(id, kSlotChange); });
    return t;
  }
  static QTabWidget* T(Part& p) { return static_cast<QTabWidget*>(p.widget()); }
  std::optional<std::string> Text(Part& p) override {
    std::string out;
    // Each tab caption followed by CR LF.
    for (int i = 0; i < T(p)->count(); ++i) out += FromQString(T(p)->tabText(i)) + "\r\n";
    return out;
  }
  bool SetText(Part& p, const std::string& text) override {
    QTabWidget* t = T(p);
    std::vector<std::string> lines = SplitLines(text);
    int n = static_cast<int>(lines.size());
    // Existing tabs are renamed in place, new ones get an empty page, and surplus tabs go from the
    // end: with two lines of text, three tabs become two, tabs 0 and 1 renamed and tab 2 removed
    // with its parts.
    for (int i = 0; i < n; ++i) {
      if (i < t->count()) t->setTabText(i, ToQString(lines[i]));
      else t->addTab(new QWidget, ToQString(lines[i]));
    }
    while (t->count() > n) RemoveTabPage(t, t->count() - 1);
    return true;
  }
  std::optional<int> Value(Part& p) override { return T(p)->currentIndex(); }
  bool SetValue(Part& p, int v) override {
    // Out-of-range values are ignored.
    if (v >= 0 && v < T(p)->count()) T(p)->setCurrentIndex(v);
    return true;
  }
  bool Choose(Part& p, int i) override {
    if (i < 0 || i >= T(p)->count()) return false;
    T(p)->setCurrentIndex(i);
    // Unlike SetValue, an out-of-range index reports false; the change event comes from
    // currentChanged.
    return true;
  }
  // New children go onto the page shown at the time.
  QWidget* ClientArea(Part& p) override { return T(p)->currentWidget(); }
  std::vector<QWidget*> ClientAreas(Part& p) override {
    std::vector<QWidget*> pages;
    // Every page in tab order, so callers can visit pages that are not shown.
    for (int i = 0; i < T(p)->count(); ++i) pages.push_back(T(p)->widget(i));
    return pages;
  }
};

// ---- scroll bar ----

class BarKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string&) override {
    auto* b = new QScrollBar(Qt::Horizontal, parent);
    // Values run from 0 to 100, the bounds SetValue clamps to.
    b->setRange(0, 100);
    int id = p.id;
    // valueChanged also fires for SetValue, so program changes are reported like drags.
    QObject::connect(b, &QScrollBar::valueChanged, b, [id] { PartsEvent(id, kSlotChange); });
    return b;
  }
  static QScrollBar* B(Part& p) { return static_cast<QScrollBar*>(p.widget()); }
  std::optional<int> Value(Part& p) override { return B(p)->value(); }
  bool SetValue(Part& p, int v) override {
    // Negative values are ignored and others clamped, so 150 becomes 100.
    if (v >= 0) B(p)->setValue(std::clamp(v, B(p)->minimum(), B(p)->maximum()));
    return true;
  }
};

}  // namespace

void RemoveTabPage(QTabWidget* tabs, int index) {
  QWidget* page = tabs->widget(index);
  if (!page) return;
  // The parts on the page go with it, entries and words too.
  if (Parts* parts = CurrentParts()) parts->DestroyOn(page);
  tabs->removeTab(index);
  // The page disappears at once but is deleted only when control returns to the event loop.
  page->hide();
  page->deleteLater();
}

KindImpl* ListKinds(PartKind kind) {
  // One shared instance per kind; other kinds yield nullptr.
  static ListKind list;
  static GridKind grid;
  static TreeKind tree;
  static TabsKind tabs;
  static BarKind bar;
  switch (kind) {
    case kPartList: return &list;
    case kPartGrid: return &grid;
    case kPartTree: return &tree;
    case kPartTabs: return &tabs;
    case kPartBar: return &bar;
    default: return nullptr;
  }
}

}  // namespace miro
