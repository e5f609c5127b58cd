// Line layout of texts shown in the main window and in the message box.
// Every text is CP932; every scan steps whole characters.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace miro {

// The longest prefix of at most maxBytes bytes that ends on a character
// boundary.
std::string_view CutAtCharacter(std::string_view text, size_t maxBytes);

// Expands tabs to spaces up to the next multiple of tabWidth, counting the
// column in bytes (a double-byte character counts 2). Every line break (CR LF,
// LF CR, a lone CR or a lone LF) becomes CR LF and resets the column.
std::string ExpandTabs(std::string_view text, int tabWidth);

// Lines split at CR LF, a lone CR or a lone LF; a final line break does not
// start an empty line, so "" has no line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace miro
