// The program at the head of a self-extracting archive: it finds the
// archive appended to its own file and unpacks it into the folder named on
// its command line, or the current folder, with the runtime's path rules.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "archive/extract.h"

int main(int argc, char** argv) {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::fprintf(stderr, "cannot find my own file\n");
    return 1;
  }
  std::string path(self, static_cast<size_t>(n));
  auto offset = miro::arc::SfxArchiveOffset(path);
  if (!offset) {
    std::fprintf(stderr, "%s: no archive attached\n", path.c_str());
    return 1;
  }
  std::string folder = argc > 1 ? argv[1] : ".";
  miro::arc::ExtractReport r = miro::arc::Extract(path, *offset, folder, true);
  for (const std::string& name : r.refused) std::fprintf(stderr, "not extracted: %s\n", name.c_str());
  if (!r.error.empty()) {
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return 1;
  }
  std::printf("%d file(s) extracted into %s\n", r.files, folder.c_str());
  return r.refused.empty() ? 0 : 2;
}
