// The spreadsheet application of the object layer: the application, its
// workbooks, their sheets and ranges of cells, over the built-in workbook
// (workbook.h).
#include <algorithm>
#include <optional>

#include "automation/servers.h"
#include "automation/workbook.h"
#include "core/csv.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/wholefile.h"
#include "system/fileops.h"
#include "text/tablelib.h"

namespace miro::office {

// Hooks set by the host runtime. While one is unset, Paste, PrintOut or PrintPreview raises an
// automation error.
std::optional<std::string> (*clipboardText)() = nullptr;
std::function<void(const std::string&, const std::string&)> printText;
std::function<void(const std::string&, const std::string&)> previewText;

void PrintLines(const std::string& title, const std::string& text) {
  if (!printText) throw ole::AutomationError(SJ("このランタイムでは印刷できません。"));
  printText(title, text);
}

void PreviewLines(const std::string& title, const std::string& text) {
  if (!previewText) throw ole::AutomationError(SJ("このランタイムでは印刷プレビューを表示できません。"));
  previewText(title, text);
}

namespace {

using ole::Args;
using ole::AutomationError;
using ole::Variant;

class ExcelApplication;
class Workbook;
class Worksheet;

int Index(const Args& args, size_t i, std::string_view member, int limit) {
  long double n = ole::Arg(args, i, member).Number();
  if (n < 1 || n > limit) throw AutomationError(SJ("セルの位置が範囲外です。"));
  return static_cast<int>(n);
}

// The sheet's text as it prints; an empty sheet has nothing to print.
std::string SheetToPrint(const Sheet& sheet) {
  std::string text = PrintedText(sheet);
  if (text.empty()) throw AutomationError(SJ("シート\"") + sheet.name + SJ("\"には印刷する内容がありません。"));
  return text;
}

// A rectangle of cells of one sheet.
class Range : public ole::Dispatch<Range> {
 public:
  // The corners are normalised whatever order they come in: (5,3,2,1) gives rows 2..5 and columns
  // 1..3, keeping r1 <= r2 and c1 <= c2 for every loop over the range.
  Range(std::shared_ptr<Worksheet> sheet, int r1, int c1, int r2, int c2)
      : sheet(std::move(sheet)), r1(std::min(r1, r2)), c1(std::min(c1, c2)), r2(std::max(r1, r2)), c2(std::max(c1, c2)) {}
  // Owning the sheet keeps it alive as long as the range; the sheet holds its book only weakly.
  std::shared_ptr<Worksheet> sheet;
  int r1, c1, r2, c2;

  std::string DefaultText() override;
  static const Member kMembers[];
};

class Worksheet : public ole::Dispatch<Worksheet> {
 public:
  // The book is held weakly so that sheets, owned by their book, do not keep it alive.
  Worksheet(Sheet data, std::weak_ptr<Workbook> book) : data(std::move(data)), book(std::move(book)) {}
  Sheet data;
  std::weak_ptr<Workbook> book;

  std::shared_ptr<Workbook> Book() const;
  std::string DefaultText() override { return data.name; }
  static const Member kMembers[];
};

class Workbook : public ole::Dispatch<Workbook> {
 public:
  explicit Workbook(std::weak_ptr<ExcelApplication> app) : app(std::move(app)) {}
  std::weak_ptr<ExcelApplication> app;
  std::string name, fullName;
  std::vector<std::shared_ptr<Worksheet>> sheets;
  // Zero-based index into sheets; ActiveSheet and SaveBook clamp it into range before use.
  int active = 0;
  // Cleared by Value writes and Paste, set again by SaveBook, and writable by scripts through
  // Saved.
  bool saved = true;
  bool closed = false;  // its application closed it: every member fails

  // Every member read or write on a closed book fails here before the member table is consulted.
  Variant Get(std::string_view member, const Args& args) override {
    if (closed) throw AutomationError(SJ("ブックは閉じられています。"));
    return Dispatch<Workbook>::Get(member, args);
  }
  void Put(std::string_view member, const Args& args, const Variant& value) override {
    if (closed) throw AutomationError(SJ("ブックは閉じられています。"));
    Dispatch<Workbook>::Put(member, args, value);
  }

