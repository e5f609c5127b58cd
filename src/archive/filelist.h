// The files a pack operation takes: the base folder of the program's file
// lines, and the expansion of each line into files (masks, folders,
// subfolders) as the archiver switches say. Names are CP932 program paths.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "archive/options.h"

namespace miro::arc {

struct FileLines {
  std::string base;                // folder part (with its separator) of the longest line
  std::vector<std::string> lines;  // as given, or relative to base when they began with it
  std::vector<bool> relativeToBase;
};

// The non-empty lines of the list (trimmed as a whole, split at line breaks)
// with the base folder taken off where they begin with it.
FileLines SplitFileLines(std::string_view list);

struct PackItem {
  std::string name;    // as the archive names it (CP932, "\" between folders)
  std::string native;  // the file to read
};

// The files the lines name, sorted and without duplicates (ASCII case
// ignored): a line naming a folder takes all of it when r > 1; otherwise its
// last part is a mask in its folder; with r > 0 the subfolders are searched
// too (when p <= 0 or the mask holds a wildcard). Hidden files only with
// a > 0; folders are never items; symbolic links to folders are not entered.
std::vector<PackItem> ExpandFiles(const FileLines& lines, const ArchiverOptions& o);

// The name stored in an archive: drive, leading separators, "." and ".."
// parts dropped; only the file name when keepPaths is false.
std::string StoredName(std::string_view name, bool keepPaths);

}  // namespace miro::arc
