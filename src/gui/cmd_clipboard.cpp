// The clipboard: "コピー" puts text on it, "クリップボード取得" takes text
// from it. In console mode (Qt's offscreen platform) it lives within the
// process.
#include <QClipboard>
#include <QGuiApplication>

#include "gui/families.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

void Copy(TMiroBase& m) { QGuiApplication::clipboard()->setText(ToQString(m.GetArgString())); }

void Paste(TMiroBase& m) { m.SetResult(FromQString(QGuiApplication::clipboard()->text()), "s"); }

constexpr CommandDef kCommands[] = {
    {"コピー", "?を", 429, Copy},
    {"クリップボード取得", "", 430, Paste},
};

}  // namespace

const CommandFamily kClipboardFamily{"clipboard", kCommands, {}};

}  // namespace miro
