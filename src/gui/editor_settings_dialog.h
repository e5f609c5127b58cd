// The settings dialog of a Tエディタ part: font, size, tab width, wrapping,
// line numbers, brace matching, visible blanks and colours. Console mode
// asks for a settings text (see ApplySettingsText).
#pragma once
#include <optional>

#include "gui/qt_host.h"
#include "gui/text_editor_api.h"

namespace miro {

// The changed settings, or nothing when cancelled. A scripted answer that
// is no settings text throws std::runtime_error with a CP932 message.
std::optional<EditorSettings> AskEditorSettings(QtHost& host, const EditorSettings& current);

}  // namespace miro
