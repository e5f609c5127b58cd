// The debug dialog, the notepad and the error dialog of debug mode in
// console mode (see console_dialogs.h for the answers).
//
// The debug dialog writes a compact picture on standard error: the current
// line, the run-control list, and the variable grid under its default
// filters (local variables shown, parts and system variables not), one row
// per line with its four columns separated by tabs; "> " marks the selected
// record and row. The answer is the next scripted one, else a line typed
// when standard input is a terminal: "連続実行", "一行毎に実行",
// "実行中断", "エディタと同期", "？" (with or without their "(&X)", or their
// numbers 1 to 5). The last two act and ask again. No answer left means
// "連続実行"; an answer that names no button closes the dialog as its
// frame's close box does (line stop unchanged).
//
// The notepad writes its text on standard output. The next scripted answer
// is the edited text: "OK" keeps the text as shown, "キャンセル" cancels
// (the memo is then empty), anything else replaces the text, so an empty
// answer stands for a user who deleted it all. No answer left means "OK".
#pragma once
#include <string>
#include <string_view>

#include "core/debug_view.h"
#include "core/host.h"

namespace miro {

DebugChoice ConsoleDebugDialog(const DebugView& view);
MemoResult ConsoleMemoDialog(const std::string& caption, const std::string& text);
// The error log on standard error; "実行を続ける" continues, "デバッグする"
// debugs, anything else (or nothing) stops.
ErrorChoice ConsoleDebuggableErrorDialog(std::string_view log);

// The dialog log's lines of these dialogs, in both modes:
//   debug: 現在の実行行:N[ 検索:<find>] -> <連続実行|一行毎に実行|実行中断|(none)>
//   memo: <caption> -> <OK|OK (edited)|キャンセル>
void LogDebugDialog(const DebugView& view, DebugChoice choice);
void LogMemoDialog(const std::string& caption, const MemoResult& result, bool edited);

}  // namespace miro
