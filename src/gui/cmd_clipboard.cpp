// The clipboard: "コピー" puts text on it, "クリップボード取得" takes text
// from it (through the host: QClipboard, which in console mode, on Qt's
// offscreen platform, lives within the process).
#include "gui/families.h"

namespace miro {
namespace {

void Copy(TMiroBase& m) { m.host.SetClipboardText(m.GetArgString()); }

void Paste(TMiroBase& m) { m.SetResult(m.host.ClipboardText(), "s"); }

constexpr CommandDef kCommands[] = {
    {"コピー", "?を", 429, Copy, "Puts the text を on the clipboard."},
    {"クリップボード取得", "", 430, Paste,
     "Returns the text on the clipboard (empty when it holds no text)."},
};

}  // namespace

const CommandFamily kClipboardFamily{"clipboard", kCommands, {}};

}  // namespace miro
