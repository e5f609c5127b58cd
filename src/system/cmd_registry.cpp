// The registry: the one open key of a run, its values and subkeys.
#include <map>
#include <optional>

#include "core/sjis.h"
#include "core/startup.h"
#include "system/families.h"
#include "system/fileops.h"
#include "system/regstore.h"
#include "system/syscmd.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using namespace syscmd;
using reg::Value;

// The open registry of each interpreter: nothing until the first
// successful open, and again after a close or a failed open.
std::optional<reg::OpenKey>& OpenRegistry(TMiroBase& m) {
  static auto* open = new std::map<const TMiroBase*, std::optional<reg::OpenKey>>;
  return (*open)[&m];
}

reg::OpenKey& RequireOpen(TMiroBase& m) {
  auto& open = OpenRegistry(m);
  if (!open) m.Raise(SJ("レジストリが開かれていません。"));
  return *open;
}

[[noreturn]] void ValueError(const std::string& name, const char* what) {
  throw std::runtime_error("'" + name + "' " + Utf8ToSjis(what));
}

// A count or DWORD argument: numeric, truncated, within signed 32 bits.
int32_t GetArgInt32(TMiroBase& m) {
  int64_t n = strcmd::Truncated(m.GetArgNumber());
  if (n < INT32_MIN || n > INT32_MAX) strcmd::RangeError();
  return static_cast<int32_t>(n);
}

// True when the program may write (the confirmation did not say skip).
bool ConfirmWrite(TMiroBase& m, const reg::OpenKey& k, const std::string& name, const std::string& value) {
  return !ConfirmFileOperation(m, "*", SJ("レジストリ") + Quoted(k.path) + SJ("の,") + Quoted(name) + SJ("に,") +
                                           "\r\n" + Quoted(value) + SJ("が書き込まれます。よろしいですか？"));
}

void SetValueOrFail(reg::OpenKey& k, const std::string& name, const Value& v) {
  if (!reg::Shared()->SetValue(k.key, name, v)) ValueError(name, "の設定に失敗しました");
}

void Open(TMiroBase& m) {
  std::string key = m.GetArgString();
  int64_t root = strcmd::IntegerReading(m.GetArgString(), -1);
  auto& open = OpenRegistry(m);
  reg::Store* store = reg::Shared();
  open = store ? reg::OpenFrom(*store, open, root, key) : std::nullopt;
  if (!open) strcmd::ArgumentError(m);
}

void Close(TMiroBase& m) { OpenRegistry(m).reset(); }

void ReadText(TMiroBase& m) {
  std::string name = m.GetArgString();
  reg::OpenKey& k = RequireOpen(m);
  auto v = reg::Shared()->GetValue(k.key, name);
  if (!v) return SetGuessedResult(m, "");
  if (v->type != reg::kSz && v->type != reg::kExpandSz) ValueError(name, "のデータ型が不正です");
  std::string text = v->data.substr(0, v->data.find('\0'));
  SetGuessedResult(m, std::move(text));
}

void WriteText(TMiroBase& m) {
  std::string name = m.GetArgString();
  reg::OpenKey& k = RequireOpen(m);
  std::string value = m.Sore->GetValue();
  if (!ConfirmWrite(m, k, name, value)) return;
  SetValueOrFail(k, name, {reg::kSz, value});
}

void ReadBinary(TMiroBase& m) {
  GetArgInt32(m);  // the count does not limit the read
  std::string name = m.GetArgString();
  reg::OpenKey& k = RequireOpen(m);
  auto v = reg::Shared()->GetValue(k.key, name);
  if (!v) strcmd::RangeError();
  if (v->type == reg::kSz || v->type == reg::kExpandSz || v->type == reg::kDword)
    ValueError(name, "のデータ型が不正です");
  m.SetResult(v->data.empty() ? std::string() : v->data + '\0', "s");
}

