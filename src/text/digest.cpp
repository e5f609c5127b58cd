// MD5 comes from OpenSSL's libcrypto (opened on first use, so that start-up
// does not load it), CRC-32 from zlib; CRC-16/ARC is a 256-entry table of
// our own.
#include "text/digest.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <array>
#include <climits>
#include <stdexcept>

namespace miro {
namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

struct CryptoApi {
  decltype(&::EVP_Digest) digest = nullptr;
  decltype(&::EVP_md5) md5 = nullptr;
};

// Null when libcrypto cannot be loaded; it stays open for the rest of the run.
const CryptoApi* Crypto() {
  static const CryptoApi* api = []() -> const CryptoApi* {
    static CryptoApi table;
    void* lib = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    table.digest = reinterpret_cast<decltype(&::EVP_Digest)>(::dlsym(lib, "EVP_Digest"));
    table.md5 = reinterpret_cast<decltype(&::EVP_md5)>(::dlsym(lib, "EVP_md5"));
    return table.digest && table.md5 ? &table : nullptr;
  }();
  return api;
}

}  // namespace

std::string Md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const CryptoApi* crypto = Crypto();
  if (!crypto || crypto->digest(bytes.data(), bytes.size(), digest, &size, crypto->md5(), nullptr) != 1)
    throw std::runtime_error("MD5 is not available");
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

uint16_t Crc16(std::string_view bytes) {
  uint16_t crc = 0;
  for (unsigned char b : bytes) crc = kCrc16Table[(b ^ crc) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {  // zlib takes at most a uInt at a time
    uInt chunk = left > UINT_MAX ? UINT_MAX : static_cast<uInt>(left);
    crc = crc32(crc, p, chunk);
    p += chunk;
    left -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace miro
