// Whole files: reading into a variable, saving and appending.
#include "core/paths.h"
#include "core/wholefile.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "system/families.h"
#include "system/fileops.h"
#include "system/syscmd.h"

namespace miro {
namespace {

using namespace syscmd;

// Part words go through the setPartValue hook when one is set; any other word must not be
// protected, takes the value tagged "s", and, when it is Sore, sets the current type too.
void StoreText(TMiroBase& m, THashNode* w, std::string value) {
  if (w->Kind == kPart && m.setPartValue) return m.setPartValue(m, w, value);
  if (w->Protected) m.Raise(Quoted(w->Name) + SJ("は、読取専用です。"));
  w->SetValue(std::move(value));
  w->TypeTag = "s";
  if (w == m.Sore.get()) m.curType = "s";
}

// A file argument written as クリップボード names the clipboard (a value
// that reads so names a file); taken off the stack when it does.
bool TakeClipboardArgument(TMiroBase& m) {
  static const std::string kName = SJ("クリップボード");
  // Only the top raw value is compared, before any conversion; on a match it is popped so that the
  // next argument read is the other one.
  if (m.Values.Empty() || m.Values.items.back() != kName) return false;
  m.PopRawArg();
  return true;
}

void Read(TMiroBase& m) {
  // With the clipboard as the file, the variable argument comes next and receives the clipboard
  // text.
  if (TakeClipboardArgument(m)) return StoreText(m, m.GetArgWord(true), m.host.ClipboardText());
  std::string file = m.GetArgString();
  THashNode* target = m.GetArgWord(true);
  // The whole file is read from its native path and stored as a string, byte for byte.
  auto bytes = ReadWholeFile(OsPath(FileToRead(m, file)));
  if (!bytes) m.Raise(ReadWriteError(file));
  StoreText(m, target, std::move(*bytes));
}

void Save(TMiroBase& m) {
  if (TakeClipboardArgument(m)) return m.host.SetClipboardText(m.GetArgString());
  std::string file = m.GetArgString();
  std::string text = m.GetArgString();
  if (ConfirmFileOperation(m, file, Quoted(file) + SJ("へ書き込みます。"))) return;
  if (!files::SaveFile(file, text)) m.Raise(ReadWriteError(file));
}

void Append(TMiroBase& m) {
  // The clipboard version concatenates the current clipboard text and the argument.
  if (TakeClipboardArgument(m)) return m.host.SetClipboardText(m.host.ClipboardText() + m.GetArgString());
  std::string file = m.GetArgString();
  std::string text = m.GetArgString();
  // Append resolves the name for both the question and the write, while Save writes to the name as
  // given.
  std::string path = ResolveFileName(m, file);
  if (ConfirmFileOperation(m, path, SJ("ファイル") + Quoted(file) + SJ("へ文字列を追加します。"))) return;
  // A missing file and a failed write raise different errors: no result means a missing file,
  // false means the write failed.
  auto done = files::AppendFile(path, text);
  if (!done) m.Raise(MissingFile(file));
  if (!*done) m.Raise(ReadWriteError(file));
}

// 開く and 書く share the number and handler of the entry above each of them.
constexpr CommandDef kCommands[] = {
    {"読む", "?に,?を", 37, Read,
     "Reads the whole file を (the clipboard text for クリップボード) into the variable に."},
    {"開く", "?に,?を", 37, Read},
    {"保存", "?を,?へ", 38, Save,
     "Writes the text を to the file へ (the clipboard for クリップボード), replacing it."},
    {"書く", "?を,?へ", 38, Save},
    {"追加保存", "?を,?へ", 297, Append,
     "Appends the text を to the end of the existing file へ (or of the clipboard text)."},
};

}  // namespace

const CommandFamily kFilesFamily{"files", kCommands, {}};

}  // namespace miro
