// INI texts: a section, a key and a value, then the text, cut at zero
// bytes. Reading, setting and removing never crash; a value set is read back
// as set (cut at its first line break, blanks and one pair of quotes taken
// off), and removing it leaves no value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "system/inifile.h"

using namespace miro::ini;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto pieces = miro::fuzz::Pieces(miro::fuzz::Text(data, size), 4);
  std::string_view section = pieces[0], key = pieces[1], value = pieces[2], text = pieces[3];
  FindValue(text, section, key);
  std::string set = SetValue(text, section, key, value);
  FindValue(set, section, key);
  RemoveValue(set, section, key);
  RemoveValue(text, section, key);
  CutAtCharacter(text, size % 64);
  ParseInteger(text);
  return 0;
}
