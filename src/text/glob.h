// Folder listings for the file commands: the entries of one folder whose names
// match a file mask, the way the file search of the platform the programs
// come from lists them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace miro::glob {

struct Entry {
  std::string name;  // CP932; characters CP932 lacks are "?"
  bool folder;
};

// The entries of the folder part of a pattern (up to its last "\" or "/", or
// a drive "X:"; none means the current folder) whose names match the rest as
// a file mask (masks::FileNameMatches); a pattern ending in a separator lists
// everything. Hidden files are listed; folders whose names begin with "." are
// not. Names come sorted ignoring ASCII case; a folder that cannot be read
// lists nothing.
std::vector<Entry> List(std::string_view pattern);

}  // namespace miro::glob
