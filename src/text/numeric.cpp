/*
 * Error texts of the number commands are built by SJ and thrown as std::runtime_error, so the
 * truncation, power and result checks throw rather than return a failure value. Only
 * ThrowInvalidOperation and RaiseArgumentError need the interpreter: the first writes to its error
 * log, the second names its last command.
 */
#include "text/numeric.h"

#include <cmath>
#include <stdexcept>

#include "core/interp.h"
#include "core/sjis.h"

namespace miro {

const std::string& RangeErrorText() { return SJ("範囲チェックエラー"); }
const std::string& DivisionByZeroText() { return SJ("0 による除算"); }
const std::string& FloatDivisionByZeroText() { return SJ("浮動小数点数の 0 による除算"); }
const std::string& InvalidOperationText() { return SJ("浮動小数点数の無効な演算"); }
const std::string& OverflowText() { return SJ("浮動小数点数のオーバーフロー"); }

void ThrowRangeError() { throw std::runtime_error(RangeErrorText()); }
void ThrowDivisionByZero() { throw std::runtime_error(DivisionByZeroText()); }
void ThrowFloatDivisionByZero() { throw std::runtime_error(FloatDivisionByZeroText()); }
void ThrowOverflow() { throw std::runtime_error(OverflowText()); }

void ThrowInvalidOperation(TMiroBase& m) {
  const std::string& reason = InvalidOperationText();
  m.Log(m.Decorate(SJ("プログラムで不正な操作がありました。") + reason));
  throw std::runtime_error(reason);
}

int32_t TruncInt32(long double x) {
  long double t = std::trunc(x);
  // The test is written negated so that a NaN, which fails both comparisons, is also a range
  // error.
  if (!(t >= INT32_MIN && t <= INT32_MAX)) ThrowRangeError();
  return static_cast<int32_t>(t);
}

int64_t TruncInt64(long double x) {
  long double t = std::trunc(x);
  // 2^63 is exact in long double; every value below it converts.
  if (!(t >= -0x1p63L && t < 0x1p63L)) ThrowRangeError();
  return static_cast<int64_t>(t);
}

long double IntPower(long double base, int64_t exponent) {
  // Negating in unsigned arithmetic gives the magnitude even for INT64_MIN, whose negation would
  // overflow int64_t.
  uint64_t n = exponent < 0 ? 0 - static_cast<uint64_t>(exponent) : exponent;
  long double result = 1, factor = base;
  while (n) {
    if (n & 1) result *= factor;
    n >>= 1;
    // No squaring is done after the top bit, so an unneeded square cannot overflow. For 2^5 the
    // result goes 2, the factor 4 then 16, and the result ends at 32.
    if (n) factor *= factor;
    if (std::isinf(result) || std::isinf(factor)) ThrowOverflow();
  }
  if (exponent >= 0) return result;
  if (result == 0) ThrowFloatDivisionByZero();
  return 1 / result;
}

long double Checked(TMiroBase& m, long double x) {
  if (std::isnan(x)) ThrowInvalidOperation(m);
  if (std::isinf(x)) ThrowOverflow();
  return x;
}

void RaiseArgumentError(TMiroBase& m, const std::string& more) {
  std::string name = m.lastCommand ? m.lastCommand->Name : std::string();
  m.Raise("\"" + name + SJ("\"命令の引数に誤りがあります。") + more);
}

}  // namespace miro