  // Replaces all sheets with those of book. Each new Worksheet gets a weak pointer to this book
  // through shared_from_this, so the book must already be owned by a shared_ptr, as NewBook
  // ensures.
  void Fill(office::Book book) {
    sheets.clear();
    for (Sheet& s : book.sheets) sheets.push_back(std::make_shared<Worksheet>(std::move(s), weak_from_this_book()));
    active = book.active;
  }
  std::weak_ptr<Workbook> weak_from_this_book() {
    return std::static_pointer_cast<Workbook>(shared_from_this());
  }
  // A number is a 1-based index with its fraction dropped; anything else is matched against sheet
  // names by ASCII case-insensitive comparison, first match winning. A miss throws.
  std::shared_ptr<Worksheet> SheetNamed(const Variant& which) {
    if (which.kind() == Variant::kNumber) {
      long double n = which.Number();
      if (n >= 1 && n <= sheets.size()) return sheets[static_cast<size_t>(n) - 1];
    } else {
      for (auto& s : sheets)
        if (SameTextAscii(s->data.name, which.Text())) return s;
    }
    throw AutomationError(SJ("シート\"") + which.Text() + SJ("\"はありません。"));
  }
  // Copies every sheet's data, so writing the file does not touch the live sheets.
  office::Book Snapshot() const {
    office::Book b;
    for (auto& s : sheets) b.sheets.push_back(s->data);
    b.active = active;
    return b;
  }
  std::string DefaultText() override { return name; }
  static const Member kMembers[];
};

std::shared_ptr<Workbook> Worksheet::Book() const {
  auto b = book.lock();
  // Fails when the book is gone or closed. Range and sheet members call this first so that they
  // stop working once their book is closed.
  if (!b || b->closed) throw AutomationError(SJ("ブックは閉じられています。"));
  return b;
}

class ExcelApplication : public ole::Dispatch<ExcelApplication> {
 public:
  std::vector<std::shared_ptr<Workbook>> books;
  std::shared_ptr<Workbook> active;
  std::shared_ptr<Range> selection;
  bool visible = false;
  // Never decreases, so names go on Book1, Book2, … even after Close.
  int added = 0;  // books made by Add, for their names

