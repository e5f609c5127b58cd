// Digests and checksums of byte strings.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace miro {

// MD5 (RFC 1321) as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);
// CRC-16/ARC: reflected polynomial 0x8005, initial value 0, no final xor.
uint16_t Crc16(std::string_view bytes);
// CRC-32 (ISO-HDLC, as in zlib and PNG).
uint32_t Crc32(std::string_view bytes);

}  // namespace miro
