// Menus: the main window's menu bar (a QMenuBar inside the window, never
// the desktop's global menu) and the items under it, which are parts of
// kind メニュー (QAction). An item gets its QMenu of children when its
// first child is added; a ポップアップ part is a QMenu itself. "&" in a
// caption marks the access key and "&&" is a literal ampersand, as Qt
// reads them; no access key is ever added on its own.
#pragma once
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <string>

namespace miro {

class MainWindow;
struct Part;

// The main window's menu bar, made on first use.
QMenuBar* MenuBarOf(MainWindow& window);
// The menu of an item's children, made on first use.
QMenu* SubmenuOf(QAction* item, QWidget* owner);
// A new item (or a separator for the caption "-") whose choice fires the
// part's click; check marks only change when the program sets them.
QAction* MakeMenuItem(Part& p, QObject* owner, const std::string& caption);

}  // namespace miro
