/*
 * Routes every runtime dialog either to a console prompt or to a Qt dialog, chosen per call by
 * host.IsConsole(), and logs one line per call. PrepareDialogs and DialogInputOf read the dialog
 * variables from the interpreter into the host's settings and into a DialogInput that callers pass
 * on. Console answers arrive as UTF-8 and are converted to CP932 before they are returned. File
 * chooser answers are checked against the filesystem by ChooserAnswerPaths, relative to the
 * current folder or the folder tree's root. ChooseFiles turns the native paths back into runtime
 * paths.
 */
#include "gui/dialog_layer.h"

#include <unistd.h>

#include <filesystem>

#include "core/interp.h"
#include "core/number.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "gui/console_dialogs.h"
#include "gui/debug_console.h"
#include "gui/dialog_log.h"
#include "gui/dialogs.h"
#include "gui/qt_host.h"

namespace miro {
namespace {

// " -> answer" for the log, its line breaks written as "\n".
std::string Arrow(const std::optional<std::string>& answer) {
  // A missing answer logs as a cancel; every CR is dropped, so CRLF logs as a single \n.
  if (!answer) return " -> (cancel)";
  std::string out = " -> ";
  for (char c : SjisToUtf8(*answer)) {
    if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

std::string CurrentNativeFolder() {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  // A failing current_path falls back to the root folder instead of throwing.
  return error ? std::string("/") : cwd.string();
}

// An answer naming a path (UTF-8, Windows or POSIX style) as an absolute
// native path, relative ones taken from `base`.
std::string AbsoluteNative(const std::string& answer, const std::string& base) {
  // ToNativePath works on CP932, hence the conversion; an empty result gives an empty string,
  // which callers treat as a rejected answer.
  std::string native = ToNativePath(Utf8ToSjis(answer));
  if (native.empty()) return {};
  std::filesystem::path path(native);
  if (!path.is_absolute()) path = std::filesystem::path(base) / path;
  // lexically_normal folds . and .. without touching the disk, then trailing slashes go except on
  // the lone root, so /tmp/ and /tmp/./x/.. both become /tmp.
  std::string out = path.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The names of a file name field: one name, or several each in double
// quotes ("a.txt" "b.txt"), as Qt's file dialog takes them.
std::vector<std::string> NamesOf(const std::string& answer) {
  std::vector<std::string> names;
  size_t first = answer.find_first_not_of(' ');
  // Without a leading quote after spaces, the whole answer is one name, inner spaces included; an
  // all-space answer is one name too.
  if (first == std::string::npos || answer[first] != '"') return {answer};
  // Each pair of quotes gives one name, text between pairs is skipped and an unclosed quote ends
  // the scan. Example: "a.txt" "b.txt" gives a.txt and b.txt.
  for (size_t i = first; i < answer.size();) {
    size_t open = answer.find('"', i);
    if (open == std::string::npos) break;
    size_t close = answer.find('"', open + 1);
    if (close == std::string::npos) break;
    names.push_back(answer.substr(open + 1, close - open - 1));
    i = close + 1;
  }
  return names;
}

bool IsDirectory(const std::string& native) {
  std::error_code error;
  return std::filesystem::is_directory(native, error);
}

bool IsFile(const std::string& native) {
  std::error_code error;
  // Anything that exists and is not a directory counts as a file; filesystem errors count as
  // false.
  return std::filesystem::exists(native, error) && !std::filesystem::is_directory(native, error);
}

const char* ChooserName(FileChooser kind) {
  switch (kind) {
    case FileChooser::kOpen: return "読込ファイル選択";
    case FileChooser::kSave: return "書込ファイル選択";
    case FileChooser::kFolder: return "フォルダ選択";
    case FileChooser::kFolderTree: return "フォルダ拡張選択";
  }
  return "";
}

std::optional<std::vector<std::string>> ConsoleFiles(FileChooser kind, const std::string& filter,
                                                     const std::string& root) {
  // The kind's name is the prompt; the raw UTF-8 answer goes to ChooserAnswerPaths, which converts
  // it itself.
  ConsolePrompt(Utf8ToSjis(ChooserName(kind)), {});
  std::optional<std::string> answer = ConsoleAnswer();
  if (!answer) return std::nullopt;
  return ChooserAnswerPaths(kind, filter, root, *answer);
}

std::optional<std::string> ConsoleAsk(const std::string& prompt) {
  ConsolePrompt(prompt, {});
  std::optional<std::string> answer = ConsoleAnswer();
  if (!answer) return std::nullopt;
  return Utf8ToSjis(*answer);
}

int ConsoleYesNo(const std::string& message, bool withCancel) {
  std::vector<std::string> buttons = {SJ("はい"), SJ("いいえ")};
  if (withCancel) buttons.push_back(SJ("キャンセル"));
  // Button index to result code: yes 1, no 0, cancel 2.
  static const int kResults[] = {1, 0, 2};
  int index = ConsoleSelect(message, buttons);
  // No selection means cancel when a cancel button exists, else no.
  if (index < 0) return withCancel ? 2 : 0;
  return kResults[index];
}

std::optional<std::string> ConsoleChoose(const std::string& prompt,
                                         const std::vector<std::string>& items, bool editable) {
  ConsolePrompt(prompt, items);
  std::optional<std::string> answer = ConsoleAnswer();
  if (!answer) return std::nullopt;
  // A matching item comes back as stored, already CP932; otherwise an editable list takes the
  // typed text and a fixed list cancels.
  int index = MatchAnswer(*answer, items);
  if (index >= 0) return items[index];
  if (editable) return Utf8ToSjis(*answer);
  return std::nullopt;
}

std::string_view Trimmed(std::string_view s) {
  size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // Trims spaces and tabs from both ends; an all-blank string gives an empty view.
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Shows the rows on standard error; then every answer "key=value" sets the
// value of that row, "OK" or "決定" accepts, anything else cancels.
std::optional<ItemList> ConsoleItems(ItemList items) {
  std::string prompt = SJ("項目記入");
  std::vector<std::string> rows;
  for (const ItemRow& row : items.rows) rows.push_back(row.key + "=" + row.value);
  ConsolePrompt(prompt, rows);
  // Running out of answers cancels; the edits made so far are kept only when an accepting answer
  // arrives.
  while (std::optional<std::string> answer = ConsoleAnswer()) {
    std::string_view a = Trimmed(*answer);
    if (a == "OK" || a == "決定" || a == "決定(&O)") return items;
    // An answer without "=" that does not accept cancels. The key is taken untrimmed, so spaces
    // around it stop a match. Every row with that key is changed, and unknown keys are ignored.
    size_t eq = answer->find('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string key = Utf8ToSjis(answer->substr(0, eq));
    for (ItemRow& row : items.rows)
      if (row.key == key) row.value = Utf8ToSjis(answer->substr(eq + 1));
  }
  return std::nullopt;
}

std::optional<uint32_t> ConsoleColor() {
  ConsolePrompt(SJ("色選択"), {});
  std::optional<std::string> answer = ConsoleAnswer();
  return answer ? ParseColorAnswer(*answer) : std::nullopt;
}

std::optional<FontChoice> ConsoleFont() {
  ConsolePrompt(SJ("フォント選択"), {});
  std::optional<std::string> answer = ConsoleAnswer();
  if (!answer) return std::nullopt;
  FontChoice font = ParseFontText(Utf8ToSjis(*answer));
  // A parse that yields no font name counts as a cancel.
  if (font.name.empty()) return std::nullopt;
  return font;
}

}  // namespace

QtHost& PrepareDialogs(TMiroBase& m) {
  auto& host = static_cast<QtHost&>(m.host);
  THashNode* title = m.Lookup(SJ("ダイアログタイトル"), false);
  // An absent variable leaves the title empty, and ApplyDialogSettings then uses the main window's
  // title.
  host.dialogSettings.title = title ? title->GetValue() : std::string();
  return host;
}

DialogInput DialogInputOf(TMiroBase& m) {
  DialogInput input;
  if (THashNode* w = m.Lookup(SJ("ダイアログ初期値"), false)) input.initial = w->GetValue();
  if (THashNode* w = m.Lookup(SJ("ダイアログIMEの状態"), false)) {
    long double n = StrToValue(w->GetValue());
    // Values outside 0 to 4 become 0 (a NaN fails both tests too); fractions in range are
    // truncated, so 2.7 gives 2.
    input.ime = n >= 0 && n <= 4 ? static_cast<int>(n) : 0;
  }
  return input;
}

std::string ChooserStartFolder(FileChooser kind, const std::string& root) {
  std::string base = CurrentNativeFolder();
  // Only the folder tree uses root, and a relative root resolves against the current folder.
  if (kind == FileChooser::kFolderTree && !root.empty()) base = AbsoluteNative(SjisToUtf8(root), base);
  return base;
}

// An open chooser takes existing files only, a save chooser a file in an
// existing folder (given the default extension when it has none), the
// folder chooser any folder name, the folder tree existing folders only.
std::optional<std::vector<std::string>> ChooserAnswerPaths(FileChooser kind,
                                                           const std::string& filter,
                                                           const std::string& root,
                                                           const std::string& answer) {
  // An empty answer counts as a cancel.
  if (answer.empty()) return std::nullopt;
  std::string base = ChooserStartFolder(kind, root);
  // Only the open chooser splits quoted names; every other kind takes the answer whole.
  std::vector<std::string> names = kind == FileChooser::kOpen ? NamesOf(answer)
                                                              : std::vector<std::string>{answer};
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    std::string path = AbsoluteNative(name, base);
    // One bad name rejects the whole answer, not just that name.
    if (path.empty()) return std::nullopt;
    switch (kind) {
      case FileChooser::kOpen:
        if (!IsFile(path)) return std::nullopt;
        break;
      case FileChooser::kSave: {
        std::filesystem::path p(path);
        std::string ext = SjisToUtf8(DefaultExtension(filter));
        // The default extension is added only when the name has none and the extension holds no
        // wildcard. Example: with extension txt, report becomes report.txt and report.csv stays.
        if (!p.has_extension() && !ext.empty() && ext.find_first_of("*?") == std::string::npos)
          path += "." + ext;
        // A save target must not be a folder, and its parent must be an existing folder.
        if (IsDirectory(path) || !IsDirectory(std::filesystem::path(path).parent_path().string()))
          return std::nullopt;
        break;
      }
      case FileChooser::kFolder:
        // A folder that does not exist yet is taken; an existing file is not.
        if (IsFile(path)) return std::nullopt;
        break;
      case FileChooser::kFolderTree:
        if (!IsDirectory(path)) return std::nullopt;
        break;
    }
    paths.push_back(path);
  }
  // Only an open answer that starts with a quote but has no complete pair leaves this empty.
  if (paths.empty()) return std::nullopt;
  return paths;
}

void SayMessage(QtHost& host, const std::string& text) {
  // Logged before it is shown, with no answer part.
  LogDialog("message", text);
  if (host.IsConsole())
    ConsoleMessage(text);
  else
    RunMessageDialog(host.mainWindow(), host.dialogSettings, text);
}

std::optional<std::string> AskText(QtHost& host, const std::string& prompt,
                                   const DialogInput& input) {
  std::optional<std::string> answer =
      host.IsConsole() ? ConsoleAsk(prompt)
                       : RunInputDialog(host.mainWindow(), host.dialogSettings, prompt, input);
  // Logged after the dialog closes, so the line carries the answer or (cancel).
  LogDialog("ask", prompt, Arrow(answer));
  return answer;
}

int AskYesNo(QtHost& host, const std::string& message, bool withCancel) {
  int answer = host.IsConsole() ? ConsoleYesNo(message, withCancel)
                                : RunQuestionBox(host.mainWindow(), message, withCancel);
  // Indexed by the result code, so the answer must be 0, 1 or 2.
  static const char* const kNames[] = {" -> いいえ", " -> はい", " -> キャンセル"};
  LogDialog(withCancel ? "yesnocancel" : "yesno", message, kNames[answer]);
  return answer;
}

std::optional<std::string> ChooseItem(QtHost& host, const std::string& prompt,
                                      const std::vector<std::string>& items,
                                      const DialogInput& input, bool editable) {
  std::optional<std::string> answer =
      host.IsConsole()
          ? ConsoleChoose(prompt, items, editable)
          : RunSelectDialog(host.mainWindow(), host.dialogSettings, prompt, items, input, editable);
  LogDialog(editable ? "choose" : "list", prompt, Arrow(answer));
  return answer;
}

int ChooseButton(QtHost& host, const std::string& prompt, const std::vector<std::string>& buttons) {
  // -1 stays when no button was chosen; in GUI mode an empty button list shows a plain message
  // instead and reports -1.
  int choice = -1;
  if (host.IsConsole())
    choice = ConsoleSelect(prompt, buttons);
  else if (buttons.empty())
    RunMessageDialog(host.mainWindow(), host.dialogSettings, prompt);
  else
    choice = RunButtonDialog(host.mainWindow(), host.dialogSettings, prompt, buttons);
  std::string suffix = " -> ";
  // -1 logs as (none); otherwise the chosen caption is converted to UTF-8.
  suffix += choice < 0 ? "(none)" : SjisToUtf8(buttons[choice]);
  LogDialog("select", prompt, suffix);
  return choice;
}

MemoResult EditMemo(QtHost& host, const std::string& caption, const std::string& text,
                    const DialogInput& input) {
  // The console path returns directly and logs nothing here; in GUI mode the log records whether
  // the text changed, and a cancel never counts as a change.
  if (host.IsConsole()) return ConsoleMemoDialog(caption, text);
  MemoResult result = RunMemoDialog(host.mainWindow(), host.dialogSettings, caption, text, input);
  LogMemoDialog(caption, result, !result.cancelled && result.text != text);
  return result;
}

std::optional<ItemList> EditItems(QtHost& host, const ItemList& items) {
  std::optional<ItemList> result = host.IsConsole()
                                       ? ConsoleItems(items)
                                       : RunItemsDialog(host.mainWindow(), host.dialogSettings, items);
  std::optional<std::string> text;
  // The list before editing is the prompt, and the accepted result, rendered the same way, is the
  // answer.
  if (result) text = ItemsText(*result);
  LogDialog("items", ItemsText(items), Arrow(text));
  return result;
}

std::optional<uint32_t> ChooseColor(QtHost& host) {
  std::optional<uint32_t> color = host.IsConsole() ? ConsoleColor() : RunColorDialog(host.mainWindow());
  std::optional<std::string> text;
  if (color) text = ColorAnswer(*color);
  LogDialog("color", {}, Arrow(text));
  return color;
}

std::optional<FontChoice> ChooseFont(QtHost& host) {
  std::optional<FontChoice> font = host.IsConsole() ? ConsoleFont() : RunFontDialog(host.mainWindow());
  std::optional<std::string> text;
  if (font) text = FontText(*font);
  LogDialog("font", {}, Arrow(text));
  return font;
}

std::optional<std::vector<std::string>> ChooseFiles(QtHost& host, FileChooser kind,
                                                    const std::string& filter,
                                                    const std::string& root,
                                                    const DialogInput& input) {
  std::optional<std::vector<std::string>> native =
      host.IsConsole() ? ConsoleFiles(kind, filter, root)
                       : RunFileDialog(host.mainWindow(), kind, filter, root, input);
  std::optional<std::vector<std::string>> paths;
  std::optional<std::string> logged;
  if (native) {
    paths.emplace();
    logged.emplace();
    for (const std::string& p : *native) {
      std::string path = FromNativePath(p);
      bool folder = kind == FileChooser::kFolder || kind == FileChooser::kFolderTree;
      // Folder choices always end in a slash, added when missing; the logged form joins all paths
      // with single spaces.
      if (folder && (path.empty() || path.back() != '/')) path += '/';
      if (!logged->empty()) *logged += ' ';
      *logged += path;
      paths->push_back(std::move(path));
    }
  }
  // Indexed by the enum's value, so its order must follow FileChooser; both folder kinds log as
  // folder. The folder tree logs its root, the other kinds their filter.
  static const char* const kKinds[] = {"open", "save", "folder", "folder"};
  LogDialog(kKinds[static_cast<int>(kind)], kind == FileChooser::kFolderTree ? root : filter,
            Arrow(logged));
  return paths;
}

}  // namespace miro
