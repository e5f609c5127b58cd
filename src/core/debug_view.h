// The debug dialog's picture of the interpreter: the current line, the
// run-control records of the current level, the words of the variable grid
// and the prepared program text, taken as plain data so that the window and
// the console render the same thing. Every text is CP932.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace miro {

class TMiroBase;

// One word that the variable grid may show.
struct DebugRow {
  std::string name;
  std::string value;  // a hash: its entries as lines key=value
  std::string type;   // the type tag
  int level = 0;      // the declaration level; system variables have -1
  uint8_t kind = 0;   // word kind: 3 variable, 4 part, 6 hash
  bool local = false; // from a local scope
};

struct DebugView {
  int line = 0;                         // the current line index
  std::vector<std::string> runControl;  // "1:繰り返す", bottom record first
  std::vector<DebugRow> rows;           // global words, then local scopes outermost first
  std::string code;                     // "0:" and the prepared program text
  std::string find;                     // the find box's text
};

// The grid's filters: the three tick boxes and the level box.
struct DebugFilter {
  bool locals = true;   // "ローカル変数"
  bool parts = false;   // "GUI部品"
  bool system = false;  // "システム変数"
  std::string level = "0";
};

DebugView TakeDebugView(TMiroBase& m, const std::string& find);

// The rows the grid shows under the filters, in order.
std::vector<const DebugRow*> VisibleRows(const DebugView& view, const DebugFilter& filter);

// Index into rows of the first whose name begins with the trimmed text, or
// -1 (also for a text that is blank).
int FindRow(const std::vector<const DebugRow*>& rows, const std::string& text);

// The level box's number: -1 when it holds no number.
int LevelOf(const std::string& levelBox);

// The help of the "？" button.
const std::string& DebugHelpText();

// Shows the debug dialog with the text in its find box and applies the
// user's choice to line stop; true when the user chose to stop the program.
bool RunDebugDialog(TMiroBase& m, const std::string& find = {});
// The same, and the main window is closed when the user stopped: "DEBUG",
// line stop, the error dialog's debug button and the editor's "pause".
void DebugOrClose(TMiroBase& m, const std::string& find = {});
// The line-stop hook of the statement executor.
void LineStopDialog(TMiroBase& m);

}  // namespace miro
