// File handles kept in variables: open, line and byte reads and writes,
// positioning, the end test and closing.
#include <fcntl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "system/families.h"
#include "system/handles.h"
#include "system/syscmd.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using namespace syscmd;

// Byte counts above 2^30 are a range error for writes and are cut down to that size for reads.
constexpr uint64_t kMaxByteCount = uint64_t{1} << 30;

// The streams that are open: a word's data counts as a handle only when it
// is one of them, so no other value can pass for a handle.
std::mutex liveLock;
std::set<const void*>& Live() {
  // Allocated once and never freed, so the set is still there whenever a Closer runs.
  static auto* live = new std::set<const void*>;
  return *live;
}

struct Closer {
  // The deleter of every open stream: under the lock it takes the pointer out of the live set,
  // then deletes the stream.
  void operator()(TTextFileStream* s) const {
    {
      std::lock_guard<std::mutex> guard(liveLock);
      Live().erase(s);
    }
    delete s;
  }
};

const std::string& Marker() {
  // The value every handle word shows; a word counts as a handle only when it also carries live
  // Data.
  static const std::string marker = "(TTextFileStream)";
  return marker;
}

TTextFileStream* StreamOf(THashNode* w) {
  // Three tests before the cast: the word has Data, its value equals the marker, and the Data
  // pointer is in the live set.
  if (!w || !w->Data || w->GetValue() != Marker()) return nullptr;
  std::lock_guard<std::mutex> guard(liveLock);
  return Live().count(w->Data.get()) ? static_cast<TTextFileStream*>(w->Data.get()) : nullptr;
}

// Takes the raw argument and removes its quoting, so the variable's name is used rather than its
// value.
std::string PopName(TMiroBase& m) { return UnquoteToken(m.PopRawArg()); }

// The word a handle is opened into: found or made, never a protected one.
THashNode* HandleTarget(TMiroBase& m, const std::string& name) {
  THashNode* w = m.Lookup(name, false);
  // An unknown name becomes a new global variable at the current run depth.
  if (!w) w = m.NewGlobalVariable(name, m.RunDepth());
  if (w->Protected) m.Raise(Quoted(name) + SJ("は、読取専用です。"));
  return w;
}

void OpenInto(TMiroBase& m, const std::string& name, const std::string& file, int flags) {
  THashNode* w = HandleTarget(m, name);
  // The word is found or made before the question, so a declined open still leaves a new variable
  // behind.
  if (ConfirmFileOperation(m, file, SJ("ファイル") + Quoted(file) + SJ("を操作しようとしています。よろしいですか？")))
    return;
  auto stream = TTextFileStream::Open(OsPath(ResolveFileName(m, file)), flags);
  if (!stream) m.Raise(ReadWriteError(file));
  // The stream moves into a shared_ptr with Closer as its deleter, so releasing the word's Data
  // takes it out of the live set and deletes it.
  std::shared_ptr<TTextFileStream> shared(stream.release(), Closer());
  {
    std::lock_guard<std::mutex> guard(liveLock);
    // The stream is registered before the word gets it, so StreamOf accepts it as soon as Data is
    // set.
    Live().insert(shared.get());
  }
  w->SetValue(Marker());
  w->TypeTag = "s";
  // Assigning Data releases any stream the word held before.
  w->Data = std::move(shared);
}

void Open(TMiroBase& m) {
  std::string file = m.GetArgString();
  std::string name = PopName(m);
  // Read-write, with a missing file created.
  OpenInto(m, name, file, O_RDWR | O_CREAT);
}

void OpenWithMode(TMiroBase& m) {
  long double mode = m.GetArgNumber();
  std::string file = m.GetArgString();
  // Here the variable name comes through GetArgString rather than PopName.
  std::string name = m.GetArgString();
  // The mode is truncated to an integer and cast to 32 bits before FlagsOfMode maps it to open
  // flags.
  OpenInto(m, name, file, TTextFileStream::FlagsOfMode(static_cast<uint32_t>(strcmd::Truncated(mode))));
}

// The handle a command works on: nothing when the name is no word; an
// error when the word is no handle.
TTextFileStream* NamedHandle(TMiroBase& m, const std::string& name) {
  THashNode* w = m.Lookup(name, false);
  if (!w) return nullptr;
  TTextFileStream* s = StreamOf(w);
  // A word that exists but holds no handle raises; a name with no word returns null and the caller
  // skips.
  if (!s) m.Raise(SJ("変数") + Quoted(name) + SJ("が見つかりません。"));
  return s;
}

// For the line commands a missing handle is a missing file.
TTextFileStream* LineHandle(TMiroBase& m, const std::string& name) {
  // Unlike NamedHandle, an unknown name raises too, reported as a missing file.
  TTextFileStream* s = StreamOf(m.Lookup(name, false));
  if (!s) m.Raise(MissingFile(SJ("ハンドル:") + name));
  return s;
}

void Close(TMiroBase& m) {
  std::string name = PopName(m);
  if (!NamedHandle(m, name)) return;
  // Releasing Data runs Closer once no other copy holds the stream.
  m.Lookup(name, false)->Data.reset();
  // The word is removed from the innermost scope that has it; only when no scope has it is it
  // removed from the globals.
  for (auto it = m.Words.scopes.rbegin(); it != m.Words.scopes.rend(); ++it)
    if ((*it)->Remove(name, false) >= 0) return;
  m.Words.global.Remove(name, false);
}

