// The table filled from the linked library (the self-extracting stub).
#include "archive/archive_api.h"

namespace miro::arc {

const ArchiveApi* Api() {
  static const ArchiveApi api = [] {
    ArchiveApi a;
#define MIRO_ARCHIVE_DIRECT(name) a.name = &::name;
    MIRO_ARCHIVE_FUNCTIONS(MIRO_ARCHIVE_DIRECT)
#undef MIRO_ARCHIVE_DIRECT
    return a;
  }();
  return &api;
}

}  // namespace miro::arc
