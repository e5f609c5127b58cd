// Scrambled text files, containers and stand-alone executables.
#include <stdexcept>

#include "core/container.h"
#include "core/paths.h"
#include "core/wholefile.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "system/families.h"
#include "system/fileops.h"
#include "system/packed.h"
#include "system/syscmd.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using namespace syscmd;

void SaveScrambled(TMiroBase& m) {
  std::string file = m.GetArgString();
  std::string text = m.GetArgString();
  if (ConfirmFileOperation(m, file, Quoted(file) + SJ("へ保存しますか？"))) return;
  if (text.size() > 0x7FFFFFFFu) {
    std::string name = m.lastCommand ? m.lastCommand->Name : std::string();
    m.Raise(Quoted(name) + SJ("で、暗号化に失敗"));
  }
  if (!files::SaveFile(file, packed::ScrambledBytes(text))) m.Raise(ReadWriteError(file));
}

void LoadScrambled(TMiroBase& m) {
  std::string file = m.GetArgString();
  THashNode* target = m.GetArgWord(true);
  auto bytes = ReadWholeFile(OsPath(FileToRead(m, file)));
  auto text = bytes ? packed::UnscrambledText(*bytes) : std::nullopt;
  if (!text) m.Raise(ReadWriteError(file));
  if (target->Protected) m.Raise(Quoted(target->Name) + SJ("は、読取専用です。"));
  target->SetValue(std::move(*text));
  target->TypeTag = "s";
  if (target == m.Sore.get()) m.curType = "s";
}

void Combine(TMiroBase& m) {
  std::string file = GetArgTrimmed(m);
  std::string list = GetArgTrimmed(m);
  if (ConfirmFileOperation(m, file, Quoted(file) + SJ("へ保存します。"))) return;
  TFileMixWriter writer;
  writer.SetText(packed::MemberLines(list));
  if (!writer.Save(file)) m.Raise(ReadWriteError(file));
}

void TakeOut(TMiroBase& m) {
  std::string name = m.GetArgString();
  std::string file = m.GetArgString();
  TFileMixReader reader;
  reader.Open(ResolveFileName(m, file));
  auto bytes = reader.Extract(name);
  if (!bytes) m.Raise(MissingFile(name));
  strcmd::SetText(m, std::move(*bytes));
}

void Build(TMiroBase& m, const std::string& base) {
  std::string output = m.GetArgString();
  std::string extra = m.GetArgString();
  std::string program = ResolveFileName(m, m.GetArgString());
  if (!FileExists(program)) m.Raise(SJ("ファイル") + Quoted(program) + SJ("がありません。"));
  if (ConfirmFileOperation(m, output, Quoted(output) + SJ("へ保存します。"))) return;
  if (base.empty() || !packed::BuildExecutable(base, packed::ExecutableMembers(program, extra), output))
    m.Raise(ReadWriteError(output));
}

void BuildFull(TMiroBase& m) { Build(m, packed::RuntimeImage()); }
void BuildSmall(TMiroBase& m) { Build(m, packed::LauncherImage()); }

constexpr CommandDef kCommands[] = {
    {"暗号化して保存", "?を,?へ", 90, SaveScrambled, "Saves the text を scrambled into the file へ."},
    {"暗号解除して読込", "?に,?を", 91, LoadScrambled,
     "Reads the file を saved by 暗号化して保存 into the variable に (それ when omitted)."},
    {"ファイル合成", "?を,?へ", 206, Combine,
     "Packs the files (or name=file lines) listed in を into the container file へ."},
    {"合成ファイル取り出す", "?から,?を", 207, TakeOut, "Returns the member を of the container file から."},
    {"みろそか実行ファイル作成", "?と,?から,?へ", 520, BuildFull,
     "Builds the stand-alone executable へ from the program と and the files から, on the full runtime."},
    {"みろそかミニ実行ファイル作成", "?と,?から,?へ", 521, BuildSmall,
     "Builds the small stand-alone executable へ from the program と and the files から, which starts the installed runtime."},
};

}  // namespace

const CommandFamily kPackedFamily{"files.packed", kCommands, {}};

}  // namespace miro
