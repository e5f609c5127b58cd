// The notepad: a modal memo with OK and cancel, and buttons that load the
// memo from a text file and save it to one.
#pragma once
#include <string>

#include "core/host.h"

class QWidget;

namespace miro {

// The memo holds the CP932 text; closing the window by its frame counts as
// OK; cancel empties the memo. The caption is CP932.
MemoResult RunMemoDialog(QWidget* parent, const std::string& caption, const std::string& text);

}  // namespace miro
