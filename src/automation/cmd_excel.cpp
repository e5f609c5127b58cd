// Spreadsheets: the エクセル commands, each a few late-bound calls on the
// spreadsheet application and the workbook and sheet they keep.
#include "automation/families.h"
#include "automation/servers.h"
#include "automation/session.h"
#include "automation/workbook.h"
#include "core/coords.h"
#include "core/csv.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "system/syscmd.h"

namespace miro {
namespace {

using automation::Session;
using automation::SessionOf;
using ole::Variant;

template <class F>
void Trap(TMiroBase& m, F&& calls) {
  // Only ole::AutomationError is turned into a raised error with the spreadsheet prefix; other
  // exceptions pass through.
  try {
    calls();
  } catch (const ole::AutomationError& e) {
    m.Raise(SJ("Excelのエラー。") + e.what());
  }
}

// The cell at point (x, y): row y + 1, column x + 1.
Variant CellAt(const Variant& sheet, std::pair<int, int> p) {
  // Points are zero-based (x, y), while Cells takes one-based row then column: (2, 0) becomes
  // Cells(1, 3).
  return sheet.Get("Cells", {p.second + 1, p.first + 1});
}

// True when the program may write the file.
bool ConfirmSave(TMiroBase& m, const std::string& path) {
  // ConfirmFileOperation returning true means the write must not happen, hence the negation.
  return !ConfirmFileOperation(m, path, syscmd::Quoted(path) + SJ("へ書き込みます。"));
}

void Start(TMiroBase& m) {
  Session& s = SessionOf(m);
  Trap(m, [&] {
    // The commands below call through xlApp, xlBook and xlSheet, which Start fills in this order;
    // Open also calls through xlApp, so Start must run before it.
    s.xlServer = office::StartServer("Excel.Application");
    s.xlApp = s.xlServer.Get("Application");
    s.xlApp.Put("Visible", true);
    s.xlApp.Get("Workbooks").Call("Add");
    s.xlBook = s.xlApp.Get("ActiveWorkbook");
    s.xlSheet = s.xlApp.Get("ActiveSheet");
  });
}

void Open(TMiroBase& m) {
  // The path is passed through syscmd::FileToRead before the workbook call.
  std::string path = syscmd::FileToRead(m, m.GetArgString());
  Session& s = SessionOf(m);
  Trap(m, [&] {
    s.xlApp.Get("WorkBooks").Call("Open", {path});
    s.xlBook = s.xlApp.Get("ActiveWorkbook");
    s.xlSheet = s.xlApp.Get("ActiveSheet");
  });
}

void SaveAs(TMiroBase& m, Variant format) {
  std::string path = m.GetArgString();
  Session& s = SessionOf(m);
  // The path is confirmed before any call, so a declined write makes no call to the spreadsheet.
  if (!ConfirmSave(m, path)) return;
  ole::Args args{path};
  // Save passes an empty Variant, so SaveAs gets only the path; SaveCsv adds its format value 6 as
  // a second argument.
  if (!format.IsEmpty()) args.push_back(format);
  Trap(m, [&] { s.xlApp.Get("ActiveWorkbook").Call("SaveAs", args); });
}

void Save(TMiroBase& m) { SaveAs(m, {}); }
void SaveCsv(TMiroBase& m) { SaveAs(m, 6); }

void Quit(TMiroBase& m) {
  Session& s = SessionOf(m);
  Trap(m, [&] {
    // The kept workbook is marked as saved before all workbooks close, then both the application
    // and the server object are told to quit.
    s.xlBook.Put("Saved", true);
    s.xlApp.Get("WorkBooks").Call("Close");
    s.xlApp.Call("Quit");
    s.xlServer.Call("Quit");
  });
}

void Print(TMiroBase& m) {
  Session& s = SessionOf(m);
  Trap(m, [&] { s.xlSheet.Call("PrintOut"); });
}

void PrintPreview(TMiroBase& m) {
  Session& s = SessionOf(m);
  Trap(m, [&] { s.xlSheet.Call("PrintPreview"); });
}

void Paste(TMiroBase& m) {
  Session& s = SessionOf(m);
  Trap(m, [&] { s.xlSheet.Call("Paste"); });
}

void SetCell(TMiroBase& m) {
  std::string value = m.GetArgString();
  auto point = ParsePoint(m, m.GetArgString());
  Session& s = SessionOf(m);
  Trap(m, [&] { CellAt(s.xlSheet, point).Put("value", value); });
}

void GetCell(TMiroBase& m) {
  // The target variable may be null; the cell is still read, but its text is then discarded.
  THashNode* target = m.GetArgWord(true);
  auto point = ParsePoint(m, m.GetArgString());
  Session& s = SessionOf(m);
  Trap(m, [&] {
    std::string text = CellAt(s.xlSheet, point).Get("value").Text();
    if (target) target->SetValue(std::move(text));
  });
}

void ActivateBookSheet(TMiroBase& m) {
  std::string sheet = m.GetArgString();
  std::string book = m.GetArgString();
  Session& s = SessionOf(m);
  Trap(m, [&] {
    // The sheet name is read before the book name. After activation, xlBook comes from the
    // application and xlSheet from that book.
    s.xlApp.Get("WorkBooks", {book}).Get("WorkSheets", {sheet}).Call("Activate");
    s.xlBook = s.xlApp.Get("ActiveWorkbook");
    s.xlSheet = s.xlBook.Get("ActiveSheet");
  });
}

void ActivateSheet(TMiroBase& m) {
  std::string sheet = m.GetArgString();
  Session& s = SessionOf(m);
  Trap(m, [&] {
    s.xlApp.Get("ActiveWorkBook").Get("WorkSheets", {sheet}).Call("Activate");
    s.xlSheet = s.xlBook.Get("ActiveSheet");
  });
}

void SelectCells(TMiroBase& m) {
  // The end point is read before the start point, matching the argument order in the command
  // table.
  auto last = ParsePoint(m, m.GetArgString());
  auto first = ParsePoint(m, m.GetArgString());
  Session& s = SessionOf(m);
  Trap(m, [&] { s.xlSheet.Get("Range", {CellAt(s.xlSheet, first), CellAt(s.xlSheet, last)}).Call("Select"); });
}

// At most this many cells are read or written by one whole-range command.
constexpr int64_t kMaxRangeCells = 10'000'000;

void GetRange(TMiroBase& m) {
  // Plain integers rather than structured bindings: lambdas capture them
  // on every compiler.
  auto last = ParsePoint(m, m.GetArgString());
  auto first = ParsePoint(m, m.GetArgString());
  int x1 = first.first, y1 = first.second, x2 = last.first, y2 = last.second;
  Session& s = SessionOf(m);
  // A range whose end lies left of or above its start gives an empty result without calling the
  // spreadsheet.
  if (x2 < x1 || y2 < y1) return m.SetResult("", "s");
  // The product is computed in 64 bits so that a huge span cannot overflow int before it is
  // compared.
  if (int64_t{x2 - x1 + 1} * (y2 - y1 + 1) > kMaxRangeCells) m.Raise(SJ("Excelのエラー。範囲が大きすぎます。"));
  Trap(m, [&] {
    TCsvDb table;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) table.SetCell(y - y1, x - x1, CellAt(s.xlSheet, {x, y}).Get("value").Text());
    m.SetResult(table.Write(), "s");
  });
}

void SetRange(TMiroBase& m) {
  auto point = ParsePoint(m, m.GetArgString());
  int x = point.first, y = point.second;
  std::string text = m.GetArgString();
  Session& s = SessionOf(m);
  TCsvDb table;
  table.Read(text);
  // Every row is written out to the table's width, starting at the given point, so row i and
  // column j land at (x + j, y + i).
  int width = table.Width();
  // The size check runs after the CSV is parsed but before any cell is written, so an oversized
  // table changes nothing.
  if (int64_t{width} * table.RowCount() > kMaxRangeCells) m.Raise(SJ("Excelのエラー。範囲が大きすぎます。"));
  Trap(m, [&] {
    for (int i = 0; i < table.RowCount(); ++i)
      for (int j = 0; j < width; ++j) CellAt(s.xlSheet, {x + j, y + i}).Put("value", table.Cell(i, j));
  });
}

void RunMacro(TMiroBase& m) {
  std::string macro = m.GetArgString();
  Session& s = SessionOf(m);
  // The macro name is passed as given as the single argument of Run.
  Trap(m, [&] { s.xlApp.Call("Run", {macro}); });
}

// Each entry gives the command name, its argument pattern, its number, its handler and its help
// text.
constexpr CommandDef kCommands[] = {
    {"エクセル起動", "0", 109, Start,
     "Starts the spreadsheet with a new workbook (a built-in workbook model on Linux)."},
    {"エクセル開く", "?を", 110, Open, "Opens the workbook file を (xlsx, xls, csv ...)."},
    {"エクセル保存", "?へ", 111, Save, "Saves the workbook as the file へ."},
    {"エクセルCSV形式保存", "?へ", 454, SaveCsv, "Saves the active sheet as the CSV file へ."},
    {"エクセル終了", "0", 112, Quit, "Closes the spreadsheet without saving."},
    {"エクセル印刷", "0", 133, Print, "Prints the active sheet."},
    {"エクセル印刷プレビュー", "0", 537, PrintPreview, "Shows the print preview of the active sheet."},
    {"エクセル貼り付け", "0", 536, Paste, "Pastes the clipboard text into the selected cells."},
    {"エクセル設定", "?を,?に", 113, SetCell, "Sets the cell at the point を ((x,y) from 0) to に."},
    {"エクセル得る", "?を,?に", 114, GetCell,
     "Reads the cell at the point を ((x,y) from 0) into the variable に."},
    {"エクセルアクティブ", "?の,?を", 533, ActivateBookSheet, "Activates the sheet を of the workbook の."},
    {"エクセルシートアクティブ", "?を", 534, ActivateSheet, "Activates the sheet を of the active workbook."},
    {"エクセルセル選択", "?から,?を", 535, SelectCells, "Selects the cells from the point から to the point を."},
    {"エクセル一括取得", "?から,?を", 539, GetRange,
     "Returns the cells from the point から to the point を as CSV."},
    {"エクセル一括設定", "?を,?へ", 538, SetRange,
     "Writes the CSV table を into the cells starting at the point へ."},
    {"エクセルマクロ実行", "?を", 115, RunMacro, "Runs the spreadsheet macro を."},
};

}  // namespace

// The family registers the spreadsheet commands above under the name "excel".
const CommandFamily kExcelFamily{"excel", kCommands, {}};

}  // namespace miro
