// The fonts of the runtime's own dialogs: the Japanese Gothic faces that
// Debian installs (IPA), standing in for the classic Windows ones.
#pragma once
#include <QFont>

namespace miro {

// "ＭＳ ゴシック" (fixed pitch) at the given point size.
QFont DialogFixedFont(int points);
// "ＭＳ Ｐゴシック" (proportional) at the given point size.
QFont DialogProportionalFont(int points);
// The input-method hints that stand for the IME state of a text field
// (0 closed: Latin input preferred; 1 to 4 open: no preference).
Qt::InputMethodHints ImeHints(int imeState);

}  // namespace miro
