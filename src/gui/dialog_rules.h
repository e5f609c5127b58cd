// The rules of the dialog commands that need no window: how choices are
// split, how answers are typed, the file-chooser filters, font texts and
// colours. Every text is CP932 unless a name says UTF-8.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace miro {

// The items of the selection dialog: "｜" and "|" separate items as line
// breaks do; scanned by whole characters.
std::vector<std::string> SplitChoices(std::string_view choices);

// The buttons of the button dialog: the text trimmed, one per line, at most
// kMaxChoiceButtons.
inline constexpr size_t kMaxChoiceButtons = 50;
std::vector<std::string> SplitButtons(std::string_view choices);

// The type mark of an answer to a question: "e" when it starts with "$" or a
// digit, "s" otherwise (also for an empty answer).
const char* AnswerTypeMark(std::string_view answer);

// Index of the first item whose first character is the given character
// (whole characters compared, so a double-byte character never matches by
// its lead byte), or -1.
int FindItemByFirstCharacter(const std::vector<std::string>& items, std::string_view character);

// The filter text of the file choosers: a text with "|" is a filter already
// (description|pattern pairs); otherwise an extension, with or without its
// leading ".", gives "ext 形式(*.ext)|*.ext|全て(*.*)|*.*".
std::string MakeFileFilter(std::string_view argument);
// The default extension: the first pattern (up to a ";") without its "*"
// and ".".
std::string DefaultExtension(std::string_view filter);
// The same filter for Qt's file dialog (UTF-8, "description (patterns)"
// joined by ";;"): the patterns separated by ";" become separated by spaces
// and "*.*" (every file) becomes "*".
std::string QtNameFilters(std::string_view filter);
// The patterns of each filter, for choosers without Qt: "*.txt;*.text" gives
// {"*.txt", "*.text"}; "*" and "*.*" match every file.
std::vector<std::vector<std::string>> FilterPatterns(std::string_view filter);

// A font as "フォント選択" returns it and "文字書体" reads it:
// name, then "|" and the styles (太字, 傾斜, 下線 in that order) when any is
// set, then "|" (two when no style) and the size when it is positive.
struct FontChoice {
  std::string name;
  bool bold = false, italic = false, underline = false;
  int size = 0;
};
std::string FontText(const FontChoice& font);
// Reads a font text: name|style|size; a style word may be 太字 or ボールド
// (bold), 傾斜, 斜体 or イタリック (italic), 下線, 罫線 or アンダーライン
// (underline); width and case of the style and size do not matter.
FontChoice ParseFontText(std::string_view text);

// A colour answer "#RRGGBB" (or a decimal colour value) in the platform
// encoding (red in the low byte); nothing when it is neither.
std::optional<uint32_t> ParseColorAnswer(std::string_view utf8);
std::string ColorAnswer(uint32_t color);  // "#RRGGBB"

// Key=value rows of the item-list dialog.
struct ItemRow {
  std::string key, value;
  std::vector<std::string> choices;  // the drop-down list, when there is one
};
struct ItemList {
  std::string keyTitle, valueTitle;  // default "項目" and "値"
  std::vector<ItemRow> rows;
};
ItemList ParseItems(std::string_view text);
// One line per row, key "=" value, joined by CR LF.
std::string ItemsText(const ItemList& items);

// The message box's lines: a text longer than 4095 bytes is cut at a
// character boundary and "..." added; tabs are expanded to tabWidth columns
// (bytes); every line break becomes one.
inline constexpr size_t kMaxMessageBytes = 4095;
std::vector<std::string> MessageLines(std::string_view text, int tabWidth);

}  // namespace miro
