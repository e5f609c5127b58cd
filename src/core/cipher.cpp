/*
 * Builds the scrambler's byte stream from a Mersenne Twister whose state is filled by a local
 * seeding rule, and xors that stream with a repeating key over each byte of TCipher::Stream.
 * Scramble makes a fresh generator from kCipherSeed on every call, so applying the same key twice
 * restores the bytes. MemberKey and FileKey hand out the fixed key texts.
 */
#include "core/cipher.h"

#include <array>

#include "core/sjis.h"

namespace miro {
namespace {

// MT19937 with this system's own seeding rule.
class Twister {
 public:
  explicit Twister(uint32_t seed) {
    // Only the low 31 bits of the seed enter the first state word.
    state_[0] = seed & 0x7FFFFFFFu;
    // Each later word is the low byte of the word before it times 69069, so every word after the
    // first is at most 255 × 69069 = 17612595.
    for (size_t i = 1; i < kN; ++i) state_[i] = (state_[i - 1] & 0xFFu) * 69069u;
    index_ = kN;
  }

  uint32_t Next() {
    if (index_ >= kN) Twist();
    uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
  }

 private:
  static constexpr size_t kN = 624, kM = 397;

  void Twist() {
    for (size_t k = 0; k < kN; ++k) {
      uint32_t y = (state_[k] & 0x80000000u) | (state_[(k + 1) % kN] & 0x7FFFFFFFu);
      state_[k] = state_[(k + kM) % kN] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    index_ = 0;
  }

  std::array<uint32_t, kN> state_{};
  size_t index_ = kN;
};

}  // namespace

void TCipher::Scramble(std::string_view key) {
  Twister gen(kCipherSeed);
  for (size_t i = 0; i < Stream.size(); ++i) {
    auto r = static_cast<unsigned char>(gen.Next() >> 24);
    // With an empty key k is 0, and each byte is xored with the generator's byte alone.
    auto k = key.empty() ? 0 : static_cast<unsigned char>(key[i % key.size()]);
    Stream[i] = static_cast<char>(static_cast<unsigned char>(Stream[i]) ^ k ^ r);
  }
}

const std::string& MemberKey() { return SJ("%ほへ$とち＊?>>>"); }
const std::string& FileKey() { return SJ("甲乙4bdQRT7#!5丙62カkLキW^!ク"); }

}  // namespace miro
