// The dialog commands: questions, choices, the notepad and the item list,
// the colour, font, file and folder choosers, and the dialog rectangle.
#include "core/coords.h"
#include "core/sjis.h"
#include "gui/dialog_layer.h"
#include "gui/families.h"
#include "gui/form_dialog.h"
#include "gui/part_widgets.h"
#include "gui/parts.h"
#include "gui/qt_host.h"

namespace miro {
namespace {

// それ := the cancel value, its text and its type mark.
void SetCancelValue(TMiroBase& m) {
  // The word is looked up without folding. When it does not exist, それ becomes an empty string.
  THashNode* cancel = m.Lookup(SJ("ダイアログキャンセルの値"), false);
  if (!cancel) return m.SetResult("", "s");
  m.SetResult(cancel->GetValue(), cancel->TypeTag);
}

// それ := the cancel value's text, as a string.
void SetCancelText(TMiroBase& m) {
  // Unlike SetCancelValue, this always marks the result as a string, whatever type mark the cancel
  // value has.
  THashNode* cancel = m.Lookup(SJ("ダイアログキャンセルの値"), false);
  m.SetResult(cancel ? cancel->GetValue() : std::string(), "s");
}

// それ's value changes, its type mark stays.
void SetResultValue(TMiroBase& m, std::string value) { m.Sore->SetValue(std::move(value)); }

// When the prompt was supplied from それ (SoreInserted), a fixed prompt is shown instead of それ's
// text. A cancel gives the cancel value, and an empty answer empties それ while keeping its type
// mark. Any other answer gets the type mark AnswerTypeMark picks for its text.
void Ask(TMiroBase& m) {
  bool fromSore = m.SoreInserted;
  std::string prompt = m.GetArgString();
  if (fromSore) prompt = SJ("入力してください。");
  auto answer = AskText(PrepareDialogs(m), prompt, DialogInputOf(m));
  if (!answer) return SetCancelValue(m);
  if (answer->empty()) return SetResultValue(m, "");
  m.SetResult(*answer, AnswerTypeMark(*answer));
}

// Passing false gives no cancel button. The number AskYesNo returns is stored with the numeric
// mark "e".
void YesNo(TMiroBase& m) {
  int answer = AskYesNo(PrepareDialogs(m), m.GetArgString(), false);
  m.SetResult(std::to_string(answer), "e");
}

void YesNoCancel(TMiroBase& m) {
  int answer = AskYesNo(PrepareDialogs(m), m.GetArgString(), true);
  m.SetResult(std::to_string(answer), "e");
}

// それ's text is emptied before the dialog opens, keeping its type mark. A cancel then replaces it
// with the cancel value, and any answer replaces only its text.
void Choose(TMiroBase& m, bool editable) {
  std::string choices = m.GetArgString();
  std::string prompt = m.GetArgString();
  SetResultValue(m, "");
  auto answer = ChooseItem(PrepareDialogs(m), prompt, SplitChoices(choices), DialogInputOf(m), editable);
  if (!answer) return SetCancelValue(m);
  SetResultValue(m, *answer);
}

void ChooseOrType(TMiroBase& m) { Choose(m, true); }
void ChooseFromList(TMiroBase& m) { Choose(m, false); }

// With no buttons to show, the prompt is only shown as a message and それ becomes an empty string. A
// cancel gives the cancel value's text as a string, and a press gives that button's caption.
void ChooseByButton(TMiroBase& m) {
  std::string choices = m.GetArgString();
  std::string prompt = m.GetArgString();
  std::vector<std::string> buttons = SplitButtons(choices);
  QtHost& host = PrepareDialogs(m);
  if (buttons.empty()) {
    SayMessage(host, prompt);
    return m.SetResult("", "s");
  }
  int chosen = ChooseButton(host, prompt, buttons);
  if (chosen < 0) return SetCancelText(m);
  m.SetResult(buttons[chosen], "s");
}

// A cancelled edit gives the cancel value's text. Otherwise the edited text is returned as a
// string.
void WriteMemo(TMiroBase& m) {
  std::string text = m.GetArgString();
  MemoResult memo = EditMemo(PrepareDialogs(m), "", text, DialogInputOf(m));
  if (memo.cancelled) return SetCancelText(m);
  m.SetResult(memo.text, "s");
}

// The text is parsed into items before editing and written back as text with ItemsText afterwards.
// A cancel gives the cancel value's text.
void WriteItems(TMiroBase& m) {
  std::string text = m.GetArgString();
  auto items = EditItems(PrepareDialogs(m), ParseItems(text));
  if (!items) return SetCancelText(m);
  m.SetResult(ItemsText(*items), "s");
}

// The chosen colour is returned as a number with the "e" mark.
void PickColor(TMiroBase& m) {
  auto color = ChooseColor(PrepareDialogs(m));
  if (!color) return SetCancelValue(m);
  m.SetResult(std::to_string(*color), "e");
}

void PickFont(TMiroBase& m) {
  auto font = ChooseFont(PrepareDialogs(m));
  if (!font) return SetCancelValue(m);
  m.SetResult(FontText(*font), "s");
}

// Only the open and save choosers use the argument as a file filter, and only the folder tree uses
// it as its root; the others ignore it. Several paths are joined with CRLF and nothing comes
// before the first, so {a, b} gives "a\r\nb".
void PickFiles(TMiroBase& m, FileChooser kind, std::string argument) {
  std::string filter = kind == FileChooser::kOpen || kind == FileChooser::kSave
                           ? MakeFileFilter(argument)
                           : std::string();
  std::string root = kind == FileChooser::kFolderTree ? argument : std::string();
  auto paths = ChooseFiles(PrepareDialogs(m), kind, filter, root, DialogInputOf(m));
  if (!paths) return SetCancelValue(m);
  std::string text;
  for (const std::string& path : *paths) text += (text.empty() ? "" : "\r\n") + path;
  m.SetResult(text, "s");
}

void PickOpenFiles(TMiroBase& m) { PickFiles(m, FileChooser::kOpen, m.GetArgString()); }
void PickSaveFile(TMiroBase& m) { PickFiles(m, FileChooser::kSave, m.GetArgString()); }
// The plain folder chooser takes no argument, so nothing is taken off the stack.
void PickFolder(TMiroBase& m) { PickFiles(m, FileChooser::kFolder, {}); }
void PickFolderInTree(TMiroBase& m) { PickFiles(m, FileChooser::kFolderTree, m.GetArgString()); }

// An empty text puts the dialogs back in the middle of the screen.
void SetDialogRectangle(TMiroBase& m) {
  // A text of only spaces and tabs counts as empty. r then keeps its default values for all four
  // sides.
  std::string text = m.GetArgString();
  CoordRect r;
  if (text.find_first_not_of(" \t") != std::string::npos) r = ReadRectText(m, text);
  // This assumes the host is a QtHost.
  DialogSettings& s = static_cast<QtHost&>(m.host).dialogSettings;
  s.left = r.left;
  s.top = r.top;
  s.right = r.right;
  s.bottom = r.bottom;
}

// The form named as written ("フォーム1を"), not a value.
void ShowFormDialog(TMiroBase& m) {
  // The raw argument is taken so that a form's name is not turned into its value. A quoted name
  // (starting with " or `) is evaluated to get the name it holds.
  std::string name = m.PopRawArg();
  if (!name.empty() && (name[0] == '"' || name[0] == '`')) name = m.EvaluateValue(name);
  THashNode* word = m.Lookup(name, false);
  if (!word) m.Raise(SJ("部品\"") + name + SJ("\"が特定できません。"));
  Part* p = PartsOf(m).Of(word);
  // A part with id 0, of another kind or without a widget is rejected with the same message.
  if (!p || p->id == 0 || p->kind != kPartForm || !p->widget())
    m.Raise(SJ("引数にフォームを指定してください。"));
  auto& form = *static_cast<FormWindow*>(p->widget());
  // A form already shown as a dialog cannot be shown again; the command raises instead.
  if (FormShownAsDialog(form))
    m.Raise(SJ("フォーム\"") + p->name + SJ("\"は、すでにダイアログとして表示されています。"));
  RunFormDialog(m, static_cast<QtHost&>(m.host), form);
}

// Each entry gives the command's name, its argument particles, its number, its handler and its
// description.
constexpr CommandDef kCommands[] = {
    {"尋ねる", "?と", 10, Ask,
     "Asks with the prompt と in an input box; returns the answer (ダイアログキャンセルの値 when cancelled)."},
    {"二択", "?と", 40, YesNo, "Asks the yes-or-no question と; returns 1 for yes, 0 for no."},
    {"三択", "?と", 160, YesNoCancel,
     "Asks the question と with yes, no and cancel; returns 1, 0 or 2."},
    {"どれか尋ねる", "?が,?の", 264, ChooseOrType,
     "Asks が with the lines of の as choices, an answer may also be typed; returns the answer."},
    {"リストから選択", "?を,?の", 301, ChooseFromList,
     "Asks を with the lines of の as a list to choose from; returns the chosen line."},
    {"ボタンで選択", "?を,?の", 309, ChooseByButton,
     "Asks を with one button per line of の; returns the text of the button pressed."},
    {"メモ記入", "?の", 265, WriteMemo,
     "Opens a text editing dialog holding の; returns the edited text."},
    {"項目記入", "?を", 525, WriteItems,
     "Opens a dialog to edit the key=value items of を; returns the edited items as key=value lines."},
    {"色選択", "", 103, PickColor, "Opens the colour dialog; returns the chosen colour as a number."},
    {"フォント選択", "", 312, PickFont,
     "Opens the font dialog; returns the font as name|style|size (the form 文字書体 takes)."},
    {"読込ファイル選択", "?の", 41, PickOpenFiles,
     "Opens the file dialog to open files, filtered by the extension or filter の; returns the paths chosen, one per line."},
    {"書込ファイル選択", "?の", 42, PickSaveFile,
     "Opens the file dialog to save a file, filtered by the extension or filter の; returns the path chosen."},
    {"フォルダ選択", "", 169, PickFolder,
     "Opens the folder dialog; returns the chosen folder with a separator at its end."},
    {"フォルダ拡張選択", "?の", 498, PickFolderInTree,
     "Opens the folder tree dialog rooted at the folder の; returns the chosen folder with a separator at its end."},
    {"ダイアログ表示", "?を", 528, ShowFormDialog,
     "Shows the form part を as a modal dialog; the program goes on after the statement when the form closes."},
    {"ダイアログサイズ設定", "?に", 546, SetDialogRectangle,
     "Sets where dialogs open and their size from the rectangle に ((x,y) or (x1,y1,x2,y2)); empty centres them again."},
};

}  // namespace

// The family's name and its command table; the third field is left empty.
const CommandFamily kDialogFamily{"dialogs", kCommands, {}};

}  // namespace miro
