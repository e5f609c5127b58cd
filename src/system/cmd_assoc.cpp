// File associations: the registry keys of an extension, and the desktop's
// own association beside them (system/assoc.h).
#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "system/assoc.h"
#include "system/families.h"
#include "system/fileops.h"
#include "system/process.h"
#include "system/regstore.h"
#include "system/syscmd.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using namespace syscmd;

// Every key in this file is opened under this root; each call passes it to Root.
constexpr int kClassesRoot = 0;

// Strips one leading dot only: ".txt" and "txt" both give "txt", while "..txt" gives ".txt".
std::string WithoutDot(std::string e) { return !e.empty() && e[0] == '.' ? e.substr(1) : e; }

reg::Store& ClassesStore(TMiroBase& m) {
  reg::Store* store = reg::Shared();
  if (!store) m.Raise(SJ("レジストリが開かれていません。"));
  return *store;
}

bool KeyExists(reg::Store& store, const std::string& path) {
  return store.OpenKey(store.Root(kClassesRoot), path, false).has_value();
}

// Opens the key with creation allowed and writes its unnamed value as a string; if either step
// fails, an error naming the path is raised.
void SetDefaultValue(TMiroBase& m, reg::Store& store, const std::string& path, const std::string& value) {
  auto key = store.OpenKey(store.Root(kClassesRoot), path, true);
  if (!key || !store.SetValue(*key, "", {reg::kSz, value}))
    m.Raise("'" + path + "' " + SJ("の設定に失敗しました"));
}

// A program path as the desktop runs it: native and absolute.
std::string AbsoluteNative(const std::string& path) {
  std::string native = OsPath(path);
  // A relative path gets the current folder's native form in front: with current folder /home/u/
  // and program bin/app the result is /home/u/bin/app.
  if (!native.empty() && native[0] != '/') native = OsPath(CurrentFolder()) + native;
  return native;
}

void Associate(TMiroBase& m) {
  // Arguments come off in reverse of the template "?を,?に,?として": description first, then program,
  // then extension.
  std::string description = GetArgTrimmed(m);
  std::string program = GetArgTrimmed(m);
  std::string extension = GetArgTrimmed(m);
  // A missing extension or program makes the command do nothing, before any check or question.
  if (extension.empty() || program.empty()) return;
  if (!FileExists(program)) strcmd::ArgumentError(m, ":" + Quoted(program) + SJ("が存在しません。"));
  extension = WithoutDot(extension);
  reg::Store& store = ClassesStore(m);
  // The question differs when the extension key already exists, so the user is told that an
  // existing association will be replaced.
  std::string question = KeyExists(store, "." + extension)
                             ? SJ("既に関連付けされている拡張子") + Quoted(extension) + SJ("を、") + Quoted(program) +
                                   SJ("へ関連付けを変更します。")
                             : SJ("拡張子") + Quoted(extension) + SJ("を、") + Quoted(program) + SJ("へ関連付けます。");
  // A true result means the operation was declined, so nothing is written.
  if (ConfirmFileOperation(m, "*", question)) return;
  // For extension txt the keys written are .txt -> txtFile, txtFile -> description,
  // txtFile\DefaultIcon -> the quoted icon path, and txtFile\shell\open\command -> "program" "%1".
  std::string type = extension + "File";
  SetDefaultValue(m, store, "." + extension, type);
  SetDefaultValue(m, store, type, description);
  SetDefaultValue(m, store, type + "\\DefaultIcon", Quoted(m.RuntimeFolder + "mirosoka.ico"));
  SetDefaultValue(m, store, type + "\\shell\\open\\command", Quoted(program) + " " + Quoted("%1"));
  // The desktop side gets the program as an absolute native path and this executable as the
  // runtime; if it fails, the registry keys written above stay in place and an error is raised.
  assoc::Association a{extension, description, AbsoluteNative(program), proc::SelfExecutable()};
  if (!assoc::Install(a)) m.Raise(ReadWriteError(extension));
}

void RemoveAssociation(TMiroBase& m) {
  std::string extension = GetArgTrimmed(m);
  if (extension.empty()) return;
  extension = WithoutDot(extension);
  if (ConfirmFileOperation(m, "*", SJ("拡張子") + Quoted(extension) + SJ("の関連付けを削除します。"))) return;
  reg::Store& store = ClassesStore(m);
  // The type name is read before the extension key is deleted, because it is stored in that key;
  // the type key is deleted only when that value is non-empty.
  if (auto key = store.OpenKey(store.Root(kClassesRoot), "." + extension, false)) {
    auto type = store.GetValue(*key, "");
    store.DeleteKey(store.Root(kClassesRoot), "." + extension);
    if (type && !type->data.empty()) store.DeleteKey(store.Root(kClassesRoot), type->data);
  }
  // The desktop association is removed even when no registry key was found.
  assoc::Remove(extension);
}

// Each entry gives the command name, its argument template, a number, the handler and help text.
constexpr CommandDef kCommands[] = {
    {"関連付ける", "?を,?に,?として", 295, Associate,
     "Makes the program に open files of the extension を (described as として), in the registry store and on the desktop."},
    {"関連付けを削除", "?の", 296, RemoveAssociation,
     "Removes the association of the extension の made by 関連付ける."},
};

}  // namespace

const CommandFamily kAssociationFamily{"associations", kCommands, {}};

}  // namespace miro
