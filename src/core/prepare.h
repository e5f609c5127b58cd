// Program text preparation: comments removed, full-width symbols made
// half-width outside literals, quotes normalised, and a line marker
// (CR LF, line number, ":") written at the end of every line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace miro {

// The width table: a character's half-width replacement, or the character.
class TConvToHalf {
 public:
  static const TConvToHalf& Get();
  // Replacement of the character at p (1 or 2 bytes); empty view when the
  // character has none.
  std::string_view One(const char* p, const char* end) const;
  std::string All(std::string_view text) const;

 private:
  TConvToHalf();
  std::vector<std::string> replacements_;  // slot_ - 1 indexes it
  uint16_t slot_[65536] = {};
};

// Full-width Latin letters, digits, symbols and the ideographic space made
// ASCII; everything else unchanged (the numeric reading uses this).
std::string ToHalfWidthAscii(std::string_view text);

// A preparation failure: the message and the line of the opening construct.
struct PrepareError {
  std::string message;
  int line;
};

// Throws PrepareError for an unclosed brace comment, literal or here-document.
std::string PrepareText(std::string_view source);

}  // namespace miro
