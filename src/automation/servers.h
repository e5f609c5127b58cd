// The office applications of the object layer, one of each per process:
// "Excel.Application" (workbooks, sheets, cells) and "Word.Application"
// (documents, paragraphs, bookmarks). Starting a server while one is
// running attaches to it, as the automation interface does.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "automation/object.h"

namespace miro::office {

// The running server of the program identifier, or a new one; an unknown
// identifier throws.
ole::Variant StartServer(std::string_view progId);

// What the spreadsheet's paste takes: the clipboard's text (CP932), or
// nothing when there is no clipboard. Set by the window side.
extern std::optional<std::string> (*clipboardText)();

// Used by StartServer.
ole::Variant StartExcel();
ole::Variant StartWord();

}  // namespace miro::office
