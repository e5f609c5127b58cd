// The command families of the window side, each registered from the table in
// its own file.
#pragma once
#include "core/interp.h"

namespace miro {

extern const CommandFamily kOutputFamily;     // cmd_output.cpp
extern const CommandFamily kDialogFamily;     // cmd_dialogs.cpp
extern const CommandFamily kClipboardFamily;  // cmd_clipboard.cpp
extern const CommandFamily kPartsFamily;      // cmd_parts.cpp
extern const CommandFamily kImageFormatFamily;  // cmd_imagefmt.cpp
extern const CommandFamily kMenuFamily;       // cmd_menus.cpp
extern const CommandFamily kPartKindsFamily;  // cmd_partkinds.cpp
extern const CommandFamily kEditingFamily;    // cmd_editing.cpp
extern const CommandFamily kTrayFamily;       // cmd_tray.cpp
extern const CommandFamily kDrawFamily;       // cmd_draw.cpp
extern const CommandFamily kImageFamily;      // cmd_images.cpp
extern const CommandFamily kPrintFamily;      // cmd_print.cpp
extern const CommandFamily kBrowserFamily;    // cmd_browser.cpp

}  // namespace miro
