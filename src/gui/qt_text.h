// The one bridge between CP932 texts and QString, used by every widget.
// A value ends at its first NUL byte. Bytes that are no CP932 character
// travel through Qt as the code points U+DC80..U+DCFF and come back as the
// same bytes, so a text read from a widget that nobody edited is the text
// written into it. Characters that CP932 lacks become "?".
#pragma once
#include <QString>
#include <string>
#include <string_view>

#include "core/sjis.h"

namespace miro {

QString ToQString(std::string_view cp932);
std::string FromQString(const QString& text);

// For multi-line widgets: CR LF and a lone CR become "\n" on the way in,
// "\n" (and the paragraph separator U+2029 of rich edits) becomes CR LF on
// the way out.
QString ToQStringLines(std::string_view cp932);
std::string FromQStringLines(const QString& text);

// CP932 byte offset of a QString position, and back (selections are CP932
// byte offsets, as Shift_JIS edit controls report them).
int ByteOffsetOf(const QString& text, int position);
int PositionOfByteOffset(const QString& text, int byteOffset);

}  // namespace miro
