// Commands that serve one part kind: tab pages, tree paths, whole-row
// selection in grids, and the character attributes and saving of rich
// edits.
#include <QCoreApplication>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cmath>
#include <stdexcept>

#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "gui/families.h"
#include "gui/part_kind_args.h"
#include "gui/parts.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"
#include "gui/text_lines.h"
#include "gui/tree_paths.h"
#include "text/rtf_write.h"

namespace miro {
namespace {

// ---- tab pages ----

QTabWidget* TabsArg(TMiroBase& m) {
  // The static_cast on the next line assumes that KindArg returns only a part of kind kPartTabs,
  // which is the kind it is given here along with the error message for any other part.
  Part& p = KindArg(m, kPartTabs, "タブページ部品を指定してください。");
  return static_cast<QTabWidget*>(p.widget());
}

void AddTab(TMiroBase& m) {
  // Arguments come off last first, so the caption の is read before the tab part に; the signature
  // "?に,?の" is popped in reverse.
  std::string caption = m.GetArgString();
  // The new empty QWidget becomes the page, and QTabWidget takes ownership of it; addTab always
  // puts it after the last page.
  TabsArg(m)->addTab(new QWidget, ToQString(caption));
}

void EnableTab(TMiroBase& m) {
  // Only exactly 1 enables the page; 0, 2 or 0.5 all disable it.
  bool on = m.GetArgNumber() == 1;
  QTabWidget* tabs = TabsArg(m);
  int page = tabs->currentIndex();
  // With no pages currentIndex is -1, so the command does nothing.
  if (page < 0) return;
  // Both the tab and its page widget are switched, so the page's contents are greyed out together
  // with its tab.
  tabs->setTabEnabled(page, on);
  tabs->widget(page)->setEnabled(on);
}

void PlaceTabs(TMiroBase& m) {
  std::string side = m.GetArgString();
  QTabWidget* tabs = TabsArg(m);
  // A side other than the four words leaves the position unchanged and raises no error.
  if (side == SJ("上")) tabs->setTabPosition(QTabWidget::North);
  else if (side == SJ("下")) tabs->setTabPosition(QTabWidget::South);
  else if (side == SJ("右")) tabs->setTabPosition(QTabWidget::East);
  else if (side == SJ("左")) tabs->setTabPosition(QTabWidget::West);
}

void RemoveTab(TMiroBase& m) {
  long double n = m.GetArgNumber();
  QTabWidget* tabs = TabsArg(m);
  // std::trunc rounds toward zero, so 2.9 picks page 2 and -0.5 becomes -0, which passes the
  // negative check as page 0.
  long double index = std::trunc(n);
  if (index < 0)
    throw std::out_of_range(SJ("リストのインデックスが範囲を超えています (") +
                            std::to_string(static_cast<long long>(std::max(index, -1e18L))) + ")");
  // An index past the end is ignored: with 3 pages, 3.7 truncates to 3, which is not below count()
  // and removes nothing.
  if (index >= tabs->count()) return;
  RemoveTabPage(tabs, static_cast<int>(index));
}

// ---- trees ----

QTreeWidget* TreeArg(TMiroBase& m) {
  Part& p = NamedPartArg(m);
  // Here the kind test is written out, unlike the other part kinds in this file that use KindArg,
  // and the message is prefixed with KindArgError's text.
  if (p.kind != kPartTree)
    m.Raise(KindArgError(m) + SJ("ツリー部品を指定してください。"));
  return static_cast<QTreeWidget*>(p.widget());
}

void AddTreeItems(TMiroBase& m) {
  std::string text = m.GetArgString();
  QTreeWidget* tree = TreeArg(m);
  // Window messages run before each line (program events that come
  // meanwhile wait for the end of the statement, as always). This is no
  // wait of the program's: the input driver does not act here.
  AddTreePaths(tree, SplitLines(text), [&m] {
    // Events are processed first so that a stop request raised by the window reaches m.Stop before
    // the callback reports it; a false result tells AddTreePaths that the program was stopped.
    QCoreApplication::processEvents();
    return !m.Stop;
  });
}

void SetExpandedBelow(QTreeWidgetItem* item, bool on) {
  item->setExpanded(on);
  // Recursion depth equals the depth of the subtree; each item is set before its children.
  for (int i = 0; i < item->childCount(); ++i) SetExpandedBelow(item->child(i), on);
}

void ExpandTree(TMiroBase& m) {
  std::string path = m.GetArgString();
  QTreeWidget* tree = TreeArg(m);
  if (path.empty()) return tree->expandAll();
  // TreeItemOf gives null for a path that names no node, and then nothing changes.
  if (QTreeWidgetItem* item = TreeItemOf(tree, path)) SetExpandedBelow(item, true);
}

void CollapseTree(TMiroBase& m) {
  std::string path = m.GetArgString();
  QTreeWidget* tree = TreeArg(m);
  if (path.empty()) {
    // An empty path collapses only the top-level items; deeper items keep their own expanded flag,
    // so expanding a top item again shows its children as they were.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) tree->topLevelItem(i)->setExpanded(false);
    return;
  }
  if (QTreeWidgetItem* item = TreeItemOf(tree, path)) SetExpandedBelow(item, false);
}

void DeleteTreeItem(TMiroBase& m) {
  std::string path = m.GetArgString();
  QTreeWidget* tree = TreeArg(m);
  // Deleting a QTreeWidgetItem removes it and all of its children from the tree; deleting null for
  // an unknown path does nothing.
  delete TreeItemOf(tree, path);
}

// ---- grids ----

void GridRowSelect(TMiroBase& m) {
  // The argument is compared as text, so only "1" turns row selection on; " 1" or "1.0" turn it
  // off. EnableTab compares the number instead.
  bool on = m.GetArgString() == "1";
  Part& p = KindArg(m, kPartGrid, "グリッド部品を指定してください。");
  auto* grid = static_cast<QTableWidget*>(p.widget());
  grid->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  // Switching to row mode does not widen an existing selection, so the current row is selected at
  // once; currentRow is -1 when there is none.
  if (on && grid->currentRow() >= 0) grid->selectRow(grid->currentRow());
}

// ---- rich edits ----

QTextEdit* RichArg(TMiroBase& m) {
  Part& p = KindArg(m, kPartRichEdit, "リッチエディタ部品を指定してください。");
  return static_cast<QTextEdit*>(p.widget());
}

void RichSelectionFont(TMiroBase& m) {
  QTextEdit* edit = RichArg(m);
  Parts& parts = PartsOf(m);
  QFont font = parts.CurrentFont();
  QTextCharFormat format;
  format.setFontFamilies({font.family()});
  format.setFontPointSize(font.pointSizeF());
  // Weight is either Bold or Normal, so only the bold flag of the current font carries over.
  format.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
  format.setFontItalic(font.italic());
  format.setFontUnderline(font.underline());
  format.setFontStrikeOut(font.strikeOut());
  format.setForeground(parts.CurrentColor());
  // The merge changes only the properties set above and leaves others, such as the background, as
  // they are.
  edit->mergeCurrentCharFormat(format);
}

rtf::CharFormat RtfFormatOf(const QTextCharFormat& f, const QFont& base, const QColor& ink) {
  // resolve fills properties that the fragment leaves unset from the document's default font.
  QFont font = f.font().resolve(base);
  rtf::CharFormat out;
  out.font = FromQString(font.family());
  // RTF sizes are in half points: 10.5 pt gives 21, and 10.25 pt gives 20.5, which lround rounds
  // to 21.
  out.halfPoints = static_cast<int>(std::lround(font.pointSizeF() * 2));
  // A fragment with no foreground brush takes the edit's palette text colour.
  QColor c = f.foreground().style() == Qt::NoBrush ? ink : f.foreground().color();
  // Packs the colour as 0xRRGGBB: red 0x12, green 0x34, blue 0x56 give 0x123456.
  out.rgb = static_cast<uint32_t>(c.red()) << 16 | static_cast<uint32_t>(c.green()) << 8 |
            static_cast<uint32_t>(c.blue());
  // DemiBold and heavier weights count as bold.
  out.bold = font.weight() >= QFont::DemiBold;
  out.italic = font.italic();
  out.underline = font.underline();
  out.strike = font.strikeOut();
  return out;
}

std::vector<rtf::Run> RtfRunsOf(QTextEdit* edit) {
  std::vector<rtf::Run> runs;
  QFont base = edit->document()->defaultFont();
  QColor ink = edit->palette().color(QPalette::Text);
  for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
    bool empty = true;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      runs.push_back({FromQString(fragment.text()), RtfFormatOf(fragment.charFormat(), base, ink)});
      empty = false;
    }
    // An empty paragraph still gets a run, with the block's format, so its font survives saving
    // and the run below has an element to take the line break.
    if (empty) runs.push_back({"", RtfFormatOf(block.charFormat(), base, ink)});
    // Each paragraph except the last ends with CRLF on its final run; runs.back() always exists
    // because every block pushes at least one run.
    if (block.next().isValid()) runs.back().text += "\r\n";
  }
  return runs;
}

