// What the runtime's dialogs share: their window frame, placement and the
// prompt label.
#pragma once
#include <QDialog>
#include <string>

#include "gui/dialog_layout.h"

class QLabel;

namespace miro {

class MainWindow;

// Makes the dialog modal, with a title bar and a close box only (and no
// sizing when fixedSize). Closing it never ends the application.
void SetUpDialog(QDialog& dialog, bool fixedSize);

// Centres the dialog on the screen; a negative top becomes 0.
void CentreOnScreen(QWidget& dialog);

// The prompt: a plain-text label at (8, 8) in the main window's text font
// and colour, sized to its CP932 text (line breaks kept).
QLabel* NewPromptLabel(QDialog& dialog, const MainWindow& mainWindow, const std::string& text);
LabelBox LabelBoxOf(const QLabel& label);
void SetGeometry(QWidget& widget, const Rect& r);

}  // namespace miro
