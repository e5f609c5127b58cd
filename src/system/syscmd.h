// What the file command families share: argument readings, the messages
// that several commands raise, and the lookup of files to read.
#pragma once
#include <string>
#include <string_view>

#include "core/interp.h"

namespace miro::syscmd {

// The evaluated argument with bytes 0x00-0x20 removed at both ends.
std::string GetArgTrimmed(TMiroBase& m);

// "ファイル"NAME"の、読み込みか書き込みに、失敗しました。" (+ more).
std::string ReadWriteError(std::string_view name, std::string_view more = {});
// "ファイル"NAME"が、ありません。"
std::string MissingFile(std::string_view name);

// A file a command reads: taken out of the resource container when packed
// there, else found with ResolveFileName.
std::string FileToRead(TMiroBase& m, const std::string& name);

// それ := text, tagged "e" when it begins with "$" or a digit, else "s";
// an empty text keeps the tag それ had.
void SetGuessedResult(TMiroBase& m, std::string text);

// "1" or "0" with the number tag.
void SetFlag(TMiroBase& m, bool on);

// "\"" + text + "\"".
std::string Quoted(std::string_view text);

}  // namespace miro::syscmd