  // Requires ownership by a shared_ptr, which StartExcel provides.
  std::shared_ptr<ExcelApplication> Self() { return std::static_pointer_cast<ExcelApplication>(shared_from_this()); }
  std::shared_ptr<Workbook> ActiveBook() {
    if (!active) throw AutomationError(SJ("開いているブックがありません。"));
    return active;
  }
  std::shared_ptr<Workbook> NewBook(std::string name) {
    auto b = std::make_shared<Workbook>(Self());
    b->name = std::move(name);
    books.push_back(b);
    active = b;
    return b;
  }
  std::string DefaultText() override { return "Microsoft Excel"; }
  static const Member kMembers[];
};

// The one application StartExcel hands out; Quit clears it so that the next start makes a new one.
std::shared_ptr<ExcelApplication>& Running() {
  static std::shared_ptr<ExcelApplication> running;
  return running;
}

// ---- ranges ----

std::string Range::DefaultText() {
  // Called only for its closed-book check; the range's value is that of its top-left cell.
  sheet->Book();
  return sheet->data.Get(r1, c1);
}

const Range::Member Range::kMembers[] = {
    {"Value", [](Range& r, const Args&) -> Variant { return r.DefaultText(); },
     [](Range& r, const Args&, const Variant& v) {
       std::string text = v.Text();
       r.sheet->Book();
       // Every cell of the rectangle gets the same text.
       for (int row = r.r1; row <= r.r2; ++row)
         for (int col = r.c1; col <= r.c2; ++col) r.sheet->data.Set(row, col, text);
       // lock is enough here because Book() above has already checked that the book is open.
       if (auto b = r.sheet->book.lock()) b->saved = false;
     }},
    {"Text", [](Range& r, const Args&) -> Variant { return r.DefaultText(); }, nullptr},
    {"Row", [](Range& r, const Args&) -> Variant { return r.r1; }, nullptr},
    {"Column", [](Range& r, const Args&) -> Variant { return r.c1; }, nullptr},
    {"Select", [](Range& r, const Args&) -> Variant {
       auto book = r.sheet->Book();
       auto app = book->app.lock();
       // The application holds the selection, which keeps the range and its sheet alive until
       // Close or Quit.
       if (app) app->selection = std::static_pointer_cast<Range>(r.shared_from_this());
       return true;
     }, nullptr},
};

// ---- sheets ----

std::shared_ptr<Range> CellOf(Worksheet& s, const Variant& v) {
  // A Range object is passed through as it is, even when it belongs to another sheet (the caller
  // checks); otherwise the text is parsed as a cell name.
  if (v.kind() == Variant::kObject) {
    if (auto r = std::dynamic_pointer_cast<Range>(v.ObjectRef())) return r;
  }
  auto [row, col] = ParseCellName(v.Text());
  // ParseCellName gives row 0 for text it cannot read.
  if (!row) throw AutomationError(SJ("セル\"") + v.Text() + SJ("\"がわかりません。"));
  auto self = std::static_pointer_cast<Worksheet>(s.shared_from_this());
  return std::make_shared<Range>(self, row, col, row, col);
}

void ActivateSheet(Worksheet& s) {
  auto book = s.Book();
  for (size_t i = 0; i < book->sheets.size(); ++i)
    if (book->sheets[i].get() == &s) book->active = static_cast<int>(i);
  if (auto app = book->app.lock()) app->active = book;
}

const Worksheet::Member Worksheet::kMembers[] = {
    {"Name", [](Worksheet& s, const Args&) -> Variant { return s.data.name; },
     [](Worksheet& s, const Args&, const Variant& v) { s.data.name = v.Text(); }},
    {"Cells", [](Worksheet& s, const Args& a) -> Variant {
       s.Book();
       // Both arguments are 1-based and bounded by kMaxRows and kMaxColumns.
       int row = Index(a, 0, "Cells", kMaxRows), col = Index(a, 1, "Cells", kMaxColumns);
       return std::make_shared<Range>(std::static_pointer_cast<Worksheet>(s.shared_from_this()), row, col, row, col);
     }, nullptr},
    {"Range", [](Worksheet& s, const Args& a) -> Variant {
       s.Book();
       auto first = CellOf(s, ole::Arg(a, 0, "Range"));
       // Range takes the first argument's top-left and the second's bottom-right, and the
       // constructor reorders them, so a range from (5,5) to (1,1) covers rows and columns 1..5.
       auto last = a.size() > 1 ? CellOf(s, a[1]) : first;
       if (first->sheet.get() != &s || last->sheet.get() != &s)
         throw AutomationError(SJ("別のシートのセルは範囲にできません。"));
       return std::make_shared<Range>(first->sheet, first->r1, first->c1, last->r2, last->c2);
     }, nullptr},
    {"Activate", [](Worksheet& s, const Args&) -> Variant {
       ActivateSheet(s);
       return true;
     }, nullptr},
    {"Select", [](Worksheet& s, const Args&) -> Variant {
       ActivateSheet(s);
       return true;
     }, nullptr},
    {"Paste", [](Worksheet& s, const Args&) -> Variant {
       auto text = clipboardText ? clipboardText() : std::nullopt;
       if (!text) throw AutomationError(SJ("クリップボードが使えません。"));
       auto book = s.Book();
       auto app = book->app.lock();
       int row = 1, col = 1;
       // Pasting starts at the selection's top-left when the selection lies on this sheet,
       // otherwise at row 1, column 1.
       if (app && app->selection && app->selection->sheet.get() == &s) {
         row = app->selection->r1;
         col = app->selection->c1;
       }
       std::vector<std::string> lines = tables::SplitLines(*text);
       // Lines become rows and tabs separate cells; cells past kMaxRows or kMaxColumns are
       // dropped. For example "a\tb\nc" pasted at B2 sets B2=a, C2=b and B3=c.
       for (size_t i = 0; i < lines.size() && row + static_cast<int>(i) <= kMaxRows; ++i) {
         int j = 0;
         for (size_t from = 0;; ++j) {
           size_t tab = lines[i].find('\t', from);
           if (col + j > kMaxColumns) break;
           s.data.Set(row + static_cast<int>(i), col + j, lines[i].substr(from, tab - from));
           if (tab == std::string::npos) break;
           from = tab + 1;
         }
       }
       // The book counts as changed after every paste.
       book->saved = false;
       return true;
     }, nullptr},
    {"PrintOut", [](Worksheet& s, const Args&) -> Variant {
       auto book = s.Book();
       PrintLines(book->name, SheetToPrint(s.data));
       return true;
     }, nullptr},
    {"PrintPreview", [](Worksheet& s, const Args&) -> Variant {
       auto book = s.Book();
       PreviewLines(book->name, SheetToPrint(s.data));
       return true;
     }, nullptr},
};

// ---- workbooks ----

bool IsCsvName(std::string_view path) {
  // Both extensions select CSV, compared without regard to case.
  std::string ext = UpperAscii(ExtractFileExt(path));
  return ext == ".CSV" || ext == ".TXT";
}

void SaveBook(Workbook& b, const std::string& path, int format) {
  // Format 6 forces CSV and 0 chooses by extension; any other value writes xlsx.
  bool csv = format == 6 || (format == 0 && IsCsvName(path));
  std::string bytes;
  if (csv) {
    if (b.sheets.empty()) throw AutomationError(SJ("シートがありません。"));
    // CSV holds only the active sheet, with its index clamped into range.
    bytes = WriteCsv(b.sheets[static_cast<size_t>(std::clamp(b.active, 0, static_cast<int>(b.sheets.size()) - 1))]->data);
  } else {
    bytes = WriteXlsx(b.Snapshot());
  }
  if (!files::SaveFile(path, bytes)) throw AutomationError(SJ("ファイル\"") + path + SJ("\"に保存できません。"));
  // The book takes the new path and file name, so a later Save writes there.
  b.fullName = path;
  b.name = ExtractFileName(path);
  b.saved = true;
}

const Workbook::Member Workbook::kMembers[] = {
    {"Name", [](Workbook& b, const Args&) -> Variant { return b.name; }, nullptr},
    {"FullName", [](Workbook& b, const Args&) -> Variant { return b.fullName.empty() ? b.name : b.fullName; }, nullptr},
    {"Saved", [](Workbook& b, const Args&) -> Variant { return b.saved; },
     [](Workbook& b, const Args&, const Variant& v) { b.saved = v.Truth(); }},
    {"SaveAs", [](Workbook& b, const Args& a) -> Variant {
       std::string path = ole::Arg(a, 0, "SaveAs").Text();
       // The optional second argument is truncated to an int.
       SaveBook(b, path, a.size() > 1 ? static_cast<int>(a[1].Number()) : 0);
       return true;
     }, nullptr},
    {"Save", [](Workbook& b, const Args&) -> Variant {
       // Only books from Open or SaveAs have a path; a book from Add has to use SaveAs first.
       if (b.fullName.empty()) throw AutomationError(SJ("保存先が決まっていません。"));
       SaveBook(b, b.fullName, 0);
       return true;
     }, nullptr},
    {"Worksheets", [](Workbook& b, const Args& a) -> Variant {
       if (a.empty()) throw AutomationError(SJ("シートの名前がありません。"));
       return b.SheetNamed(a[0]);
     }, nullptr},
    {"Sheets", [](Workbook& b, const Args& a) -> Variant { return b.SheetNamed(ole::Arg(a, 0, "Sheets")); }, nullptr},
    {"ActiveSheet", [](Workbook& b, const Args&) -> Variant {
       if (b.sheets.empty()) throw AutomationError(SJ("シートがありません。"));
       return b.sheets[static_cast<size_t>(std::clamp(b.active, 0, static_cast<int>(b.sheets.size()) - 1))];
     }, nullptr},
    {"Activate", [](Workbook& b, const Args&) -> Variant {
       if (auto app = b.app.lock()) app->active = std::static_pointer_cast<Workbook>(b.shared_from_this());
       return true;
     }, nullptr},
};

// ---- the application and its workbooks ----

std::shared_ptr<Workbook> BookNamed(ExcelApplication& app, const Variant& which) {
  if (which.kind() == Variant::kNumber) {
    long double n = which.Number();
    // A number is a 1-based position; text matches a book name with or without its extension, so
    // "data" finds "data.xlsx".
    if (n >= 1 && n <= app.books.size()) return app.books[static_cast<size_t>(n) - 1];
  } else {
    for (auto& b : app.books)
      if (SameTextAscii(b->name, which.Text()) || SameTextAscii(ChangeFileExt(b->name, ""), which.Text())) return b;
  }
  throw AutomationError(SJ("ブック\"") + which.Text() + SJ("\"は開かれていません。"));
}

class Workbooks : public ole::Dispatch<Workbooks> {
 public:
  explicit Workbooks(std::shared_ptr<ExcelApplication> app) : app(std::move(app)) {}
  std::shared_ptr<ExcelApplication> app;
  static const Member kMembers[];
};

office::Book OpenBookFile(const std::string& path) {
  std::string native = OsPath(path);
  // Read whole first, so what is no regular file (a FIFO, a device) or too
  // large is refused before the .xls reader opens it by name.
  auto bytes = ReadWholeFile(native);
  if (!bytes) throw AutomationError(SJ("ファイル\"") + path + SJ("\"が開けません。"));
  // A CSV file becomes one sheet named after the file without its extension.
  if (IsCsvName(path)) return {{ReadCsv(*bytes, ChangeFileExt(ExtractFileName(path), ""))}, 0};
  // A workbook of the newer format under the old name opens too.
  if (UpperAscii(ExtractFileExt(path)) == ".XLS" && !bytes->starts_with("PK\x03\x04")) return ReadXls(native);
  return ReadXlsx(*bytes);
}

const Workbooks::Member Workbooks::kMembers[] = {
    {"Add", [](Workbooks& w, const Args&) -> Variant {
       // A new book is named Book1, Book2 and so on, with three empty sheets and the first one
       // active.
       auto b = w.app->NewBook("Book" + std::to_string(++w.app->added));
       b->Fill({{{"Sheet1", {}}, {"Sheet2", {}}, {"Sheet3", {}}}, 0});
       return b;
     }, nullptr},
    {"Open", [](Workbooks& w, const Args& a) -> Variant {
       std::string path = ole::Arg(a, 0, "Open").Text();
       office::Book data = OpenBookFile(path);
       // The name is the file name; fullName keeps the path as it was given.
       auto b = w.app->NewBook(ExtractFileName(path));
       b->fullName = path;
       b->Fill(std::move(data));
       return b;
     }, nullptr},
    {"Close", [](Workbooks& w, const Args&) -> Variant {
       // Every book is closed, not just one, and objects still held by scripts see closed and
       // fail.
       for (auto& b : w.app->books) b->closed = true;
       w.app->books.clear();
       w.app->active.reset();
       w.app->selection.reset();
       return true;
     }, nullptr},
    {"Count", [](Workbooks& w, const Args&) -> Variant { return static_cast<int>(w.app->books.size()); }, nullptr},
    {"Item", [](Workbooks& w, const Args& a) -> Variant { return BookNamed(*w.app, ole::Arg(a, 0, "Item")); }, nullptr},
};

const ExcelApplication::Member ExcelApplication::kMembers[] = {
    {"Application", [](ExcelApplication& x, const Args&) -> Variant { return x.Self(); }, nullptr},
    {"Visible", [](ExcelApplication& x, const Args&) -> Variant { return x.visible; },
     [](ExcelApplication& x, const Args&, const Variant& v) { x.visible = v.Truth(); }},
    {"Workbooks", [](ExcelApplication& x, const Args& a) -> Variant {
       // With an argument, the matching book is returned directly; without one, a new collection
       // object is made over the same application.
       if (!a.empty()) return BookNamed(x, a[0]);
       return std::make_shared<Workbooks>(x.Self());
     }, nullptr},
    {"ActiveWorkbook", [](ExcelApplication& x, const Args&) -> Variant { return x.ActiveBook(); }, nullptr},
    {"ActiveSheet", [](ExcelApplication& x, const Args&) -> Variant { return x.ActiveBook()->Get("ActiveSheet", {}); }, nullptr},
    {"Selection", [](ExcelApplication& x, const Args&) -> Variant {
       if (!x.selection) throw AutomationError(SJ("選択されたセルがありません。"));
       return x.selection;
     }, nullptr},
    {"Run", [](ExcelApplication&, const Args& a) -> Variant {
       // This member always throws, whatever its arguments.
       throw AutomationError(SJ("マクロ\"") + (a.empty() ? std::string() : a[0].Text()) +
                             SJ("\"は実行できません。このランタイムの表計算はマクロを持ちません。"));
     }, nullptr},
    {"Quit", [](ExcelApplication& x, const Args&) -> Variant {
       for (auto& b : x.books) b->closed = true;
       x.books.clear();
       x.active.reset();
       x.selection.reset();
       // The running instance is cleared only when it is this application.
       if (Running().get() == &x) Running().reset();
       return true;
     }, nullptr},
};

}  // namespace

ole::Variant StartExcel() {
  auto& running = Running();
  // The same application is returned on every call until Quit.
  if (!running) running = std::make_shared<ExcelApplication>();
  return running;
}

ole::Variant StartServer(std::string_view progId) {
  // Program ids are compared by ASCII case-insensitive comparison; any other id raises an error.
  if (SameTextAscii(progId, "Excel.Application")) return StartExcel();
  if (SameTextAscii(progId, "Word.Application")) return StartWord();
  throw ole::AutomationError(SJ("\"") + std::string(progId) + SJ("\"は起動できません。"));
}

}  // namespace miro::office
