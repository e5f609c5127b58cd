#include "system/sqlite_api.h"

#include <dlfcn.h>

namespace miro {
namespace {

bool Fill(SqliteApi& api) {
  void* lib = ::dlopen(kSqliteLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool complete = true;
#define MIRO_SQLITE_LOOKUP(name)                                                            \
  api.name = reinterpret_cast<decltype(&::sqlite3_##name)>(::dlsym(lib, "sqlite3_" #name)); \
  complete = complete && api.name;
  MIRO_SQLITE_FUNCTIONS(MIRO_SQLITE_LOOKUP)
#undef MIRO_SQLITE_LOOKUP
  return complete;  // the library stays open for the rest of the run
}

}  // namespace

const SqliteApi* SqliteLibrary() {
  static SqliteApi api;
  static const bool loaded = Fill(api);
  return loaded ? &api : nullptr;
}

}  // namespace miro
