// Font names as programs give them. A name is compared with the installed
// font families after the same normalisation on both sides (upper case,
// full width, every space removed); the installed names come from
// fontconfig, which knows each family's localised names too ("IPAゴシック"
// as well as "IPAGothic"). The classic Japanese names of Windows ("ＭＳ
// ゴシック", "ＭＳ 明朝", "ＭＳ Ｐゴシック", ...) stand for the installed IPA
// fonts. The list is gathered once, on first use.
#pragma once
#include <QFont>
#include <QString>
#include <QStringList>

namespace miro {

// The installed family a name stands for, or "" when none.
QString InstalledFontFamily(const QString& name);
// "Default" and the installed families, sorted without regard to case.
QStringList FontFamilyList();

}  // namespace miro