void WriteBinary(TMiroBase& m) {
  int32_t count = GetArgInt32(m);
  std::string name = m.GetArgString();
  std::string value = m.GetArgString();
  reg::OpenKey& k = RequireOpen(m);
  if (value.empty()) value.assign(1, '\0');
  if (count < 0 || static_cast<size_t>(count) > value.size()) strcmd::ArgumentError(m);
  if (!ConfirmWrite(m, k, name, value)) return;
  SetValueOrFail(k, name, {reg::kBinary, value.substr(0, static_cast<size_t>(count))});
}

void SubKeys(TMiroBase& m) {
  reg::OpenKey& k = RequireOpen(m);
  std::string lines;
  for (const std::string& name : reg::Shared()->SubKeys(k.key)) lines += name + "\r\n";
  m.SetResult(std::string(files::TrimControl(lines)), "s");
}

void ReadDword(TMiroBase& m) {
  std::string name = m.GetArgString();
  reg::OpenKey& k = RequireOpen(m);
  auto v = reg::Shared()->GetValue(k.key, name);
  if (!v || v->data.size() > 4) ValueError(name, "の取得に失敗しました");
  if (v->type != reg::kDword) ValueError(name, "のデータ型が不正です");
  m.SetResult(std::to_string(reg::DwordOf(v->data)), "e");
}

void WriteDword(TMiroBase& m) {
  std::string name = m.GetArgString();
  int32_t n = GetArgInt32(m);
  reg::OpenKey& k = RequireOpen(m);
  if (!ConfirmWrite(m, k, name, std::to_string(n))) return;
  SetValueOrFail(k, name, {reg::kDword, reg::DwordBytes(n)});
}

void DeleteValue(TMiroBase& m) {
  std::string name = m.GetArgString();
  reg::OpenKey& k = RequireOpen(m);
  if (ConfirmFileOperation(m, "*", SJ("レジストリ") + Quoted(k.path) + SJ("の,") + Quoted(name) +
                                       SJ("の値が,削除されます。よろしいですか？")))
    return;
  if (!reg::Shared()->DeleteValue(k.key, name)) m.Raise(Quoted(name) + SJ("が削除できません。"));
}

void DeleteKey(TMiroBase& m) {
  std::string key = m.GetArgString();
  reg::OpenKey& k = RequireOpen(m);
  if (ConfirmFileOperation(m, "*", SJ("レジストリ") + Quoted(k.path) + SJ("の,") + Quoted(key) +
                                       SJ("キーが,削除されます。よろしいですか？")))
    return;
  if (!reg::DeleteKeyFrom(*reg::Shared(), k, key)) m.Raise(Quoted(key) + SJ("が削除できません。"));
}

constexpr CommandDef kCommands[] = {
    {"レジストリ開く", "?の,?を", 164, Open,
     "Opens the key を under the root の (HKEY_CURRENT_USER ...) of the registry store, creating it."},
    {"レジストリ閉じる", "0", 165, Close, "Closes the open registry key."},
    {"レジストリ読む", "?を", 162, ReadText,
     "Returns the text value を of the open registry key (empty when missing)."},
    {"レジストリ書く", "?に", 163, WriteText, "Writes それ as the text value に of the open registry key."},
    {"レジストリのバイナリを読む", "?を,?つ", 417, ReadBinary,
     "Returns the binary value を of the open registry key."},
    {"レジストリにバイナリを書く", "?を,?に,?つ", 418, WriteBinary,
     "Writes the first つ bytes of を as the binary value に of the open registry key."},
    {"レジストリサブキー取得", "0", 432, SubKeys,
     "Returns the names of the subkeys of the open registry key, one per line."},
    {"レジストリのDWORDを読む", "?を", 423, ReadDword, "Returns the DWORD value を of the open registry key."},
    {"レジストリにDWORDを書く", "?を,?に", 424, WriteDword,
     "Writes the number を as the DWORD value に of the open registry key."},
    {"レジストリ値削除", "?を", 166, DeleteValue, "Deletes the value を of the open registry key."},
    {"レジストリキー削除", "?を", 167, DeleteKey,
     "Deletes the key を (relative to the open key, or absolute with a leading separator) with all its subkeys."},
};

}  // namespace

const CommandFamily kRegistryFamily{"registry", kCommands, {}};

}  // namespace miro
