// The command reference (docs/reference.md): every command and system
// variable of the registration tables, grouped by family, as Markdown.
#pragma once
#include <string>
#include <vector>

#include "core/interp.h"

namespace miro {

// What the reference shows where a table entry has no summary.
inline constexpr const char* kUndescribed = "(no description)";

std::string ReferenceMarkdown(const std::vector<const CommandFamily*>& families);

}  // namespace miro
