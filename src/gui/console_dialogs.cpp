/*
 * Implements the console side of the message, choice and error dialogs. Text arrives in CP932, is
 * converted by ConsoleText, and goes out through Write, which flushes at once so a prompt appears
 * before input is read. Answers come from three sources, tried in order: MIROSOKA_CONFIRM, for the
 * four-button confirmation only; then NextScriptedAnswer's single process-wide cursor over
 * MIROSOKA_ANSWERS; then a line from standard input through ConsoleAnswer. MatchAnswer turns an
 * answer into a button index for ConsoleSelect, while ConsoleErrorDialog only checks for the
 * continue words.
 */
#include "gui/console_dialogs.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/sjis.h"
#include "core/stopsignal.h"
#include "gui/dialog_log.h"

namespace miro {
namespace {

void Write(FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Returns an empty view when s holds only blanks; otherwise both ends are stripped, so " 2\r\n"
// becomes "2".
std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Splits on LF and drops one CR before each break, so "a\r\nb\n" gives {"a", "b"}. A final newline
// adds no empty answer, but "a\n\nb" keeps an empty middle answer.
std::vector<std::string> LoadScriptedAnswers() {
  std::vector<std::string> answers;
  const char* env = std::getenv("MIROSOKA_ANSWERS");
  if (!env) return answers;
  std::string_view rest(env);
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    answers.emplace_back(line);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
  }
  return answers;
}

// The confirmation of file operations, answered by MIROSOKA_CONFIRM.
std::optional<int> ConfirmAnswer(const std::vector<std::string>& buttons) {
  static const char* const kWords[] = {"yes", "no", "allyes", "allno"};
  const std::vector<std::string> confirmButtons = {SJ("はい"), SJ("いいえ"),
                                                   SJ("全てはい"), SJ("全ていいえ")};
  const char* env = std::getenv("MIROSOKA_CONFIRM");
  // Only a button list equal to these four texts, in this order, is answered here. The index
  // returned is the position of the word that matches, compared without regard to case.
  if (!env || buttons != confirmButtons) return std::nullopt;
  for (int i = 0; i < 4; ++i)
    if (strcasecmp(env, kWords[i]) == 0) return i;
  return std::nullopt;
}

}  // namespace

std::string ConsoleText(std::string_view cp932) {
  std::string utf8 = SjisToUtf8(cp932);
  std::string out;
  out.reserve(utf8.size());
  // A CR followed by LF is dropped and the LF is kept, while a lone CR becomes LF, so "a\r\nb\rc"
  // gives "a\nb\nc".
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '\r') {
      out += utf8[i];
    } else if (i + 1 >= utf8.size() || utf8[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

void ConsoleMessage(std::string_view cp932) {
  Write(stdout, ConsoleText(cp932) + "\n");
}

std::optional<std::string> NextScriptedAnswer() {
  // The answers are loaded once, on the first call, so later changes to the variable are not seen,
  // and next never rewinds.
  static const std::vector<std::string> answers = LoadScriptedAnswers();
  static size_t next = 0;
  if (next >= answers.size()) return std::nullopt;
  return answers[next++];
}

bool ScriptedAnswersSet() { return std::getenv("MIROSOKA_ANSWERS") != nullptr; }

int MatchAnswer(std::string_view answer, const std::vector<std::string>& buttons) {
  answer = Trim(answer);
  // Button text is tried before numbers, so a button whose text is "2" wins over the second
  // button.
  for (size_t i = 0; i < buttons.size(); ++i)
    if (SjisToUtf8(buttons[i]) == answer) return static_cast<int>(i);
  // Allowing at most nine digits keeps the value below 10^9, so stoul cannot go out of range. With
  // three buttons, "2" gives 1, while "0" and "12" give -1.
  if (answer.empty() || answer.size() > 9 ||
      answer.find_first_not_of("0123456789") != std::string_view::npos)
    return -1;
  size_t number = std::stoul(std::string(answer));
  return number >= 1 && number <= buttons.size() ? static_cast<int>(number - 1) : -1;
}

void ConsolePrompt(std::string_view message, const std::vector<std::string>& choices) {
  std::string text = ConsoleText(message) + "\n";
  for (size_t i = 0; i < choices.size(); ++i)
    text += "  " + std::to_string(i + 1) + ": " + ConsoleText(choices[i]) + "\n";
  Write(stderr, text);
}

std::optional<std::string> ConsoleAnswer() {
  if (auto scripted = NextScriptedAnswer()) return scripted;
  // The "> " marker is written only to a terminal, so piped runs keep standard error free of it.
  if (isatty(STDIN_FILENO)) Write(stderr, "> ");
  std::optional<std::string> line = ReadInputLine();
  if (!line) return line;
  while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  return line;
}

int ConsoleSelect(std::string_view message, const std::vector<std::string>& buttons) {
  // A confirmation answered this way prints no prompt and uses up no scripted line.
  if (auto confirm = ConfirmAnswer(buttons)) return *confirm;
  ConsolePrompt(message, buttons);
  auto answer = ConsoleAnswer();
  return answer ? MatchAnswer(*answer, buttons) : -1;
}

bool ConsoleErrorDialog(std::string_view log) {
  std::string text = ConsoleText(log);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  Write(stderr, text + "\n");
  auto answer = NextScriptedAnswer();
  std::string_view a = answer ? Trim(*answer) : std::string_view{};
  // Any other answer, and no answer at all, stops the program.
  bool resume = a == "実行を続ける" || a == "実行を続ける(&O)" || a == "continue";
  size_t firstBreak = log.find_first_of("\r\n");
  // Only the first line of the error text goes into the dialog log.
  LogDialog("error", log.substr(0, firstBreak), resume ? " -> continue" : " -> stop");
  return resume;
}

}  // namespace miro
