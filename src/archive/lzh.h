// The LZH writer: level-2 headers, CP932 names, and the methods "-lh0-"
// (stored) and "-lh5-" (LZSS over an 8 KiB window with static Huffman
// blocks), as the classic LHA programs read them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace miro::arc {

// CRC-16 (polynomial 0xA001, reflected) as LZH stores it.
uint16_t Crc16(std::string_view data, uint16_t crc = 0);

// The "-lh5-" stream of data.
std::string Lh5Compress(std::string_view data);

// One member: its header for a name in CP932 ("\" or "/" between folders),
// the method ("-lh0-" or "-lh5-"), the sizes, the last-write time (Unix
// seconds) and the CRC-16 of the original data. Nothing when the name
// makes the header too long.
std::string LzhHeader(std::string_view name, std::string_view method, uint32_t packed,
                      uint32_t original, int64_t mtime, uint16_t crc);

// The byte that ends an archive.
inline constexpr char kLzhEnd = '\0';

}  // namespace miro::arc
