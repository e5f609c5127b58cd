// The scrambler of packed members and scrambled files: a key and a
// Mersenne Twister stream xor-ed over the bytes. Scrambling is its own
// inverse, so the same call hides and restores.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace miro {

// The fixed seed of every scrambler (writer and reader must agree).
inline constexpr uint32_t kCipherSeed = 2718;

class TCipher {
 public:
  TCipher() = default;
  explicit TCipher(std::string bytes) : Stream(std::move(bytes)) {}

  // Byte i becomes b xor key[i mod key length] xor the top byte of the
  // generator's i-th output; the generator starts afresh every call.
  void Scramble(std::string_view key);

  std::string Stream;
};

// The key of packed members whose flag is 1, and the key of scrambled files.
const std::string& MemberKey();
const std::string& FileKey();

}  // namespace miro
