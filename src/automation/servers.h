// The office applications of the object layer, one of each per process:
// "Excel.Application" (workbooks, sheets, cells) and "Word.Application"
// (documents, paragraphs, bookmarks). Starting a server while one is
// running attaches to it, as the automation interface does.
#pragma once
#include <functional>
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

// Prints text lines (CP932; CR LF, CR or LF between lines; tabs to the
// next stop) on the printer of the run as one job titled title, without
// the printer dialog; throws ole::AutomationError when it cannot. Set by
// the window side; empty where there is no printing.
extern std::function<void(const std::string& title, const std::string& text)> printText;

// printText, or AutomationError when it is not set.
void PrintLines(const std::string& title, const std::string& text);

// Shows the pages that printText would print for the same text and title,
// modal, until the person closes them; prints nothing. Throws
// ole::AutomationError when it cannot. Set by the window side.
extern std::function<void(const std::string& title, const std::string& text)> previewText;

// previewText, or AutomationError when it is not set.
void PreviewLines(const std::string& title, const std::string& text);

// Used by StartServer.
ole::Variant StartExcel();
ole::Variant StartWord();

}  // namespace miro::office
