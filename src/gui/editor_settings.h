// The stored form of an editor's settings: a byte stream of tagged fields
// (magic "MTE1", then per field: tag byte, 16-bit little-endian length,
// payload), written to INI files as upper-case hexadecimal, 64 digits per
// line. Reading treats the stream as untrusted: every length and value is
// checked and bad data gives a message, never a crash.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/text_editor_api.h"

namespace miro {

struct Part;

std::string StreamEditorSettings(const EditorSettings& s);
// The settings, or nothing with *error (UTF-8) saying what is wrong.
std::optional<EditorSettings> ReadEditorSettings(std::string_view bytes, std::string* error);

// Bytes as lines of at most 64 upper-case hexadecimal digits.
std::vector<std::string> HexLines(std::string_view bytes);
// Pairs of hexadecimal digits as bytes: an unreadable pair gives 0, a lone
// last digit is left out.
std::string BytesFromHex(std::string_view hex);

// Changes to settings from a text of "key=value" items separated by ";" or
// line breaks (UTF-8): font, size, tab, wrap, numbers, braces, spaces (0/1),
// fore, back, selection, marginfore, marginback (#RRGGBB). False, with
// *error, for an unknown key or a bad value.
bool ApplySettingsText(EditorSettings& s, std::string_view text, std::string* error);

// The settings of a Tエディタ part and their change (kinds_text.cpp).
EditorSettings EditorSettingsOf(Part& p);
void ApplyEditorSettings(Part& p, const EditorSettings& s);

// The edit commands on the text kinds (kinds_text.cpp); false when the
// kind has no text to edit.
enum class EditAction { kUndo, kCut, kCopy, kPaste, kSelectAll };
bool RunEditAction(Part& p, EditAction action);

}  // namespace miro
