// Writing .xlsx through libxlsxwriter, opened on first use. The library
// writes a file, so the book goes to a file in the private temporary
// folder whose bytes are returned; the caller replaces the target safely.
#include <dlfcn.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include "automation/object.h"
#include "automation/workbook.h"
#include "core/number.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/wholefile.h"

namespace miro::office {
namespace {

#define MIRO_XLSX_FUNCTIONS(X) \
  X(workbook_new)              \
  X(workbook_add_worksheet)    \
  X(workbook_close)            \
  X(worksheet_write_string)    \
  X(worksheet_write_number)    \
  X(worksheet_activate)        \
  X(lxw_strerror)

struct XlsxApi {
#define MIRO_XLSX_MEMBER(name) decltype(&::name) name = nullptr;
  MIRO_XLSX_FUNCTIONS(MIRO_XLSX_MEMBER)
#undef MIRO_XLSX_MEMBER
};

constexpr const char* kLibrary = "libxlsxwriter.so.4";

bool Fill(XlsxApi& api) {
  void* lib = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool complete = true;
#define MIRO_XLSX_LOOKUP(name)                                           \
  api.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)); \
  complete = complete && api.name;
  MIRO_XLSX_FUNCTIONS(MIRO_XLSX_LOOKUP)
#undef MIRO_XLSX_LOOKUP
  return complete;  // stays open for the rest of the run
}

const XlsxApi& Api() {
  static XlsxApi api;
  static const bool loaded = Fill(api);
  if (!loaded) throw ole::AutomationError(SJ("ライブラリ") + kLibrary + SJ("が読み込めません。"));
  return api;
}

// A text that a number writes back exactly is kept as a number, as the
// spreadsheet program keeps what is typed into a cell.
bool IsNumberText(const std::string& v, long double& n) {
  auto real = StrictReal(v);
  if (!real || FormatNumber(*real) != v) return false;
  n = *real;
  return true;
}

void Check(const XlsxApi& x, lxw_error e) {
  if (e != LXW_NO_ERROR) throw ole::AutomationError(SJ("xlsxファイルが書けません。") + x.lxw_strerror(e));
}

}  // namespace

std::string WriteXlsx(const Book& book) {
  const XlsxApi& x = Api();
  std::string temp = ToNativePath(PrivateTempFolder()) + "book-" + std::to_string(::getpid()) + ".xlsx";
  ::unlink(temp.c_str());
  lxw_workbook* wb = x.workbook_new(temp.c_str());
  if (!wb) throw ole::AutomationError(SJ("xlsxファイルが書けません。"));
  std::vector<lxw_worksheet*> sheets;
  try {
    for (const Sheet& s : book.sheets) {
      std::string name = SjisToUtf8(s.name);
      lxw_worksheet* ws = x.workbook_add_worksheet(wb, name.c_str());
      if (!ws) throw ole::AutomationError(SJ("シート名\"") + s.name + SJ("\"はxlsxファイルに使えません。"));
      for (const auto& [key, value] : s.cells) {
        auto row = static_cast<lxw_row_t>(RowOf(key) - 1);
        auto col = static_cast<lxw_col_t>(ColumnOf(key) - 1);
        long double n;
        if (IsNumberText(value, n))
          Check(x, x.worksheet_write_number(ws, row, col, static_cast<double>(n), nullptr));
        else
          Check(x, x.worksheet_write_string(ws, row, col, SjisToUtf8(value).c_str(), nullptr));
      }
      sheets.push_back(ws);
    }
    if (book.active >= 0 && static_cast<size_t>(book.active) < sheets.size())
      x.worksheet_activate(sheets[static_cast<size_t>(book.active)]);
  } catch (...) {
    x.workbook_close(wb);
    ::unlink(temp.c_str());
    throw;
  }
  lxw_error e = x.workbook_close(wb);
  auto bytes = e == LXW_NO_ERROR ? ReadWholeFile(temp) : std::nullopt;
  ::unlink(temp.c_str());
  Check(x, e);
  if (!bytes) throw ole::AutomationError(SJ("xlsxファイルが書けません。"));
  return std::move(*bytes);
}

}  // namespace miro::office
