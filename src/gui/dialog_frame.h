// What the runtime's dialogs share: their window frame and placement.
#pragma once
#include <QDialog>

namespace miro {

// Makes the dialog modal, with a title bar and a close box only (and no
// sizing when fixedSize). Closing it never ends the application.
void SetUpDialog(QDialog& dialog, bool fixedSize);

// Centres the dialog on the screen; a negative top becomes 0.
void CentreOnScreen(QWidget& dialog);

}  // namespace miro
