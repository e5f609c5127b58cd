// Libraries of heavy components, loaded on first use from the files that
// travel with the runtime.
#include <dlfcn.h>

#include "gui/browser_api.h"
#include "gui/input_api.h"
#include "gui/printer_api.h"
#include "gui/text_editor_api.h"
#include "system/packed.h"

namespace miro {

namespace {

// Resolves symbol in the library opened by packed::OpenTravelling; a library that does not open
// gives null, and so does a symbol dlsym cannot find.
template <typename Fn>
Fn EntryPoint(const char* library, const char* symbol) {
  void* lib = packed::OpenTravelling(library);
  return lib ? reinterpret_cast<Fn>(dlsym(lib, symbol)) : nullptr;
}

}  // namespace

MakeTextEditorFn TextEditorFactory() {
  // The function-local static does the lookup once, so a failed load is kept as null and is not
  // retried on later calls.
  static MakeTextEditorFn factory =
      EntryPoint<MakeTextEditorFn>("libmiro_editor.so", kMakeTextEditorSymbol);
  return factory;
}

MakePrinterFn PrinterFactory() {
  static MakePrinterFn factory = EntryPoint<MakePrinterFn>("libmiro_print.so", kMakePrinterSymbol);
  return factory;
}

namespace {
bool g_browserLoaded = false;
}  // namespace

MakeBrowserFn BrowserFactory() {
  static MakeBrowserFn factory = [] {
    auto fn = EntryPoint<MakeBrowserFn>("libmiro_browser.so", kMakeBrowserSymbol);
    // Set inside the one-time initializer, so BrowserLoaded stays false until BrowserFactory has
    // been called once and the entry point was found.
    g_browserLoaded = fn != nullptr;
    return fn;
  }();
  return factory;
}

bool BrowserLoaded() { return g_browserLoaded; }

MakeInputFn InputFactory() {
  static MakeInputFn factory = EntryPoint<MakeInputFn>("libmiro_input.so", kMakeInputSymbol);
  return factory;
}

}  // namespace miro
