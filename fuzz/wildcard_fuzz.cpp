// The wildcard engine: any pattern (cut from the subject at the first zero
// byte) is compiled or refused with WildcardError, and matching ends.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "text/wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto pieces = miro::fuzz::Pieces(miro::fuzz::Text(data, size), 2);
  try {
    miro::wildcard::Pattern pattern(pieces[0]);
    pattern.Matches(pieces[1]);
    if (auto prefix = pattern.MatchPrefix(pieces[1])) (void)prefix;
  } catch (const miro::wildcard::WildcardError&) {
  }
  return 0;
}
