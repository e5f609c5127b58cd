#include "system/syscmd.h"

#include "core/sjis.h"
#include "core/startup.h"
#include "system/fileops.h"

namespace miro::syscmd {

std::string GetArgTrimmed(TMiroBase& m) { return std::string(files::TrimControl(m.GetArgString())); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string ReadWriteError(std::string_view name, std::string_view more) {
  return SJ("ファイル") + Quoted(name) + SJ("の、読み込みか書き込みに、失敗しました。") + std::string(more);
}

std::string MissingFile(std::string_view name) { return SJ("ファイル") + Quoted(name) + SJ("が、ありません。"); }

std::string FileToRead(TMiroBase& m, const std::string& name) {
  std::string extracted = ExtractResource(m, name);
  return extracted.empty() ? ResolveFileName(m, name) : extracted;
}

void SetGuessedResult(TMiroBase& m, std::string text) {
  if (text.empty()) return m.SetResult("", m.Sore->TypeTag);
  bool number = text[0] == '$' || (text[0] >= '0' && text[0] <= '9');
  m.SetResult(std::move(text), number ? "e" : "s");
}

void SetFlag(TMiroBase& m, bool on) { m.SetResult(on ? "1" : "0", "e"); }

}  // namespace miro::syscmd
