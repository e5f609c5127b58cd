// Libraries of heavy components, loaded on first use from the files that
// travel with the runtime.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "gui/browser_api.h"
#include "gui/printer_api.h"
#include "gui/text_editor_api.h"
#include "system/packed.h"

namespace miro {

namespace {

void* OpenTravelling(const char* name) {
  std::string path = packed::TravellingFile(name);
  return path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

MakeTextEditorFn TextEditorFactory() {
  static MakeTextEditorFn factory = [] {
    void* lib = OpenTravelling("libmiro_editor.so");
    return lib ? reinterpret_cast<MakeTextEditorFn>(dlsym(lib, kMakeTextEditorSymbol)) : nullptr;
  }();
  return factory;
}

MakePrinterFn PrinterFactory() {
  static MakePrinterFn factory = [] {
    void* lib = OpenTravelling("libmiro_print.so");
    return lib ? reinterpret_cast<MakePrinterFn>(dlsym(lib, kMakePrinterSymbol)) : nullptr;
  }();
  return factory;
}

MakeBrowserFn BrowserFactory() {
  static MakeBrowserFn factory = [] {
    void* lib = OpenTravelling("libmiro_browser.so");
    return lib ? reinterpret_cast<MakeBrowserFn>(dlsym(lib, kMakeBrowserSymbol)) : nullptr;
  }();
  return factory;
}

}  // namespace miro