void AtEnd(TMiroBase& m) {
  if (TTextFileStream* s = NamedHandle(m, PopName(m))) SetFlag(m, s->AtEnd());
}

void ToStart(TMiroBase& m) {
  if (TTextFileStream* s = NamedHandle(m, PopName(m))) s->SeekStart();
}

void ToEnd(TMiroBase& m) {
  if (TTextFileStream* s = NamedHandle(m, PopName(m))) s->SeekEnd();
}

void SeekTo(TMiroBase& m) {
  int64_t position = strcmd::GetArgCount(m);
  std::string name = PopName(m);
  // Unlike the other handle commands, an unknown name raises here instead of being skipped.
  if (!m.Lookup(name, false)) m.Raise(SJ("部品\"") + name + SJ("\"が特定できません。"));
  // Negative offsets are clamped to 0.
  if (TTextFileStream* s = NamedHandle(m, name)) s->SeekTo(static_cast<uint64_t>(std::max<int64_t>(position, 0)));
}

void WriteBytes(TMiroBase& m) {
  // Arguments come off as count, handle name and data.
  int64_t n = strcmd::GetArgCount(m);
  std::string name = PopName(m);
  std::string data = m.GetArgString();
  TTextFileStream* s = NamedHandle(m, name);
  // A count of zero or less writes nothing.
  if (!s || n <= 0) return;
  if (static_cast<uint64_t>(n) > kMaxByteCount) strcmd::RangeError();
  if (!s->WriteBytes(data, static_cast<uint64_t>(n))) m.Raise(ReadWriteError(SJ("ハンドル:") + name));
}

void ReadBytes(TMiroBase& m) {
  int64_t n = strcmd::GetArgCount(m);
  std::string name = PopName(m);
  THashNode* target = m.GetArgWord(true);
  TTextFileStream* s = NamedHandle(m, name);
  if (!s || n <= 0) return;
  // Larger counts read at most kMaxByteCount bytes.
  auto bytes = s->ReadBytes(static_cast<uint64_t>(std::min<int64_t>(n, kMaxByteCount)));
  if (!bytes) m.Raise(ReadWriteError(SJ("ハンドル:") + name));
  // The protection check comes only after the read.
  if (target->Protected) m.Raise(Quoted(target->Name) + SJ("は、読取専用です。"));
  target->SetValue(std::move(*bytes));
  target->TypeTag = "s";
}

void ReadLine(TMiroBase& m) {
  std::string name = PopName(m);
  THashNode* target = m.GetArgWord(true);
  TTextFileStream* s = LineHandle(m, name);
  // A read that yields nothing gives an empty line, so an empty result cannot be told apart from
  // an empty line in the file; ハンドル最後か tests the end.
  std::string line = s->ReadLine().value_or("");
  if (target->Protected) m.Raise(Quoted(target->Name) + SJ("は、読取専用です。"));
  target->SetValue(std::move(line));
  target->TypeTag = "s";
}

void WriteLine(TMiroBase& m) {
  std::string name = PopName(m);
  std::string text = m.GetArgString();
  TTextFileStream* s = LineHandle(m, name);
  // The security level is looked up only while it is still -1, and the result is kept in m; at
  // level 2 the line is dropped silently, after the handle was already checked.
  if (m.SecurityLevel == -1)
    m.SecurityLevel = ReadSecurityLevel({m.SecurityLevel, m.ProgramFolder, m.ProgramPath, m.RuntimeFolder});
  if (m.SecurityLevel == 2) return;
  if (!s->WriteLine(text)) m.Raise(ReadWriteError(SJ("ハンドル:") + name));
}

constexpr CommandDef kCommands[] = {
    {"ハンドルを開く", "?で,?の", 331, Open,
     "Opens the file の for reading and writing as a handle kept in the variable で."},
    {"ハンドルを詳しく開く", "?に,?を,?で", 422, OpenWithMode,
     "Opens the file を as a handle in the variable に with the open mode で (0 read, 1 write, 2 both, 0xFFFF create)."},
    {"ハンドルを閉じる", "?の", 334, Close, "Closes the file handle の."},
    {"ハンドル最後か", "?の", 335, AtEnd, "Returns 1 when the handle の is at the end of its file, else 0."},
    {"ハンドルを先頭に移動", "?の", 336, ToStart, "Moves the handle の to the start of its file."},
    {"ハンドルを最後に移動", "?の", 337, ToEnd, "Moves the handle の to the end of its file."},
    {"ハンドルを移動", "?の,?に", 419, SeekTo, "Moves the handle の to the byte offset に from the start."},
    {"ハンドルにバイナリを書く", "?を,?に,?つ", 420, WriteBytes,
     "Writes exactly つ bytes of を (cut or padded with zero bytes) to the handle に."},
    {"ハンドルにバイナリを読む", "?へ,?を,?つ", 421, ReadBytes,
     "Reads up to つ bytes from the handle を into the variable へ."},
    {"ハンドルを一行読む", "?に,?の", 332, ReadLine,
     "Reads the next line of the handle の into the variable に."},
    {"ハンドルへ一行書く", "?を,?の", 333, WriteLine, "Writes the text を and a line break to the handle の."},
};

}  // namespace

const CommandFamily kHandlesFamily{"files.handles", kCommands, {}};

}  // namespace miro
