// The character-code converters: detection, conversion between Shift_JIS,
// EUC-JP and JIS both ways, UTF-8, BASE64 and MIME header words. None may
// crash; BASE64 must give back what it encoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "text/jconv.h"

using namespace miro::jconv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = miro::fuzz::Text(data, size);
  Detect(text);
  for (Code to : {kSjis, kEuc, kJis}) ConvertDetected(text, to);
  JisToSjis(SjisToJis(text));
  EucToSjis(SjisToEuc(text));
  JisToEuc(EucToJis(text));
  SjisToEuc(JisToSjis(text));
  if (auto utf8 = Cp932ToUtf8(text)) Utf8ToCp932(*utf8);
  Utf8ToCp932(text);
  if (Base64Decode(Base64Encode(text)) != std::string(text)) __builtin_trap();
  Base64Decode(text);
  MailHeaderDecode(text);
  MailHeaderDecode(MailHeaderEncode(text));
  if (size >= 2) {
    unsigned code = data[0] << 8 | data[1];
    JisToSjisCode(code);
    SjisToJisCode(code);
    SjisToPlane2(code);
    Plane2ToSjis(code);
  }
  return 0;
}
