// Mathematical functions and the random number generator.
#include <cmath>
#include <cstdint>
#include <ctime>
#include <numbers>

#include "core/interp.h"
#include "core/number.h"
#include "text/families.h"
#include "text/numeric.h"

namespace miro {
namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

// Every result passes through Checked before it is formatted and stored as a number ("e").
void SetNumber(TMiroBase& m, long double x) { m.SetResult(FormatNumber(Checked(m, x)), "e"); }

// This adapter lets any one-argument function become a command that pops one number and stores F
// of it.
template <long double (*F)(long double)>
void Unary(TMiroBase& m) {
  SetNumber(m, F(m.GetArgNumber()));
}

long double Sin(long double x) { return std::sin(x); }
long double Cos(long double x) { return std::cos(x); }
long double Tan(long double x) { return std::tan(x); }
long double ArcTan(long double x) { return std::atan(x); }
long double ArcSin(long double x) { return std::asin(x); }
long double ArcCos(long double x) { return std::acos(x); }
long double Exp(long double x) { return std::exp(x); }
// For example, 180 degrees through DegreesToRadians gives π, and 1 cycle through CyclesToRadians
// gives 2π.
long double CyclesToRadians(long double x) { return x * 2 * kPi; }
long double DegreesToRadians(long double x) { return x * kPi / 180; }
long double GradsToRadians(long double x) { return x * kPi / 200; }
long double RadiansToCycles(long double x) { return x / (2 * kPi); }
long double RadiansToDegrees(long double x) { return x * 180 / kPi; }
long double RadiansToGrads(long double x) { return x * 200 / kPi; }

// The natural logarithm: of 0 a division by zero, of a negative number an
// invalid operation.
long double Ln(TMiroBase& m, long double x) {
  // Zero is tested before the negative case, so log 0 reports division by zero and not an invalid
  // operation.
  if (x == 0) ThrowFloatDivisionByZero();
  if (x < 0) ThrowInvalidOperation(m);
  return std::log(x);
}

void NaturalLog(TMiroBase& m) { SetNumber(m, Ln(m, m.GetArgNumber())); }

long double LogBase(TMiroBase& m, long double base, long double x) {
  // Both logarithms go through Ln, so a base or argument of 0 or less fails there first.
  long double num = Ln(m, x), den = Ln(m, base);
  // den is 0 only for base 1. Log base 1 of 1 (0/0) is an invalid operation, and any other
  // argument is a division by zero.
  if (den == 0) {
    if (num == 0) ThrowInvalidOperation(m);
    ThrowFloatDivisionByZero();
  }
  return num / den;
}

// "LOG": the logarithm of the second argument to the base given first.
void Log(TMiroBase& m) {
  // The second argument is popped first, so x is the second number and the base is the first.
  long double x = m.GetArgNumber();
  long double base = m.GetArgNumber();
  SetNumber(m, LogBase(m, base, x));
}

template <long double (*F)(long double)>
void LogTo(TMiroBase& m) {
  long double x = m.GetArgNumber();
  // The result of Ln is discarded; this call only makes LOG2 and LOG10 raise the same errors as
  // LN.
  Ln(m, x);  // the same errors as the natural logarithm
  SetNumber(m, F(x));
}

long double Log2Of(long double x) { return std::log2(x); }
long double Log10Of(long double x) { return std::log10(x); }

void Hypot(TMiroBase& m) {
  long double y = m.GetArgNumber();
  long double x = m.GetArgNumber();
  // The order of x and y does not change the hypotenuse.
  SetNumber(m, std::hypot(x, y));
}

// An integral exponent is repeated multiplication, so negative bases work.
long double Power(TMiroBase& m, long double base, long double exponent) {
  // An exponent of 0 gives 1 before any other test, so 0 to the power 0 is 1.
  if (exponent == 0) return 1;
  if (base == 0 && exponent > 0) return 0;
  // An integral exponent within 32-bit range goes to IntPower, so (-2) to the power 3 gives -8. A
  // fractional exponent with a negative base reaches Ln and is an invalid operation.
  if (std::trunc(exponent) == exponent && std::fabs(exponent) <= INT32_MAX)
    return IntPower(base, static_cast<int64_t>(exponent));
  return std::exp(exponent * Ln(m, base));
}

void PowerCommand(TMiroBase& m) {
  // The exponent is the second parameter, so it is popped before the base.
  long double exponent = m.GetArgNumber();
  long double base = m.GetArgNumber();
  SetNumber(m, Power(m, base, exponent));
}

void SquareRoot(TMiroBase& m) {
  long double x = m.GetArgNumber();
  // Negative input is rejected before std::sqrt is called.
  if (x < 0) ThrowInvalidOperation(m);
  SetNumber(m, std::sqrt(x));
}

// ---- random numbers ----

// One generator per interpreter: S := S * 134775813 + 1 before each draw.
struct Generator {
  // owner is the interpreter that last seeded the shared state.
  const TMiroBase* owner = nullptr;
  uint32_t state = 0;
};
// This single global generator is shared by every interpreter, and owner decides when it is
// reseeded.
Generator g_random;

uint32_t ClockSeed() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The seed is the monotonic clock in nanoseconds, cut to its low 32 bits.
  return static_cast<uint32_t>(ts.tv_sec * 1000000000ull + ts.tv_nsec);
}

