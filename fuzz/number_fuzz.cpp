// Reading numbers: every reader takes any text, and a number written by the
// formatter reads back as the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/number.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = miro::fuzz::Text(data, size);
  long double value = miro::StrToValue(text);
  size_t prefix = miro::NumberPrefixLength(text);
  if (prefix > size) __builtin_trap();
  miro::NumberExponentLength(text.substr(0, prefix), text.substr(prefix));
  miro::StrictInteger(text);
  miro::StrictReal(text);
  if (std::isfinite(value)) {
    std::string written = miro::FormatNumber(value);
    if (miro::FormatNumber(miro::StrToValue(written)) != written) __builtin_trap();
  }
  return 0;
}
