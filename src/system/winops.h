// Finding, activating and typing into other programs' windows, in the
// language's terms (CP932 texts) over the X11 layer (system/xwin.h).
#pragma once
#include <string>

#include "core/interp.h"
#include "system/xwin.h"

namespace miro::winops {

// A window's title and class name as CP932.
std::string TitleOf(xwin::Handle w);
std::string ClassNameOf(xwin::Handle w);

// The first window among candidates (front to back) whose title and class
// are exactly the ones given (an empty one is not compared); 0 when none.
xwin::Handle FindExact(const std::vector<xwin::Handle>& candidates, const std::string& title,
                       const std::string& cls);

// Finds a top-level window by title and class (exactly; then, for a title,
// the first whose title begins with it or matches it as a wildcard
// pattern) and brings it to the front, waiting up to 512 rounds of 10 ms
// with events delivered. False when none was found or it did not come to
// the front.
bool ActivateWindow(TMiroBase& m, const std::string& title, const std::string& cls);

// Types a key text (system/keytext.h) into the window with the keyboard
// focus. A character that no keysym stands for fails with the range error.
void SendKeyText(TMiroBase& m, const std::string& text);

}  // namespace miro::winops
