// The dialogs of console mode: the text of a message goes to standard
// output, the prompt of a question or choice (and the choices, numbered from
// 1) to standard error, so that a program's output stays clean when piped.
//
// Answers, in this order: MIROSOKA_CONFIRM (yes, no, allyes, allno) for the
// four buttons of the file-operation confirmation; the next line of
// MIROSOKA_ANSWERS (one answer per line, one cursor for the whole process,
// shared with GUI mode, where the answer is typed into the real dialog); a
// line read from standard input ("> " is shown first when it is a
// terminal). An answer names a choice by its text or by its number counted
// from 1. No answer left, and the end of input, mean cancel.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace miro {

// CP932 text as UTF-8 for the console; CR LF and lone CR become "\n".
std::string ConsoleText(std::string_view cp932);

// Writes the text and one "\n" to standard output.
void ConsoleMessage(std::string_view cp932);

// The prompt and the numbered choices on standard error.
void ConsolePrompt(std::string_view message, const std::vector<std::string>& choices);
// The next answer (UTF-8, without its line break), or nothing at the end.
std::optional<std::string> ConsoleAnswer();

// Index of the chosen button, or -1 at the end of input or for an answer
// that names no button.
int ConsoleSelect(std::string_view message, const std::vector<std::string>& buttons);

// Writes the log to standard error; true when the next scripted answer is
// "実行を続ける" (or "continue").
bool ConsoleErrorDialog(std::string_view log);

// The next line of MIROSOKA_ANSWERS (UTF-8), or nothing once they are used up.
std::optional<std::string> NextScriptedAnswer();
// True when MIROSOKA_ANSWERS is set: GUI dialogs then answer themselves.
bool ScriptedAnswersSet();

// Button index named by a UTF-8 answer (text or 1-based number), or -1.
int MatchAnswer(std::string_view answer, const std::vector<std::string>& buttons);

}  // namespace miro
