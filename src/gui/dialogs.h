// The modal dialogs of GUI mode. Each one answers itself through Qt input
// events when MIROSOKA_ANSWERS is set (dialog_answers.h); the dialog layer
// (dialog_layer.h) is how the rest of the runtime reaches them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"
#include "gui/dialog_layer.h"

class QWidget;

namespace miro {

class MainWindow;

// Settings shared by the runtime's own dialogs (not the error dialog):
// the title, empty for the main window's caption, and a rectangle; when all
// four are 0 a dialog keeps its own place, centred on the screen, else its
// top-left corner moves to (left, top) and, when right and bottom are
// positive, it takes the size of the inclusive rectangle.
struct DialogSettings {
  std::string title;  // CP932
  int left = 0, top = 0, right = 0, bottom = 0;
};

void ApplyDialogSettings(QWidget& dialog, const DialogSettings& settings,
                         const MainWindow& mainWindow);

// The message box: the text in the main window's text font, at most 4095
// bytes, tabs expanded with the main window's tab width, at most 70% of the
// screen high.
void RunMessageDialog(MainWindow& mainWindow, const DialogSettings& settings,
                      const std::string& text);

// One button per entry (at most 50); the index clicked, or -1 when closed.
int RunButtonDialog(MainWindow& mainWindow, const DialogSettings& settings,
                    const std::string& message, const std::vector<std::string>& buttons);

// The input box of "尋ねる": the answer, or nothing when cancelled.
std::optional<std::string> RunInputDialog(MainWindow& mainWindow, const DialogSettings& settings,
                                          const std::string& prompt, const DialogInput& input);
// The selection dialog: the answer field's text on OK.
std::optional<std::string> RunSelectDialog(MainWindow& mainWindow, const DialogSettings& settings,
                                           const std::string& prompt,
                                           const std::vector<std::string>& items,
                                           const DialogInput& input, bool editable);
// The question box of "二択" and "三択": 1 yes, 0 no, 2 cancel.
int RunQuestionBox(MainWindow& mainWindow, const std::string& message, bool withCancel);
// The notepad of "メモ記入" and the debugging log.
MemoResult RunMemoDialog(MainWindow& mainWindow, const DialogSettings& settings,
                         const std::string& caption, const std::string& text,
                         const DialogInput& input);
// The item list of "項目記入": the edited rows when accepted.
std::optional<ItemList> RunItemsDialog(MainWindow& mainWindow, const DialogSettings& settings,
                                       const ItemList& items);
// Qt's colour and font dialogs (non-native); they keep the last choice.
std::optional<uint32_t> RunColorDialog(MainWindow& mainWindow);
std::optional<FontChoice> RunFontDialog(MainWindow& mainWindow);
// Qt's file dialog (non-native): native UTF-8 absolute paths.
std::optional<std::vector<std::string>> RunFileDialog(MainWindow& mainWindow, FileChooser kind,
                                                      const std::string& filter,
                                                      const std::string& root,
                                                      const DialogInput& input);

// The whole error log in a read-only memo; true for "実行を続ける".
bool RunErrorDialog(MainWindow& mainWindow, const std::string& log);
// The same with "デバッグする(&D)" between the two other buttons (debug mode).
ErrorChoice RunErrorDialog(MainWindow& mainWindow, const std::string& log, bool debugButton);

// A plain box with a caption and an OK button.
void RunPlainMessageBox(MainWindow& mainWindow, const std::string& text,
                        const std::string& caption);

}  // namespace miro