uint32_t NextState(TMiroBase& m) {
  // The first draw by an interpreter that is not the owner reseeds from the clock and drops the
  // previous owner's state.
  if (g_random.owner != &m) g_random = {&m, ClockSeed()};
  // uint32_t arithmetic wraps modulo 2^32, which gives the modulus of this linear congruential
  // step.
  g_random.state = g_random.state * 134775813u + 1u;
  return g_random.state;
}

// "乱数": an integer below N, the high half of S * N. N is the argument read
// as a whole decimal integer, 100 when it is none; 0 or less is an error.
void Random(TMiroBase& m) {
  std::string text = m.GetArgString();
  // Text that is not a whole decimal integer falls back to 100, so a missing or non-integer
  // argument draws below 100.
  int64_t n = StrictInteger(text).value_or(100);
  if (n <= 0 || n > INT32_MAX) RaiseArgumentError(m);
  // The result is the high 32 bits of state times n, always from 0 to n-1. For example, state
  // 0x80000000 with n = 100 gives (2^31 * 100) >> 32 = 50.
  uint64_t draw = (static_cast<uint64_t>(NextState(m)) * static_cast<uint64_t>(n)) >> 32;
  m.SetResult(std::to_string(draw), "e");
}

// Dividing by 2^32 maps the 32-bit state into [0, 1).
void RandomReal(TMiroBase& m) { SetNumber(m, NextState(m) / 4294967296.0L); }

// "乱数初期化": -1 seeds from the clock, any other value becomes the state.
void Randomize(TMiroBase& m) {
  // The argument is truncated to a signed 32-bit value. A seed of -1 uses the clock, and any other
  // value is stored as the state bit for bit.
  int32_t seed = TruncInt32(m.GetArgNumber());
  g_random = {&m, seed == -1 ? ClockSeed() : static_cast<uint32_t>(seed)};
}

// Entries without a description, such as サイン, are aliases sharing the handler and number of the
// entry above them.
constexpr CommandDef kCommands[] = {
    {"SIN", "?", 52, Unary<Sin>, "Returns the sine of an angle in radians."},
    {"サイン", "?", 52, Unary<Sin>},
    {"COS", "?", 53, Unary<Cos>, "Returns the cosine of an angle in radians."},
    {"コサイン", "?", 53, Unary<Cos>},
    {"TAN", "?", 54, Unary<Tan>, "Returns the tangent of an angle in radians."},
    {"タンジェント", "?", 54, Unary<Tan>},
    {"ARCTAN", "?", 216, Unary<ArcTan>, "Returns the arc tangent in radians."},
    {"ARCSIN", "?", 218, Unary<ArcSin>, "Returns the arc sine in radians (argument from -1 to 1)."},
    {"ARCCOS", "?", 217, Unary<ArcCos>,
     "Returns the arc cosine in radians (argument from -1 to 1)."},
    {"サイクルからラジアン", "?を", 220, Unary<CyclesToRadians>,
     "Returns cycles converted to radians (times 2π)."},
    {"度からラジアン", "?を", 221, Unary<DegreesToRadians>, "Returns degrees converted to radians."},
    {"グラードからラジアン", "?を", 222, Unary<GradsToRadians>, "Returns grads converted to radians."},
    {"ラジアンからサイクル", "?を", 223, Unary<RadiansToCycles>, "Returns radians converted to cycles."},
    {"ラジアンから度", "?を", 224, Unary<RadiansToDegrees>, "Returns radians converted to degrees."},
    {"ラジアンからグラード", "?を", 225, Unary<RadiansToGrads>, "Returns radians converted to grads."},
    {"HYPOT", "?,?", 219, Hypot,
     "Returns the square root of the sum of the squares of the two numbers."},
    {"EXP", "?", 148, Unary<Exp>, "Returns e raised to the number."},
    {"LN", "?", 152, NaturalLog, "Returns the natural logarithm."},
    {"LOG", "?,?", 153, Log, "Returns the logarithm of the second number to the base given first."},
    {"LOG2", "?", 179, LogTo<Log2Of>, "Returns the logarithm to base 2."},
    {"LOG10", "?", 180, LogTo<Log10Of>, "Returns the logarithm to base 10."},
    {"POWER", "?,?", 154, PowerCommand,
     "Returns the first number raised to the power of the second."},
    {"SQRT", "?", 156, SquareRoot, "Returns the square root."},
    {"乱数", "?の", 17, Random, "Returns a random integer from 0 to one below の."},
    {"RND", "", 158, RandomReal, "Returns a random real number from 0 up to (not including) 1."},
    {"乱数初期化", "?で", 159, Randomize, "Seeds the random numbers with で (-1 seeds from the clock)."},
};

}  // namespace

// Other callers draw from the same generator as 乱数, using the same high-half scaling; an n of 0
// gives 0.
uint32_t RandomBelow(TMiroBase& m, uint32_t n) {
  return static_cast<uint32_t>((static_cast<uint64_t>(NextState(m)) * n) >> 32);
}

// The family name and table are how these commands are grouped for registration.
const CommandFamily kMathFamily{"math", kCommands, {}};

}  // namespace miro
