/*
 * Gives the console form of the debug dialog, the notepad and the error dialog that offers
 * debugging, and writes their dialog-log lines for both modes. ConsoleDebugDialog prints Picture,
 * a text copy of the debug view built from Cell-escaped values. It then loops over answers taken
 * from the scripted list or, only when standard input is a terminal, from a typed line, and
 * MatchButton maps each answer to a Button. Sync and help act and then ask again, while the other
 * buttons and unmatched answers end the loop. The memo and error dialogs each take a single
 * scripted answer and never read standard input.
 */
#include "gui/debug_console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/sjis.h"
#include "core/stopsignal.h"
#include "gui/console_dialogs.h"
#include "gui/dialog_log.h"
#include "net/editor_link.h"

namespace miro {
namespace {

constexpr size_t kMaxCellCharacters = 100;

void WriteError(const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// One grid cell on one line: line breaks and tabs written as \n and \t, and
// a long value cut after kMaxCellCharacters characters.
std::string Cell(const std::string& cp932) {
  std::string utf8 = SjisToUtf8(cp932);
  std::string out;
  size_t characters = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // A byte counts as a new character unless it is a UTF-8 continuation byte (10xxxxxx). When the
    // 101st character starts, "..." is appended and the rest is dropped, so a 150-character value
    // shows its first 100 characters and "...".
    if ((c & 0xC0) != 0x80 && ++characters > kMaxCellCharacters) {
      out += "...";
      break;
    }
    if (c == '\r') {
      // CR LF counts as one break and is written as a single \n.
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
      out += "\\n";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Picture(const DebugView& view) {
  std::string out = "デバッグダイアログ\n現在の実行行:" + std::to_string(view.line) + "\n実行制御:\n";
  for (size_t i = 0; i < view.runControl.size(); ++i)
    out += (i + 1 == view.runControl.size() ? "> " : "  ") + Cell(view.runControl[i]) + "\n";
  out += "変数:\n  名前\t値\t型/説明\t宣言レベル\n";
  auto rows = VisibleRows(view, DebugFilter{});
  // A negative result from FindRow marks no row, because no index equals it.
  int selected = FindRow(rows, view.find);
  for (size_t i = 0; i < rows.size(); ++i) {
    const DebugRow& r = *rows[i];
    out += static_cast<int>(i) == selected ? "> " : "  ";
    out += Cell(r.name) + "\t" + Cell(r.value) + "\t" + Cell(r.type) + "\t" +
           std::to_string(r.level) + "\n";
  }
  return out;
}

// The buttons, in the order of their numbers.
enum class Button { kContinue, kLineByLine, kStop, kSync, kHelp, kNone };

// Accepts the bare text, the text with its key suffix, or the button's number counted from 1. The
// order of kNames must therefore match the numbers in ReadTerminalLine's prompt.
Button MatchButton(std::string_view answer) {
  struct Name {
    const char* text;
    const char* key;
    Button button;
  };
  static const Name kNames[] = {
      {"連続実行", "(&O)", Button::kContinue}, {"一行毎に実行", "(&L)", Button::kLineByLine},
      {"実行中断", "(&C)", Button::kStop},     {"エディタと同期", "(&E)", Button::kSync},
      {"？", "", Button::kHelp},
  };
  answer = Trim(answer);
  for (size_t i = 0; i < std::size(kNames); ++i) {
    std::string text = kNames[i].text;
    if (answer == text || answer == text + kNames[i].key || answer == std::to_string(i + 1))
      return kNames[i].button;
  }
  return Button::kNone;
}

std::optional<std::string> ReadTerminalLine() {
  // Without a terminal no line is read, so a piped standard input is never consulted by this
  // dialog.
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  WriteError("1:連続実行 2:一行毎に実行 3:実行中断 4:エディタと同期 5:？ > ");
  return ReadInputLine();
}

const char* ChoiceName(DebugChoice choice) {
  switch (choice) {
    case DebugChoice::kContinue: return "連続実行";
    case DebugChoice::kLineByLine: return "一行毎に実行";
    case DebugChoice::kStop: return "実行中断";
    case DebugChoice::kClosed: break;
  }
  return "(none)";
}

}  // namespace

DebugChoice ConsoleDebugDialog(const DebugView& view) {
  WriteError(Picture(view));
  DebugChoice choice = DebugChoice::kClosed;
  while (true) {
    std::optional<std::string> answer = NextScriptedAnswer();
    if (!answer) answer = ReadTerminalLine();
    if (!answer) {
      // End of input goes on running; a stop signal leaves the dialog
      // unanswered and the run loop stops at the next statement.
      choice = StopRequested() ? DebugChoice::kClosed : DebugChoice::kContinue;
      break;
    }
    Button b = MatchButton(*answer);
    if (b == Button::kSync) {
      // Sync and help do not end the dialog: each one uses up an answer, and the loop asks again.
      ShowRowInEditor(view.line + 1);
      continue;
    }
    if (b == Button::kHelp) {
      ConsoleMessage(DebugHelpText());
      LogDialog("message", DebugHelpText());
      continue;
    }
    // An answer that names no button leaves choice at kClosed.
    if (b == Button::kContinue) choice = DebugChoice::kContinue;
    if (b == Button::kLineByLine) choice = DebugChoice::kLineByLine;
    if (b == Button::kStop) choice = DebugChoice::kStop;
    break;
  }
  LogDebugDialog(view, choice);
  return choice;
}

MemoResult ConsoleMemoDialog(const std::string& caption, const std::string& text) {
  ConsoleMessage(text);
  MemoResult result{text, false};
  bool edited = false;
  if (auto answer = NextScriptedAnswer()) {
    std::string_view a = Trim(*answer);
    // Only the trimmed answer is compared, but the untrimmed answer, converted from UTF-8 to
    // CP932, is what replaces the text. With no scripted answer, the text stays as shown and is
    // logged as not edited.
    if (a == "キャンセル" || a == "キャンセル(&C)") {
      result = {std::string(), true};
    } else if (a != "OK" && a != "&OK") {
      result.text = Utf8ToSjis(*answer);
      edited = true;
    }
  }
  LogMemoDialog(caption, result, edited);
  return result;
}

ErrorChoice ConsoleDebuggableErrorDialog(std::string_view log) {
  std::string text = ConsoleText(log);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  WriteError(text + "\n");
  auto answer = NextScriptedAnswer();
  std::string_view a = answer ? Trim(*answer) : std::string_view{};
  ErrorChoice choice = ErrorChoice::kStop;
  // The two word sets do not overlap, so at most one of these lines changes choice. Any other
  // answer, or none, keeps kStop.
  if (a == "実行を続ける" || a == "実行を続ける(&O)" || a == "continue") choice = ErrorChoice::kContinue;
  if (a == "デバッグする" || a == "デバッグする(&D)" || a == "debug") choice = ErrorChoice::kDebug;
  // This array is indexed by the ErrorChoice value, so its order must match the order of that
  // enum.
  const char* names[] = {" -> continue", " -> debug", " -> stop"};
  LogDialog("error", log.substr(0, log.find_first_of("\r\n")), names[static_cast<int>(choice)]);
  return choice;
}

void LogDebugDialog(const DebugView& view, DebugChoice choice) {
  std::string text = SJ("現在の実行行:") + std::to_string(view.line);
  // The find text is added only when the view carries one.
  if (!view.find.empty()) text += SJ(" 検索:") + view.find;
  LogDialog("debug", text, std::string(" -> ") + ChoiceName(choice));
}

void LogMemoDialog(const std::string& caption, const MemoResult& result, bool edited) {
  const char* suffix = result.cancelled ? " -> キャンセル" : edited ? " -> OK (edited)" : " -> OK";
  LogDialog("memo", caption, suffix);
}

}  // namespace miro