void SaveRich(TMiroBase& m) {
  std::string file = m.GetArgString();
  QTextEdit* edit = RichArg(m);
  // A true result from ConfirmFileOperation stops the command before anything is written.
  if (ConfirmFileOperation(m, file, "\"" + file + SJ("\"へファイル保存します。よろしいですか？")))
    return;
  std::string data = rtf::WriteDocument(RtfRunsOf(edit));
  if (!WriteFileReplacing(OsPathForCreate(file), data))
    throw std::runtime_error(SJ("ファイル\"") + file + SJ("\"を保存できません。"));
}

// Each entry pairs a command word and its particle signature with a number, a handler and a
// description; handlers pop the arguments in reverse signature order.
constexpr CommandDef kCommands[] = {
    {"タブ追加", "?に,?の", 434, AddTab, "Adds a page with the caption の at the end of the tab part に."},
    {"タブ有効変更", "?を,?に", 437, EnableTab,
     "Enables (に is 1) or disables the active page of the tab part を."},
    {"タブ位置変更", "?で,?に", 461, PlaceTabs,
     "Puts the tabs of the tab part で on the side に: 上, 下, 右 or 左."},
    {"タブ削除", "?の,?を", 530, RemoveTab, "Removes page number を (from 0) of the tab part の."},
    {"ツリーアイテム追加", "?に,?の", 449, AddTreeItems,
     "Adds the path lines の (such as 親\\子) to the tree part に."},
    {"ツリー展開", "?の,?を", 451, ExpandTree,
     "Expands the node at the path を of the tree part の and every node below it (all for an empty path)."},
    {"ツリー折りたたむ", "?の,?を", 452, CollapseTree,
     "Collapses the node at the path を of the tree part の and every node below it (all for an empty path)."},
    {"ツリーアイテム削除", "?の,?を", 450, DeleteTreeItem,
     "Deletes the node at the path を of the tree part の with everything below it."},
    {"グリッド一行選択変更", "?で,?に", 462, GridRowSelect,
     "Turns whole-row selection of the grid part で on (に is 1) or off."},
    {"リッチエディタ選択属性変更", "?の", 463, RichSelectionFont,
     "Gives the selection of the rich-edit part の the current text font (文字書体, 文字色)."},
    {"リッチエディタ保存", "?を,?へ", 482, SaveRich,
     "Saves the content of the rich-edit part を as rich text (RTF) into the file へ."},
};

}  // namespace

const CommandFamily kPartKindsFamily{"part kinds", kCommands, {}};

}  // namespace miro
