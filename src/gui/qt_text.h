// CP932 <-> QString at the edge between the runtime and Qt.
#pragma once
#include <QString>
#include <string>

#include "core/sjis.h"

namespace miro {

// Bytes that are no CP932 become "?".
inline QString ToQString(const std::string& cp932) {
  return QString::fromStdString(SjisToUtf8(cp932));
}

// Characters that CP932 lacks become "?".
inline std::string FromQString(const QString& text) {
  return Utf8ToSjis(text.toStdString());
}

// For labels and memos: every line break (CR LF or a lone CR) becomes "\n".
inline QString ToQStringLines(const std::string& cp932) {
  QString text = ToQString(cp932);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

}  // namespace miro
