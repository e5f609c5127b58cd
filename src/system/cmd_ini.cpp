// INI files: the one open INI file of a run, and its values read and written.
#include <algorithm>
#include <climits>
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
  // One entry per interpreter, created empty on first use; Close clears the path but never removes
  // the entry, and the map is never freed.
  static auto* open = new std::map<const TMiroBase*, std::string>;
  return (*open)[&m];
}

const std::string& RequireOpen(TMiroBase& m) {
  const std::string& path = OpenIni(m);
  // Raises, naming the current command, when no file is open.
  if (path.empty()) m.Raise(Quoted(m.lastCommand->Name) + SJ("予めINIファイルを開いておく必要があります。"));
  return path;
}

std::string FailureText(const std::string& path, const std::string& section, const std::string& key) {
  return SJ("INIファイル書き込みに失敗。ファイル名=") + path + SJ(" キー名=") + key + SJ(" セクション=") + section;
}

// A relative name is taken from the current folder.
std::string AbsoluteIniPath(const std::string& name) {
  // With current folder /w/ (ending in a separator), "a.ini" gives "/w/a.ini".
  return IsAbsolutePath(name) ? name : CurrentFolder() + name;
}

void StoreGuessed(TMiroBase& m, THashNode* w, std::string value) {
  if (w->Kind == kPart && m.setPartValue) return m.setPartValue(m, w, value);
  if (w->Protected) m.Raise(Quoted(w->Name) + SJ("は、読取専用です。"));
  w->SetValue(std::move(value));
  // Unlike StoreText in the files commands, the tag is guessed from the value by GuessType.
  w->TypeTag = w->GuessType();
  if (w == m.Sore.get()) m.curType = w->TypeTag;
}

void Open(TMiroBase& m) {
  // The name is made absolute against the current folder, then resolved.
  std::string path = ResolveFileName(m, AbsoluteIniPath(m.GetArgString()));
  // The question is asked only for a file that does not exist yet; declining leaves the previously
  // open file open.
  if (!FileExists(path) &&
      ConfirmFileOperation(m, path, SJ("設定ファイル") + Quoted(path) + SJ("を作成します。")))
    return;
  OpenIni(m) = path;
}

// Only the path is forgotten; later INI commands raise until a file is opened again.
void Close(TMiroBase& m) { OpenIni(m).clear(); }

void Write(TMiroBase& m) {
  // Arguments come off as key, section and value, in reverse of the template.
  std::string key = m.GetArgString();
  std::string section = m.GetArgString();
  std::string value = m.GetArgString();
  // At security level 2 writes are dropped silently, before the open-file check.
  if (m.SecurityLevel == 2) return;
  const std::string& path = RequireOpen(m);
  if (ConfirmFileOperation(m, path, SJ("設定ファイル") + Quoted(path) + SJ("にある[") + section + SJ("]の") +
                                        Quoted(key) + SJ("に値を書き込みます。")))
    return;
  // OsPathForCreate is used because the file may not exist yet.
  if (!ini::WriteString(OsPathForCreate(path), section, key, value))
    m.Raise(FailureText(path, section, key));
}

void Read(TMiroBase& m) {
  std::string key = m.GetArgString();
  std::string section = m.GetArgString();
  THashNode* target = m.GetArgWord(true);
  // At level 2 nothing is read: the result is set empty and the variable is left unchanged.
  if (m.SecurityLevel == 2) return m.SetResult("", "");
  const std::string& path = RequireOpen(m);
  ini::ReadResult r = ini::ReadString(OsPath(path), section, key);
  // Only a kFailed status raises; any other status stores the value that came back.
  if (r.status == ini::ReadStatus::kFailed) m.Raise(FailureText(path, section, key));
  StoreGuessed(m, target, std::move(r.value));
}

// ---- the main window's position ----

constexpr const char* kWindowSection = "frmMiro";

std::string FileFailure(const std::string& path) {
  return SJ("ファイル") + Quoted(path) + SJ("の、読み込みか書き込みに、失敗しました。");
}

void SaveWindowPosition(TMiroBase& m) {
  std::string name = m.GetArgString();
  if (name.empty()) return;
  std::string path = AbsoluteIniPath(name);
  if (ConfirmFileOperation(m, path, SJ("INIファイル") + Quoted(path) + SJ("にフォーム情報を保存します。")))
    return;
  Host::WindowPlacement p = m.host.MainWindowPlacement();
  // All five keys go into the section kWindowSection in one call.
  bool ok = ini::WriteStrings(OsPathForCreate(path), kWindowSection,
                              {{"state", std::to_string(p.state)},
                               {"top", std::to_string(p.top)},
                               {"left", std::to_string(p.left)},
                               {"height", std::to_string(p.height)},
                               {"width", std::to_string(p.width)}});
  if (!ok) m.Raise(FileFailure(path));
}

void RestoreWindowPosition(TMiroBase& m) {
  std::string name = m.GetArgString();
  if (name.empty()) return;
  std::string path = AbsoluteIniPath(name);
  std::string native = OsPath(path);
  // Only a kFailed status on reading "top" raises; the value read is not used.
  if (ini::ReadString(native, kWindowSection, "top").status == ini::ReadStatus::kFailed)
    m.Raise(FileFailure(path));
  Host::WindowPlacement p = m.host.MainWindowPlacement();
  // Each key falls back to the current placement and is clamped into the int range, so a stored
  // 5000000000 becomes 2147483647.
  auto read = [&](const char* key, int64_t fallback) {
    return static_cast<int>(std::clamp<int64_t>(ini::ReadInteger(native, kWindowSection, key, fallback),
                                                INT32_MIN, INT32_MAX));
  };
  int top = read("top", p.top);
  int left = read("left", p.left);
  int height = read("height", p.height);
  int width = read("width", p.width);
  // Bounds are applied before the state.
  m.host.SetMainWindowBounds(left, top, width, height);
  // A missing state key yields this default and is skipped; a stored state of exactly 2147483647
  // is skipped as well.
  constexpr int64_t kNoState = 2147483647;
  int64_t state = ini::ReadInteger(native, kWindowSection, "state", kNoState);
  if (state != kNoState) m.host.SetMainWindowState(static_cast<int>(state));
}

constexpr CommandDef kCommands[] = {
    {"INIファイル開く", "?の", 271, Open,
     "Opens the INI file の (created when written) for the other INI commands."},
    {"INIファイル閉じる", "0", 272, Close, "Closes the open INI file."},
    {"INIファイル書く", "?を,?の,?へ", 273, Write,
     "Writes the value を under the key へ of the section の of the open INI file."},
    {"INIファイル読む", "?に,?の,?を", 274, Read,
     "Reads the key を of the section の of the open INI file into the variable に."},
    {"フォームの位置復元", "?から", 276, RestoreWindowPosition,
     "Restores the main window's position, size and state from the INI file から."},
    {"フォームの位置記録", "?へ", 275, SaveWindowPosition,
     "Saves the main window's position, size and state into the INI file へ."},
};

}  // namespace

const CommandFamily kIniFamily{"ini", kCommands, {}};

}  // namespace miro
