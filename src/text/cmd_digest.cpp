// Digests and checksums of a value's bytes, exactly as held (CP932).
#include <string>

#include "core/interp.h"
#include "text/digest.h"
#include "text/families.h"

namespace miro {
namespace {

void Md5(TMiroBase& m) { m.SetResult(Md5Hex(m.GetArgString()), "s"); }
void Crc16Command(TMiroBase& m) { m.SetResult(std::to_string(Crc16(m.GetArgString())), "e"); }
void Crc32Command(TMiroBase& m) { m.SetResult(std::to_string(Crc32(m.GetArgString())), "e"); }

constexpr CommandDef kCommands[] = {
    {"MD5取得", "?の", 543, Md5},
    {"CRC16取得", "?の", 544, Crc16Command},
    {"CRC32取得", "?の", 545, Crc32Command},
};

}  // namespace

const CommandFamily kDigestFamily{"digest", kCommands, {}};

}  // namespace miro
