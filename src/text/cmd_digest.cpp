// Digests and checksums of a value's bytes, exactly as held (CP932).
#include <string>

#include "core/interp.h"
#include "text/digest.h"
#include "text/families.h"

namespace miro {
namespace {

// All three commands hash the argument bytes unchanged. The MD5 result is stored as text ("s"),
// and the two CRCs as decimal numbers ("e").
void Md5(TMiroBase& m) { m.SetResult(Md5Hex(m.GetArgString()), "s"); }
void Crc16Command(TMiroBase& m) { m.SetResult(std::to_string(Crc16(m.GetArgString())), "e"); }
void Crc32Command(TMiroBase& m) { m.SetResult(std::to_string(Crc32(m.GetArgString())), "e"); }

// The descriptions name the CRC variants the commands report.
constexpr CommandDef kCommands[] = {
    {"MD5取得", "?の", 543, Md5,
     "Returns the MD5 digest of the bytes as 32 lower-case hexadecimal digits."},
    {"CRC16取得", "?の", 544, Crc16Command,
     "Returns the CRC-16 (ARC) of the bytes as a decimal number."},
    {"CRC32取得", "?の", 545, Crc32Command,
     "Returns the CRC-32 (IEEE 802.3) of the bytes as a decimal number."},
};

}  // namespace

const CommandFamily kDigestFamily{"digest", kCommands, {}};

}  // namespace miro
