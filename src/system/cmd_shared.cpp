// Short texts shared with other programs through named blocks of memory.
#include <cstring>
#include <map>

#include "core/sjis.h"
#include "system/families.h"
#include "system/inifile.h"
#include "system/sharedmem.h"
#include "system/syscmd.h"

namespace miro {
namespace {

constexpr size_t kBlockSize = 256;

// The blocks this run has written to, one per name, held until it ends.
std::map<std::string, std::unique_ptr<shm::Block>>& KeptBlocks() {
  static std::map<std::string, std::unique_ptr<shm::Block>> kept;
  return kept;
}

shm::Block& OpenOrFail(TMiroBase& m, const std::string& name, std::unique_ptr<shm::Block>& slot) {
  if (!slot) slot = shm::Block::Open(name, kBlockSize);
  if (!slot) m.Raise(name + SJ("を開けません。"));
  return *slot;
}

void Store(TMiroBase& m) {
  std::string name = m.GetArgString();
  shm::Block& block = OpenOrFail(m, name, KeptBlocks()[name]);
  std::string text = ini::CutAtCharacter(m.Sore->GetValue(), kBlockSize);
  std::memset(block.data(), 0, kBlockSize);
  std::memcpy(block.data(), text.data(), text.size());
}

void Load(TMiroBase& m) {
  std::string name = m.GetArgString();
  std::unique_ptr<shm::Block> own;
  auto kept = KeptBlocks().find(name);
  shm::Block& block = OpenOrFail(m, name, kept != KeptBlocks().end() ? kept->second : own);
  std::string text(block.data(), strnlen(block.data(), kBlockSize));
  syscmd::SetGuessedResult(m, std::move(text));
}

constexpr CommandDef kCommands[] = {
    {"共有保存", "?へ", 87, Store,
     "Stores それ in the shared text block へ, which other runtimes on this computer can read."},
    {"共有読込", "?を", 88, Load, "Returns the text of the shared text block を."},
};

}  // namespace

const CommandFamily kSharedMemoryFamily{"shared", kCommands, {}};

}  // namespace miro
