/*
 * Fills the office layer's hooks with the window side's services. Clipboard text is converted from
 * UTF-8 to Shift_JIS, and printing and preview go through the interpreter's printer, with failures
 * turned into automation errors. The hooks capture the interpreter by reference, so it must
 * outlive them.
 */
#include "app/office_services.h"

#include <QClipboard>
#include <QGuiApplication>

#include "automation/servers.h"
#include "core/sjis.h"
#include "gui/printing.h"

namespace miro {
namespace {

// Failures of the printer reach the program as the office program's own.
template <typename Fn>
void AsAutomationError(Fn&& fn) {
  // An AutomationError passes through unchanged; any other std::exception is rethrown as one
  // carrying its message.
  try {
    fn();
  } catch (const ole::AutomationError&) {
    throw;
  } catch (const std::exception& e) {
    throw ole::AutomationError(e.what());
  }
}

}  // namespace

void ConnectOfficeServices(TMiroBase& m) {
  office::clipboardText = []() -> std::optional<std::string> {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return std::nullopt;
    return Utf8ToSjis(clipboard->text().toUtf8().toStdString());
  };
  office::printText = [&m](const std::string& title, const std::string& text) {
    AsAutomationError([&] { PrintingOf(m).PrintDocumentText(title, text); });
  };
  office::previewText = [&m](const std::string& title, const std::string& text) {
    AsAutomationError([&] { PrintingOf(m).PreviewDocumentText(title, text); });
  };
}

}  // namespace miro
