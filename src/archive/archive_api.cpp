#include "archive/archive_api.h"

#include <dlfcn.h>

namespace miro::arc {
namespace {

bool Fill(ArchiveApi& api) {
  void* lib = ::dlopen(kArchiveLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool complete = true;
#define MIRO_ARCHIVE_LOOKUP(name)                                        \
  api.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)); \
  complete = complete && api.name;
  MIRO_ARCHIVE_FUNCTIONS(MIRO_ARCHIVE_LOOKUP)
#undef MIRO_ARCHIVE_LOOKUP
  return complete;  // the library stays open for the rest of the run
}

}  // namespace

const ArchiveApi* Api() {
  static ArchiveApi api;
  static const bool loaded = Fill(api);
  return loaded ? &api : nullptr;
}

}  // namespace miro::arc
