// Simple masks: "*" for any run of characters and "?" for one character,
// every other character standing for itself. They decide the "=" comparison
// of texts in table conditions, and, read the way the file search reads them,
// which file names a folder listing takes.
#pragma once
#include <string_view>

namespace miro::masks {

// True when the whole text matches the mask. Characters compare exactly
// (case matters); "*" backtracks fully; a "?" also matches the end of the
// text, so "ab?" matches "ab" and "abc".
bool MaskMatch(std::string_view text, std::string_view mask);

// True when a file name matches a file mask as the file search reads it:
// ASCII letters match either case; "*" as in MaskMatch and "?" for exactly
// one character; a mask
// ending in ".*" also matches names that match the part before it (so "*.*"
// takes every name and "a.*" takes "a"); a mask ending in "." takes only
// names without a dot ("*." takes "README"). An empty mask matches nothing.
bool FileNameMatches(std::string_view name, std::string_view mask);

}  // namespace miro::masks
