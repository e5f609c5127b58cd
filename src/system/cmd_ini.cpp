// INI files: the one open INI file of a run, and its values read and written.
#include <map>

#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "system/families.h"
#include "system/inifile.h"
#include "system/syscmd.h"

namespace miro {
namespace {

using namespace syscmd;

// The open INI file of each interpreter (CP932 path; empty when none).
std::string& OpenIni(TMiroBase& m) {
  static auto* open = new std::map<const TMiroBase*, std::string>;
  return (*open)[&m];
}

const std::string& RequireOpen(TMiroBase& m) {
  const std::string& path = OpenIni(m);
  if (path.empty()) m.Raise(Quoted(m.lastCommand->Name) + SJ("予めINIファイルを開いておく必要があります。"));
  return path;
}

std::string FailureText(const std::string& path, const std::string& section, const std::string& key) {
  return SJ("INIファイル書き込みに失敗。ファイル名=") + path + SJ(" キー名=") + key + SJ(" セクション=") + section;
}

// A relative name is taken from the current folder.
std::string AbsoluteIniPath(const std::string& name) {
  return IsAbsolutePath(name) ? name : CurrentFolder() + name;
}

void StoreGuessed(TMiroBase& m, THashNode* w, std::string value) {
  if (w->Kind == kPart && m.setPartValue) return m.setPartValue(m, w, value);
  if (w->Protected) m.Raise(Quoted(w->Name) + SJ("は、読取専用です。"));
  w->SetValue(std::move(value));
  w->TypeTag = w->GuessType();
  if (w == m.Sore.get()) m.curType = w->TypeTag;
}

void Open(TMiroBase& m) {
  std::string path = ResolveFileName(m, AbsoluteIniPath(m.GetArgString()));
  if (!FileExists(path) &&
      ConfirmFileOperation(m, path, SJ("設定ファイル") + Quoted(path) + SJ("を作成します。")))
    return;
  OpenIni(m) = path;
}

void Close(TMiroBase& m) { OpenIni(m).clear(); }

void Write(TMiroBase& m) {
  std::string key = m.GetArgString();
  std::string section = m.GetArgString();
  std::string value = m.GetArgString();
  if (m.SecurityLevel == 2) return;
  const std::string& path = RequireOpen(m);
  if (ConfirmFileOperation(m, path, SJ("設定ファイル") + Quoted(path) + SJ("にある[") + section + SJ("]の") +
                                        Quoted(key) + SJ("に値を書き込みます。")))
    return;
  if (!ini::WriteString(OsPathForCreate(path), section, key, value))
    m.Raise(FailureText(path, section, key));
}

void Read(TMiroBase& m) {
  std::string key = m.GetArgString();
  std::string section = m.GetArgString();
  THashNode* target = m.GetArgWord(true);
  if (m.SecurityLevel == 2) return m.SetResult("", "");
  const std::string& path = RequireOpen(m);
  ini::ReadResult r = ini::ReadString(OsPath(path), section, key);
  if (r.status == ini::ReadStatus::kFailed) m.Raise(FailureText(path, section, key));
  StoreGuessed(m, target, std::move(r.value));
}

constexpr CommandDef kCommands[] = {
    {"INIファイル開く", "?の", 271, Open},
    {"INIファイル閉じる", "0", 272, Close},
    {"INIファイル書く", "?を,?の,?へ", 273, Write},
    {"INIファイル読む", "?に,?の,?を", 274, Read},
};

}  // namespace

const CommandFamily kIniFamily{"ini", kCommands, {}};

}  // namespace miro
