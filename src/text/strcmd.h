// What the string command families share: argument readings, the argument
// and range errors, result setters, and the variable argument of the
// commands that write back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/interp.h"

namespace miro::strcmd {

// ""<command>"命令の引数に誤りがあります。" followed by `more`.
[[noreturn]] void ArgumentError(TMiroBase& m, std::string_view more = {});
// The runtime's range error, reported as an error of the running command.
[[noreturn]] void RangeError();

// The integer reading: a whole decimal integer (blanks and a sign allowed,
// "$" for hexadecimal) within 32 bits, else the fallback.
int64_t IntegerReading(std::string_view text, int64_t fallback);
// A number truncated toward zero and kept within +-2^53 (NaN reads 0).
int64_t Truncated(long double value);

int64_t GetArgInteger(TMiroBase& m, int64_t fallback);
int64_t GetArgCount(TMiroBase& m);  // numeric reading, truncated

void SetText(TMiroBase& m, std::string value);  // tag "s"
void SetNumber(TMiroBase& m, long double value);  // tag "e"
void SetKeepingTag(TMiroBase& m, std::string value);

// The first argument of a command that writes back. A token that is not a
// literal and names an existing word selects that word: a variable (never
// "それ", which receives the result) or a part takes the new value; any
// other token is only a value and nothing is written back.
class VariableArg {
 public:
  static VariableArg Pop(TMiroBase& m);

  bool IsWord() const { return word_ != nullptr; }
  const std::string& Token() const { return token_; }
  // The word's value, or the token evaluated (once).
  const std::string& Value();
  // Writes back where the word can take it; a read-only variable fails.
  void Store(std::string value);

 private:
  VariableArg(TMiroBase& m, std::string token, THashNode* word)
      : m_(&m), token_(std::move(token)), word_(word) {}
  TMiroBase* m_;
  std::string token_;
  THashNode* word_;
  std::string value_;
  bool evaluated_ = false;
};

}  // namespace miro::strcmd
