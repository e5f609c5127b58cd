/*
 * Checks the MD5 and CRC helpers against fixed test vectors, and checks that every input byte
 * counts. Inputs are std::string, so embedded zeros and bytes above 0x7F are data.
 */
#include "text/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace miro {
namespace {

TEST(Digest, Md5TestSuite) {
  struct Case {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // Md5Hex returns lower-case hex.
  for (const Case& c : cases) EXPECT_EQ(Md5Hex(c.input), c.digest) << c.input;
}

TEST(Digest, CrcCheckValues) {
  // "123456789" is the usual CRC check input, and empty input gives 0 for both CRCs.
  EXPECT_EQ(Crc16("123456789"), 0xBB3D);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc16(""), 0);
  EXPECT_EQ(Crc32(""), 0u);
}

TEST(Digest, UsesEveryByteIncludingZeros) {
  std::string withZero("a\0b", 3);
  // The strings differ only by a zero byte, so each digest must use the length rather than stop at
  // the zero.
  EXPECT_NE(Crc32(withZero), Crc32("ab"));
  EXPECT_NE(Crc16(withZero), Crc16("ab"));
  EXPECT_NE(Md5Hex(withZero), Md5Hex("ab"));
  std::string high = "\x95\x5c\xff";
  // Bytes above 0x7F must be taken as unsigned.
  EXPECT_EQ(Crc32(high), 0x3F955EDCu);
}

}  // namespace
}  // namespace miro
