// The layout of the runtime's own dialogs in numbers: where each widget
// goes, given the size of the prompt label (which sizes itself to its
// text). Pure arithmetic, so it can be checked without a display; all values
// are pixels of the client area.
#pragma once
#include <string>
#include <vector>

namespace miro {

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
  bool operator==(const Rect&) const = default;
};

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

// The label at (8, 8) of every dialog, sized to its text.
struct LabelBox {
  int left = 8, top = 8, width = 0, height = 0;
};

// 70% of the screen height, truncated: the most a message may take.
int MaxMessageHeight(int screenHeight);
// The lines of a message that fit: all of them when lineHeight x count fits
// in maxHeight, else as many as fit and a last line "...". The line height
// is that of "Z" times 1.2, truncated.
std::vector<std::string> FitMessageLines(std::vector<std::string> lines, int textHeight,
                                         int maxHeight);

// Message box: an OK button 75x25 below the label.
struct MessageLayout {
  Rect button;
  Size client;
};
MessageLayout LayOutMessage(const LabelBox& label, int maxHeight);

// Input box: the edit (21 high) below the label, the button panel 169x25
// below it; at least 300 wide.
struct InputLayout {
  Rect edit, panel;
  Size client;
};
InputLayout LayOutInput(const LabelBox& label, int editHeight = 21);

// Selection dialog: the list (169 high), the answer field (20 high) and
// the button panel 177x25; at least 280 wide.
struct SelectLayout {
  Rect list, edit, panel;
  Size client;
};
SelectLayout LayOutSelect(const LabelBox& label, int listHeight = 169, int editHeight = 20);

// Button dialog: `count` buttons as wide as the widest caption (at least
// 30) times 1.3 and 0.8 pitch high, where the pitch is twice the height of
// "Z". They stand in one row when 1.1 x count x width fits in 80% of the
// main window's width, else in one column.
struct ButtonLayout {
  std::vector<Rect> buttons;
  Size client;
  bool oneRow = false;
};
ButtonLayout LayOutButtons(const LabelBox& label, int textHeight, int widestCaption, int count,
                           int mainWindowWidth);

// Where a dialog goes on the screen: centred ((screen - frame) div 2); in
// the button dialog's column layout a negative top becomes 0.
int CentredOffset(int screen, int frame);

// "ダイアログサイズ設定": the dialog's outer rectangle from its own one and
// the rectangle set (all 0: unchanged; else moved to left, top and, when
// right and bottom are positive, sized to the inclusive rectangle).
Rect PlaceDialog(const Rect& own, int left, int top, int right, int bottom);

}  // namespace miro
