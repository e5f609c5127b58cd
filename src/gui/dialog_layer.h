// The one dialog layer: every dialog of the runtime goes through here. In
// GUI mode it is a real dialog (our own forms, QMessageBox, and Qt's own
// non-native file, colour and font dialogs), which answers itself through
// Qt input events when MIROSOKA_ANSWERS is set; in console mode it follows
// the conventions of console_dialogs.h. Each call appends one line to the
// dialog log (dialog_log.h):
//   <kind>: <prompt> -> <answer, or "(cancel)">
// with the kinds message, ask, yesno, yesnocancel, choose, list, select,
// memo, items, color, font, open, save, folder.
// Texts are CP932; paths are absolute native paths in CP932.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"
#include "gui/dialog_rules.h"

namespace miro {

class QtHost;
class TMiroBase;

// What the caller passes on from the dialog variables.
struct DialogInput {
  std::string initial;  // ダイアログ初期値
  int ime = 0;          // ダイアログIMEの状態
};

// The host, with the dialogs' title taken from ダイアログタイトル.
QtHost& PrepareDialogs(TMiroBase& m);
// ダイアログ初期値 and ダイアログIMEの状態 (read as an integer; unreadable is 0).
DialogInput DialogInputOf(TMiroBase& m);

void SayMessage(QtHost& host, const std::string& text);
// The answer, or nothing when cancelled.
std::optional<std::string> AskText(QtHost& host, const std::string& prompt,
                                   const DialogInput& input);
// 1 yes, 0 no, 2 cancel (only with a cancel button; without one, closing is no).
int AskYesNo(QtHost& host, const std::string& message, bool withCancel);
// The answer field's text on OK; editable lets the user type any answer.
std::optional<std::string> ChooseItem(QtHost& host, const std::string& prompt,
                                      const std::vector<std::string>& items,
                                      const DialogInput& input, bool editable);
// The index of the button pressed, or -1 when the dialog was closed.
int ChooseButton(QtHost& host, const std::string& prompt, const std::vector<std::string>& buttons);
MemoResult EditMemo(QtHost& host, const std::string& caption, const std::string& text,
                    const DialogInput& input);
std::optional<ItemList> EditItems(QtHost& host, const ItemList& items);
std::optional<uint32_t> ChooseColor(QtHost& host);
std::optional<FontChoice> ChooseFont(QtHost& host);

enum class FileChooser { kOpen, kSave, kFolder, kFolderTree };
// The chosen paths (several only for kOpen). filter is the file dialogs'
// filter text (dialog_rules.h); root is the starting folder of kFolderTree.
std::optional<std::vector<std::string>> ChooseFiles(QtHost& host, FileChooser kind,
                                                    const std::string& filter,
                                                    const std::string& root,
                                                    const DialogInput& input);

// The folder a chooser starts in: the current folder, or the root of the
// folder tree (native UTF-8).
std::string ChooserStartFolder(FileChooser kind, const std::string& root);
// The absolute native paths (UTF-8) that an answer typed into a chooser
// names, or nothing when the chooser would not take it. Relative names
// start from ChooserStartFolder; an open chooser takes several names each
// in double quotes.
std::optional<std::vector<std::string>> ChooserAnswerPaths(FileChooser kind,
                                                           const std::string& filter,
                                                           const std::string& root,
                                                           const std::string& answerUtf8);

}  // namespace miro
