// The key-text language of "キー送信", read into the strokes it stands for.
//
//   ~            Enter
//   + ^ %        SHIFT, CTRL, ALT held over the next unit (they nest)
//   ( ... )      a group: the units inside typed in order, as one unit
//   {NAME}       a named key ({ENTER}, {F5} ...) or the key of one character
//   {NAME n}     the same, n times; "{}}" is the key "}"
//   other        the character's own key (two-byte characters whole)
//
// Keys are named by their Windows virtual-key numbers (0x0D Enter, 0x10
// SHIFT ...), so the language stays apart from any keyboard; texts are
// CP932.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace miro::keytext {

inline constexpr uint8_t kShift = 0x10, kControl = 0x11, kAlt = 0x12, kEnter = 0x0D;

struct Stroke {
  enum Kind : uint8_t {
    kPress,     // hold key
    kRelease,   // let key go
    kTypeKey,   // press and release key, count times
    kTypeChar,  // the key of character, count times (SHIFT around them all when it needs it)
  };
  Kind kind;
  uint8_t key = 0;
  std::string character;  // kTypeChar: one character, 1 or 2 bytes
  int64_t count = 1;
};

std::vector<Stroke> Read(std::string_view text);

// The virtual key of a brace name (any case), or 0.
uint8_t NamedKey(std::string_view name);

}  // namespace miro::keytext
