/*
 * Computes dialog geometry from the prompt label's box. The label's top serves as the margin
 * between stacked parts and its left as the side margin. Each LayOut function stacks its widgets
 * downward and ends the client area one margin below the lowest. PlaceDialog applies the placement
 * setting to a finished outer rectangle, and FitMessageLines trims a message to a height limit.
 */
#include "gui/dialog_layout.h"

#include <algorithm>

namespace miro {

int MaxMessageHeight(int screenHeight) { return static_cast<int>(screenHeight * 0.7); }

std::vector<std::string> FitMessageLines(std::vector<std::string> lines, int textHeight,
                                         int maxHeight) {
  // Example: textHeight 15 gives line height 18; with maxHeight 100, ten lines (180) do not fit,
  // so five are kept and "..." makes six. The floor of 1 keeps the division defined.
  int lineHeight = std::max(static_cast<int>(textHeight * 1.2), 1);
  // The product is taken in long long so that a huge line count cannot overflow int.
  if (static_cast<long long>(lineHeight) * static_cast<long long>(lines.size()) <= maxHeight)
    return lines;
  lines.resize(static_cast<size_t>(std::max(maxHeight / lineHeight, 0)));
  lines.emplace_back("...");
  return lines;
}

MessageLayout LayOutMessage(const LabelBox& label, int maxHeight) {
  constexpr int kButtonWidth = 75, kButtonHeight = 25;
  const int m = label.top;
  MessageLayout out;
  int buttonTop = label.top + label.height + m;
  // A button top below maxHeight, or negative after an overflow, is pinned to maxHeight.
  if (buttonTop > maxHeight || buttonTop < 0) buttonTop = maxHeight;
  out.client.width = std::max(label.width + 2 * label.left, 100);
  out.client.height = buttonTop + kButtonHeight + m;
  out.button = {(out.client.width - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight};
  return out;
}

InputLayout LayOutInput(const LabelBox& label, int editHeight) {
  constexpr int kPanelWidth = 169, kPanelHeight = 25;
  const int m = label.top;
  InputLayout out;
  int width = std::max(label.width + 2 * label.left, 300);
  out.edit = {label.left, label.top + label.height + m, width - 2 * label.left, editHeight};
  out.panel = {(width - kPanelWidth) / 2, out.edit.bottom() + m, kPanelWidth, kPanelHeight};
  out.client = {width, out.panel.bottom() + m};
  return out;
}

SelectLayout LayOutSelect(const LabelBox& label, int listHeight, int editHeight) {
  constexpr int kPanelWidth = 177, kPanelHeight = 25;
  const int m = label.top, l = label.left;
  SelectLayout out;
  int width = std::max(label.width + 2 * l, 280);
  // label.height + 2m equals the label's bottom plus one margin, because the label's top is m.
  out.list = {l, label.height + 2 * m, width - 2 * l, listHeight};
  out.edit = {l, out.list.bottom() + m, width - 2 * l, editHeight};
  out.panel = {(width - kPanelWidth) / 2, out.edit.bottom() + m, kPanelWidth, kPanelHeight};
  out.client = {width, out.panel.bottom() + m};
  return out;
}

ButtonLayout LayOutButtons(const LabelBox& label, int textHeight, int widestCaption, int count,
                           int mainWindowWidth) {
  ButtonLayout out;
  const int pitch = textHeight * 2;
  // Example: widest caption 100 and textHeight 12 give pitch 24, button width 130 and height 19.
  const int bw = static_cast<int>(std::max(widestCaption, 30) * 1.3);
  const int height = static_cast<int>(0.8 * pitch);
  const int top = label.top, lh = label.height;
  int clientWidth = label.width < bw ? bw + 16 : label.width + 16;
  int columnLeft = label.width < bw ? 8 : (clientWidth - bw) / 2;
  // Example: three 130-wide buttons need 1.1 x 3 x 130 = 429, which a 600-wide main window's 480
  // exceeds, so they stand in one row.
  out.oneRow = 0.8 * mainWindowWidth > 1.1 * (static_cast<double>(count) * bw);
  for (int i = 0; i < count; ++i) {
    if (out.oneRow)
      out.buttons.push_back({static_cast<int>(1.1 * i * bw) + 8, 2 * top + lh, bw, height});
    else
      out.buttons.push_back({columnLeft, 2 * top + lh + i * pitch, bw, height});
  }
  if (out.oneRow) {
    // A single button needs no gap; a label wider than the row widens it to the label's right edge
    // plus 8.
    clientWidth = count == 1 ? bw + 16 : static_cast<int>(1.1 * count * bw + 16);
    if (clientWidth < label.left + label.width) clientWidth = label.left + label.width + 8;
    out.client = {clientWidth, 2 * top + pitch + lh};
  } else {
    out.client = {clientWidth, count * pitch + 2 * top + lh};
  }
  return out;
}

int CentredOffset(int screen, int frame) { return (screen - frame) / 2; }

Rect PlaceDialog(const Rect& own, int left, int top, int right, int bottom) {
  // All four 0 mean no placement is set; right and bottom are inclusive, so left 10 and right 109
  // give width 100.
  if (left == 0 && top == 0 && right == 0 && bottom == 0) return own;
  Rect out{left, top, own.width, own.height};
  if (right > 0 && bottom > 0) {
    out.width = right - left + 1;
    out.height = bottom - top + 1;
  }
  return out;
}

}  // namespace miro
