// Part arguments of the commands that serve one part kind, taken as
// written (a backquoted name loses its quotes; a variable may hold the
// name), with the errors those commands report.
#pragma once
#include <string>

#include "gui/parts.h"

namespace miro {

// '"<command>"命令の引数に誤りがあります。' for the running command.
std::string KindArgError(TMiroBase& m);

// Pops a part of the given kind. No such word: KindArgError; a word that is
// no part: '"<name>"は、部品ではありません。'; another kind: KindArgError
// followed by utf8Hint.
Part& KindArg(TMiroBase& m, PartKind kind, const char* utf8Hint);

// Pops any part. No such word: '部品"<name>"が特定できません。'; a word that
// is no part: notPartUtf8 when given, else '"<name>"は、部品ではありません。'.
Part& NamedPartArg(TMiroBase& m, const char* notPartUtf8 = nullptr);

}  // namespace miro
