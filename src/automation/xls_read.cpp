// Reading old binary workbooks (.xls) through libfreexl, opened on first
// use. Dates come as ISO texts and are written as the language writes
// dates.
#include <dlfcn.h>
#include <freexl.h>

#include "automation/db_values.h"
#include "automation/object.h"
#include "automation/workbook.h"
#include "core/number.h"
#include "core/sjis.h"

namespace miro::office {
namespace {

// X-macro naming every libfreexl function used here; expanding it once declares the pointer
// members and once looks each name up, so a function added to this list is covered in both places.
#define MIRO_FREEXL_FUNCTIONS(X)      \
  X(freexl_open)                      \
  X(freexl_close)                     \
  X(freexl_get_info)                  \
  X(freexl_get_worksheet_name)        \
  X(freexl_select_active_worksheet)   \
  X(freexl_worksheet_dimensions)      \
  X(freexl_get_cell_value)

struct FreexlApi {
#define MIRO_FREEXL_MEMBER(name) decltype(&::name) name = nullptr;
  MIRO_FREEXL_FUNCTIONS(MIRO_FREEXL_MEMBER)
#undef MIRO_FREEXL_MEMBER
};

constexpr const char* kLibrary = "libfreexl.so.1";

// Opens the library with every symbol bound at once and looks up each listed function. It returns
// false when the library is absent or any single symbol is missing, so a partly filled table is
// not reported as loaded. The handle is not closed here, so the pointers stay usable.
bool Fill(FreexlApi& api) {
  void* lib = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool complete = true;
#define MIRO_FREEXL_LOOKUP(name)                                         \
  api.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)); \
  complete = complete && api.name;
  MIRO_FREEXL_FUNCTIONS(MIRO_FREEXL_LOOKUP)
#undef MIRO_FREEXL_LOOKUP
  return complete;
}

// The function-local statics make the lookup run only on the first call. A failed load is
// remembered, so every later call throws the same error without trying again.
const FreexlApi& Api() {
  static FreexlApi api;
  static const bool loaded = Fill(api);
  if (!loaded) throw ole::AutomationError(SJ("ライブラリ") + kLibrary + SJ("が読み込めません。"));
  return api;
}

[[noreturn]] void Broken() { throw ole::AutomationError(SJ("xlsファイルが読めません。")); }

// Integers and doubles become number text, and shared or inline strings are converted from UTF-8.
// The library's ISO date, datetime and time texts go to the db formatters. Any other type, such as
// an empty cell, gives an empty text.
std::string CellText(const FreeXL_CellValue& v) {
  switch (v.type) {
    case FREEXL_CELL_INT: return std::to_string(v.value.int_value);
    case FREEXL_CELL_DOUBLE: return FormatNumber(v.value.double_value);
    case FREEXL_CELL_TEXT: case FREEXL_CELL_SST_TEXT: return Utf8ToSjis(v.value.text_value);
    case FREEXL_CELL_DATE: case FREEXL_CELL_DATETIME: return db::DateText(v.value.text_value);
    case FREEXL_CELL_TIME: return db::TimeText(v.value.text_value);
    default: return {};
  }
}

}  // namespace

// Selects each worksheet in turn, reads its dimensions and stores every cell inside them with
// 1-based row and column numbers. At most 1000 sheets, kMaxRows rows and kMaxColumns columns are
// read; anything beyond is left out. Any library failure, or a book that ends up with no sheets,
// throws the broken-file error.
Book ReadXls(const std::string& nativePath) {
  const FreexlApi& x = Api();
  const void* h = nullptr;
  if (x.freexl_open(nativePath.c_str(), &h) != FREEXL_OK) {
    // The handle can be set even when opening fails, so it is closed before throwing.
    if (h) x.freexl_close(h);
    Broken();
  }
  // Closes the handle on every exit from this point on, including the throws from Broken().
  struct Close {
    const FreexlApi& x;
    const void* h;
    ~Close() { x.freexl_close(h); }
  } close{x, h};
  unsigned int count = 0;
  if (x.freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) Broken();
  Book book;
  for (unsigned short i = 0; i < count && i < 1000; ++i) {
    const char* name = nullptr;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (x.freexl_get_worksheet_name(h, i, &name) != FREEXL_OK || x.freexl_select_active_worksheet(h, i) != FREEXL_OK ||
        x.freexl_worksheet_dimensions(h, &rows, &columns) != FREEXL_OK)
      Broken();
    Sheet sheet{Utf8ToSjis(name ? name : ""), {}};
    for (unsigned int r = 0; r < rows && r < static_cast<unsigned>(kMaxRows); ++r)
      for (unsigned short c = 0; c < columns && c < kMaxColumns; ++c) {
        FreeXL_CellValue v;
        if (x.freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) Broken();
        sheet.Set(static_cast<int>(r) + 1, c + 1, CellText(v));
      }
    book.sheets.push_back(std::move(sheet));
  }
  if (book.sheets.empty()) Broken();
  return book;
}

}  // namespace miro::office
