// The edit commands (undo, cut, copy, paste, select all) on the text kinds,
// and the settings of Tエディタ parts: their dialog, and their saving to and
// loading from INI files (section = the part's name; "miro_c" holds the
// number of lines, "miro_d0", "miro_d1" ... the lines of hexadecimal bytes).
#include <stdexcept>

#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "core/wholefile.h"
#include "gui/dialog_layer.h"
#include "gui/editor_settings.h"
#include "gui/editor_settings_dialog.h"
#include "gui/families.h"
#include "gui/part_kind_args.h"
#include "gui/parts.h"
#include "gui/qt_host.h"
#include "system/inifile.h"

namespace miro {
namespace {

// More lines than this are no settings of ours (64 KB of bytes).
constexpr int64_t kMaxSettingLines = 2048;

// Edit takes the part named by the argument and hands the action to RunEditAction; a false return
// means the part's kind has no such action, and the raised error names that kind.
void Edit(TMiroBase& m, EditAction action) {
  Part& p = NamedPartArg(m, "引数に部品名を指定してください。");
  if (!RunEditAction(p, action)) m.Raise(p.kindName() + SJ("では、使えない命令"));
}

void Undo(TMiroBase& m) { Edit(m, EditAction::kUndo); }
void Cut(TMiroBase& m) { Edit(m, EditAction::kCut); }
void Copy(TMiroBase& m) { Edit(m, EditAction::kCopy); }
void Paste(TMiroBase& m) { Edit(m, EditAction::kPaste); }
void SelectAll(TMiroBase& m) { Edit(m, EditAction::kSelectAll); }

// EditorArg accepts only a part of kind kPartTextEditor; any other kind raises, with the
// KindArgError text in front of the message.
Part& EditorArg(TMiroBase& m) {
  Part& p = NamedPartArg(m);
  if (p.kind != kPartTextEditor) m.Raise(KindArgError(m) + SJ("Tエディタ部品を指定してください。"));
  return p;
}

void SettingsDialog(TMiroBase& m) {
  Part& p = EditorArg(m);
  // The dialog starts from the part's current settings and yields nothing when cancelled, so the
  // part changes only when settings were chosen.
  if (auto chosen = AskEditorSettings(PrepareDialogs(m), EditorSettingsOf(p)))
    ApplyEditorSettings(p, *chosen);
}

// LineKey numbers the lines from zero, for example n = 2 gives "miro_d2".
std::string LineKey(int64_t n) { return "miro_d" + std::to_string(n); }
const char kCountKey[] = "miro_c";

// LineCount gives 0 for a missing count key or a value that does not parse as an integer, so a
// section with no settings reads as zero lines.
int64_t LineCount(std::string_view text, const std::string& section) {
  auto value = ini::FindValue(text, section, kCountKey);
  return value ? ini::ParseInteger(*value).value_or(0) : 0;
}

void SaveSettings(TMiroBase& m) {
  std::string file = m.GetArgString();
  Part& p = EditorArg(m);
  // The file name is taken before the part; the command stops without writing when
  // ConfirmFileOperation returns true.
  if (ConfirmFileOperation(m, file, SJ("エディタの設定を、") + "\"" + file + "\"" + SJ("に書きこみます。")))
    return;
  std::vector<std::string> lines = HexLines(StreamEditorSettings(EditorSettingsOf(p)));
  const std::string& section = p.name;
  auto count = static_cast<int64_t>(lines.size());
  bool written = ini::EditFile(OsPathForCreate(file), [&](std::string text) {
    // The old count is capped at kMaxSettingLines so that a damaged count cannot drive a long
    // removal loop. Old lines beyond the new count are then removed from the top down; for
    // example, old 5 and count 3 remove miro_d4 and miro_d3.
    int64_t old = std::min(LineCount(text, section), kMaxSettingLines);
    for (int64_t n = old - 1; n >= count; --n) text = ini::RemoveValue(text, section, LineKey(n));
    // With no lines to write, the count key is removed as well, so nothing of the settings stays
    // in the section.
    if (lines.empty()) return ini::RemoveValue(text, section, kCountKey);
    text = ini::SetValue(text, section, kCountKey, std::to_string(count));
    for (int64_t n = 0; n < count; ++n) text = ini::SetValue(text, section, LineKey(n), lines[n]);
    return text;
  });
  // A failed write is thrown as std::runtime_error rather than raised through m.
  if (!written) throw std::runtime_error(SJ("INIファイル書き込みに失敗。ファイル名=") + file);
}

void LoadSettings(TMiroBase& m) {
  std::string file = m.GetArgString();
  Part& p = EditorArg(m);
  std::string path = ResolveFileName(m, file);
  // A file that does not exist leaves the part unchanged and raises no error.
  if (!FileExists(path)) return;
  std::optional<std::string> text = ReadWholeFile(OsPath(path));
  if (!text) throw std::runtime_error(SJ("ファイル\"") + file + SJ("\"を読めません。"));
  const std::string& section = p.name;
  int64_t count = LineCount(*text, section);
  // A zero, negative or missing count means no saved settings, and nothing is applied.
  if (count <= 0) return;
  const std::string broken = SJ("エディタの設定が壊れています。");
  if (count > kMaxSettingLines) m.Raise(broken + SJ("行数が多すぎます。"));
  std::string hex;
  // Missing line keys are skipped and the other lines are joined in order; ReadEditorSettings then
  // reports any damage this causes.
  for (int64_t n = 0; n < count; ++n)
    if (auto line = ini::FindValue(*text, section, LineKey(n))) hex += *line;
  std::string error;
  std::optional<EditorSettings> settings = ReadEditorSettings(BytesFromHex(hex), &error);
  // The decoder's error text is UTF-8 and is turned into Shift JIS before it joins the message.
  if (!settings) m.Raise(broken + Utf8ToSjis(error) + SJ("。"));
  ApplyEditorSettings(p, *settings);
}

// Each entry holds the command name, its argument pattern, its number, its handler and a
// description.
constexpr CommandDef kCommands[] = {
    {"元に戻す実行", "?の", 509, Undo, "Undoes the last edit in the text part の."},
    {"選択文字列切り取り", "?の", 510, Cut, "Moves the selected text of the part の to the clipboard."},
    {"選択文字列コピー", "?の", 511, Copy, "Copies the selected text of the part の to the clipboard."},
    {"選択文字列貼り付け", "?の", 512, Paste,
     "Replaces the selected text of the part の with the clipboard text."},
    {"全て選択を実行", "?の", 513, SelectAll, "Selects the whole text of the part の."},
    {"Tエディタ設定", "?の", 402, SettingsDialog, "Opens the settings dialog of the Tエディタ part の."},
    {"Tエディタ設定を保存", "?を,?へ", 403, SaveSettings,
     "Saves the settings of the Tエディタ part を into the INI file へ."},
    {"Tエディタ設定を読込", "?を,?から", 404, LoadSettings,
     "Loads the settings of the Tエディタ part を from the INI file から."},
};

}  // namespace

const CommandFamily kEditingFamily{"editing", kCommands, {}};

}  // namespace miro
