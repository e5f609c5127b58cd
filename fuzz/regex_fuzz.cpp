// The regular-expression front end: an expression (m//, s///, tr/// or a
// bare pattern) and a subject cut at the first zero byte. Every command
// either gives its result or a RegexError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "text/regex.h"

using namespace miro::regex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto pieces = miro::fuzz::Pieces(miro::fuzz::Text(data, size), 2);
  std::string_view expression = pieces[0], subject = pieces[1];
  auto guarded = [](auto run) {
    try {
      run();
    } catch (const RegexError&) {
    }
  };
  guarded([&] { Match(subject, expression); });
  guarded([&] {
    for (const auto& piece : Split(subject, expression, 64))
      if (piece.size() > subject.size()) __builtin_trap();
  });
  guarded([&] { Substitute(subject, expression); });
  guarded([&] { Translate(subject, expression); });
  return 0;
}
