// The task-tray icon of the main window, and rounded corners of parts.
#include <QPainterPath>
#include <QRegion>
#include <cmath>

#include "gui/families.h"
#include "gui/part_kind_args.h"
#include "gui/parts.h"
#include "gui/qt_host.h"
#include "gui/tray.h"

namespace miro {
namespace {

void ShowInTray(TMiroBase& m) {
  long double n = std::trunc(m.GetArgNumber());
  TrayOf(PartsOf(m)).SetOn(n != 0);
}

// The window's visible region becomes its rectangle with corners rounded
// by an ellipse of size x size.
void RoundCorners(TMiroBase& m) {
  Part& p = NamedPartArg(m);
  long double n = std::trunc(m.GetArgNumber());
  QWidget* w = p.id == 0 ? &PartsOf(m).host.mainWindow() : p.widget();
  if (!w) return;
  double size = std::clamp(static_cast<double>(n), 0.0, 1e6);
  QRegion region(w->rect());
  if (size > 0) {
    QPainterPath path;
    path.addRoundedRect(QRectF(w->rect()), size / 2, size / 2);
    region = QRegion(path.toFillPolygon().toPolygon());
  }
  w->setMask(region);
  w->update();
}

constexpr CommandDef kCommands[] = {
    {"タスクトレイへアイコン表示", "?", 396, ShowInTray,
     "Shows (non-zero) or removes (0) the program's icon in the task tray."},
    {"オブジェクト丸く", "?で,?の", 440, RoundCorners,
     "Rounds the corners of the part の with corners で pixels wide."},
};

}  // namespace

const CommandFamily kTrayFamily{"tray", kCommands, {}};

}  // namespace miro
