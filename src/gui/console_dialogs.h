// The dialogs of console mode: messages go to standard output, questions are
// answered by the test hooks or from standard input.
//
// Answers to a choice, in this order: MIROSOKA_CONFIRM (yes, no, allyes,
// allno) for the four buttons of the file-operation confirmation; the next
// line of MIROSOKA_ANSWERS (one answer per line, one cursor for the whole
// process); a line read from standard input, after showing the question on
// standard error when standard input is a terminal. An answer names a button
// by its text or by its number counted from 1.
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

// Index of the chosen button, or -1 at the end of input or for an answer
// that names no button.
int ConsoleSelect(std::string_view message, const std::vector<std::string>& buttons);

// Writes the log to standard error; true when the next scripted answer is
// "実行を続ける" (or "continue").
bool ConsoleErrorDialog(std::string_view log);

// The next line of MIROSOKA_ANSWERS (UTF-8), or nothing once they are used up.
std::optional<std::string> NextScriptedAnswer();

// Button index named by a UTF-8 answer (text or 1-based number), or -1.
int MatchAnswer(std::string_view answer, const std::vector<std::string>& buttons);

}  // namespace miro
