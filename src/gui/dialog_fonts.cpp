/*
 * Builds the dialogs' fonts, each with a family list ending in a generic monospace or sans-serif
 * fallback, and maps an IME state to Qt input hints.
 */
#include "gui/dialog_fonts.h"

#include <QStringList>

namespace miro {

QFont DialogFixedFont(int points) {
  QFont font(QStringLiteral("IPAGothic"), points);
  font.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                    QStringLiteral("monospace")});
  return font;
}

QFont DialogProportionalFont(int points) {
  QFont font(QStringLiteral("IPAPGothic"), points);
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
                    QStringLiteral("sans-serif")});
  return font;
}

Qt::InputMethodHints ImeHints(int imeState) {
  // Any state outside 1 to 4, 0 and negatives alike, prefers Latin input.
  return imeState >= 1 && imeState <= 4 ? Qt::ImhNone : Qt::ImhPreferLatin;
}

}  // namespace miro
