// Folder listings of the file commands. A pattern is a program path whose
// last component is a file mask ("*", "?" for one character, "*.*" for
// every name, ASCII case ignored); a pattern ending in a separator lists
// everything in that folder. Several patterns may be given separated by
// ";". Results are line texts: one name per line, each followed by CR LF.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "text/glob.h"

namespace miro::listing {

// True when a file name holds "*" or "?" (stepping whole characters).
bool HasWildcard(std::string_view name);

// The entries of one pattern, sorted by folded name; folders whose names
// begin with "." are left out.
std::vector<glob::Entry> List(std::string_view pattern);

// Names (without folder) of the files / folders matching each pattern, the
// patterns in the order given.
std::string FileNames(std::string_view patterns);
std::string FolderNames(std::string_view patterns);

// Full paths (the pattern's folder part + the names found) of the files /
// folders matching each pattern's mask in its folder and every folder below
// it, depth first: the matches of a folder, then those of its subfolders.
// Symbolic links to folders are listed but not entered.
std::string AllFiles(std::string_view patterns);
std::string AllFolders(std::string_view patterns);

}  // namespace miro::listing
