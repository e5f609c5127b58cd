// The two output commands: "言う" (the message box) and "表示" (a line of
// text on the main window, in a file, or on standard output).
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "core/number.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "gui/console_dialogs.h"
#include "gui/dialog_layer.h"
#include "gui/draw_state.h"
#include "gui/families.h"
#include "gui/parts.h"
#include "gui/qt_host.h"

namespace miro {
namespace {

void Say(TMiroBase& m) {
  std::string text = m.GetArgString();
  SayMessage(PrepareDialogs(m), text);
}

void AppendLine(TMiroBase& m, const std::string& destination, const std::string& text) {
  std::string path = ResolveFileName(m, destination);
  if (ConfirmFileOperation(m, path, "\"" + path + "\"" + SJ("へ書き込みます。"))) return;
  std::string native = FindExisting(ToNativePath(path));
  FILE* f = std::fopen(native.c_str(), "ab");
  if (!f) throw std::runtime_error(SJ("ファイル\"") + path + SJ("\"に書き込めません。"));
  std::string line = text + "\r\n";
  bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw std::runtime_error(SJ("ファイル\"") + path + SJ("\"に書き込めません。"));
}

// The text at the cursor of the main window (in console mode also on
// standard output); the cursor ends below the last line.
void Display(TMiroBase& m) {
  std::string text = m.GetArgString();
  THashNode* dest = m.Lookup(SJ("表示出力先"), false);
  if (dest && !dest->GetValue().empty()) return AppendLine(m, dest->GetValue(), text);
  MainWindow& w = static_cast<QtHost&>(m.host).mainWindow();
  Parts& parts = PartsOf(m);
  ApplyFont(m);
  THashNode* tab = m.Lookup(SJ("タブ文字の個数"), false);
  w.tabWidth = static_cast<int>(std::clamp<long double>(tab ? StrToValue(tab->GetValue()) : 8, 0, 1000));
  w.centerText = parts.centring;
  w.cursorX = parts.nextX;
  w.cursorY = parts.nextY;
  w.DrawTextLine(text);
  parts.nextY = w.cursorY;
  if (m.host.IsConsole()) ConsoleMessage(text);
}

constexpr CommandDef kCommands[] = {
    {"言う", "?と", 12, Say,
     "Shows the message と and waits until it is closed (console: writes it to standard output)."},
    {"表示", "?と", 0, Display,
     "Writes the text と on the main window at the cursor, into the file 表示出力先, or to standard output in console mode."},
};

}  // namespace

const CommandFamily kOutputFamily{"output", kCommands, {}};

}  // namespace miro
