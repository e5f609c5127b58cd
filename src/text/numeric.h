// Integer conversions and the arithmetic errors shared by the number
// commands. The range and arithmetic errors are plain std::runtime_error,
// which the dispatcher reports as an error of the running command.
#pragma once
#include <cstdint>
#include <string>

namespace miro {

class TMiroBase;

// Message texts of the runtime's own range and arithmetic errors (CP932).
const std::string& RangeErrorText();
const std::string& DivisionByZeroText();       // integer division
const std::string& FloatDivisionByZeroText();  // real division, logarithm of 0
const std::string& InvalidOperationText();     // square root of -1, 0 / 0 ...
const std::string& OverflowText();

[[noreturn]] void ThrowRangeError();
[[noreturn]] void ThrowDivisionByZero();
[[noreturn]] void ThrowFloatDivisionByZero();
[[noreturn]] void ThrowOverflow();
// An invalid floating-point operation first puts the line
// "プログラムで不正な操作がありました。" with its reason into the error log.
[[noreturn]] void ThrowInvalidOperation(TMiroBase& m);

// Truncation toward zero; a value outside the type's range (or not a
// number) is a range error.
int32_t TruncInt32(long double x);
int64_t TruncInt64(long double x);

// base^exponent by repeated squaring; an infinite result is an overflow.
long double IntPower(long double base, int64_t exponent);

// A computed result: NaN is an invalid operation, an infinity an overflow.
long double Checked(TMiroBase& m, long double x);

// A draw below n from the interpreter's random generator ("乱数").
uint32_t RandomBelow(TMiroBase& m, uint32_t n);

// The usual argument error of the running command:
// "<name>"命令の引数に誤りがあります。 followed by `more`.
[[noreturn]] void RaiseArgumentError(TMiroBase& m, const std::string& more = {});

}  // namespace miro
