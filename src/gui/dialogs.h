// The modal dialogs of GUI mode.
#pragma once
#include <string>
#include <vector>

#include "core/host.h"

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

// The whole error log in a read-only memo; true for "実行を続ける".
bool RunErrorDialog(MainWindow& mainWindow, const std::string& log);
// The same with "デバッグする(&D)" between the two other buttons (debug mode).
ErrorChoice RunErrorDialog(MainWindow& mainWindow, const std::string& log, bool debugButton);

// A plain box with a caption and an OK button.
void RunPlainMessageBox(MainWindow& mainWindow, const std::string& text,
                        const std::string& caption);

}  // namespace miro
