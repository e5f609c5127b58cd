/*
 * Checks the numeric readings: IntegerReading gives the supplied default for anything but a whole
 * number within signed 32 bits (hex after $ is accepted), and Truncated cuts toward zero, clamps
 * to plus or minus 2^53 and maps NaN to 0.
 */
#include "text/strcmd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace miro::strcmd {
namespace {

TEST(StrcmdReadings, IntegerReadingTakesWholeNumbersWithin32Bits) {
  struct Case {
    const char* text;
    int64_t expected;
  } cases[] = {
      {"12", 12},     {" -3 ", -3},  {"$FF", 255},          {"2.5", -7},
      {"", -7},       {"x", -7},     {"2147483647", 2147483647}, {"2147483648", -7},
      {"-2147483648", -2147483648LL}, {"99999999999999", -7},
  };
  for (const Case& c : cases) EXPECT_EQ(IntegerReading(c.text, -7), c.expected) << c.text;
}

TEST(StrcmdReadings, TruncatedStaysWithinBounds) {
  EXPECT_EQ(Truncated(2.9L), 2);
  EXPECT_EQ(Truncated(-2.9L), -2);
  EXPECT_EQ(Truncated(std::nanl("")), 0);
  EXPECT_EQ(Truncated(std::numeric_limits<long double>::infinity()), int64_t{1} << 53);
  EXPECT_EQ(Truncated(-1e300L), -(int64_t{1} << 53));
}

}  // namespace
}  // namespace miro::strcmd
