// Rounding, integer and bit operations, in-place arithmetic on variables and
// copying a variable.
#include <cmath>
#include <cstdint>

#include "core/interp.h"
#include "core/number.h"
#include "core/sjis.h"
#include "text/families.h"
#include "text/numeric.h"

namespace miro {
namespace {

void SetNumber(TMiroBase& m, long double x) { m.SetResult(FormatNumber(Checked(m, x)), "e"); }
void SetInteger(TMiroBase& m, int64_t x) { m.SetResult(std::to_string(x), "e"); }

// ---- rounding ----

void Truncate(TMiroBase& m) { SetInteger(m, TruncInt64(m.GetArgNumber())); }

// x scaled by 10^places, passed through `round`, scaled back.
template <long double (*Round)(long double)>
void RoundAtPlaces(TMiroBase& m) {
  int32_t places = TruncInt32(m.GetArgNumber());
  long double x = m.GetArgNumber();
  long double scale = IntPower(10, places);
  SetNumber(m, Round(Checked(m, x * scale)) / scale);
}

long double TowardZero(long double x) { return std::trunc(x); }
long double HalfToEven(long double x) { return std::nearbyint(x); }  // default rounding mode

void RoundToInteger(TMiroBase& m) { SetInteger(m, TruncInt64(HalfToEven(m.GetArgNumber()))); }
void Ceil(TMiroBase& m) { SetInteger(m, TruncInt32(std::ceil(m.GetArgNumber()))); }
void Floor(TMiroBase& m) { SetInteger(m, TruncInt32(std::floor(m.GetArgNumber()))); }
void Abs(TMiroBase& m) { SetNumber(m, std::fabs(m.GetArgNumber())); }

// The fractional part of the number as it is written with 15 significant
// digits, with the number's sign: 3.25 gives 0.25, -3.25 gives -0.25, 3 gives 0.
// Taking the digits of the written form keeps binary noise out of the result.
void Fraction(TMiroBase& m) {
  long double x = Checked(m, m.GetArgNumber());
  std::string text = FormatNumber(x);
  if (std::fabs(x) < 1) return m.SetResult(text, "e");
  size_t dot = text.find('.');
  if (dot == std::string::npos || text.find('E') != std::string::npos) return m.SetResult("0", "e");
  m.SetResult((x < 0 ? "-0" : "0") + text.substr(dot), "e");
}

// ---- integer and bit operations ----

int32_t ArgInt32(TMiroBase& m) { return TruncInt32(m.GetArgNumber()); }

template <int32_t (*Op)(int32_t, int32_t)>
void Binary(TMiroBase& m) {
  int32_t b = ArgInt32(m);
  int32_t a = ArgInt32(m);
  SetInteger(m, Op(a, b));
}

int32_t And(int32_t a, int32_t b) { return a & b; }
int32_t Or(int32_t a, int32_t b) { return a | b; }
int32_t Xor(int32_t a, int32_t b) { return a ^ b; }

int32_t Mod(int32_t a, int32_t b) {
  if (b == 0) ThrowDivisionByZero();
  if (b == -1) return 0;  // INT32_MIN % -1 would trap
  return a % b;
}

// Shifts work on the 32 bits of the value; the count is taken modulo 32.
int32_t ShiftRight(int32_t a, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(a) >> (n & 31)); }
int32_t ShiftLeft(int32_t a, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << (n & 31)); }

void Not(TMiroBase& m) { SetInteger(m, ArgInt32(m) == 0 ? 1 : 0); }

// Upper-case hexadecimal, at least two digits; negative values as their
// 32-bit two's complement. The result is a text ("FF" is no number).
void Hex(TMiroBase& m) {
  uint32_t v = static_cast<uint32_t>(ArgInt32(m));
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v);
  if (out.size() < 2) out.insert(out.begin(), '0');
  m.SetResult(out, "s");
}

// ---- in-place arithmetic ----

// The target of "足す" and its sisters: the raw token names a variable (or
// a part) whose value is used and replaced, or it is an ordinary value.
struct Target {
  THashNode* word = nullptr;  // null: nothing is written back
  std::string value;
};

bool IsWritable(TMiroBase& m, THashNode* w) {
  return w->Kind == kVariable || (w->Kind == kPart && m.partValue && m.setPartValue);
}

Target PopTarget(TMiroBase& m) {
  std::string token = m.PopRawArg();
  THashNode* w = m.Lookup(token, false);
  if (!w || !IsWritable(m, w)) return {nullptr, m.EvaluateValue(token)};
  if (w->Protected) m.Raise("\"" + w->Name + SJ("\"は、読取専用です。"));
  if (w->Kind == kPart) return {w, m.partValue(m, w)};
  return {w, w->GetValue()};
}

void Store(TMiroBase& m, const Target& t, const std::string& value, const std::string& tag) {
  m.SetResult(value, tag);
  if (!t.word) return;
  if (t.word->Kind == kPart) return m.setPartValue(m, t.word, value);
  t.word->SetValue(value);
  t.word->TypeTag = tag;
}

void Add(TMiroBase& m) {
  std::string amount = m.GetArgString();
  std::string tag = m.curType;
  Target target = PopTarget(m);
  if (tag != "e") return Store(m, target, target.value + amount, tag);
  long double sum = Checked(m, StrToValue(target.value) + StrToValue(amount));
  Store(m, target, FormatNumber(sum), tag);
}

long double Subtract(TMiroBase&, long double a, long double b) { return a - b; }
long double Multiply(TMiroBase&, long double a, long double b) { return a * b; }
long double Divide(TMiroBase& m, long double a, long double b) {
  if (b == 0) {
    if (a == 0) ThrowInvalidOperation(m);
    ThrowFloatDivisionByZero();
  }
  return a / b;
}

// target op amount; the amount is the last parameter and popped first.
template <long double (*Op)(TMiroBase&, long double, long double)>
void Arithmetic(TMiroBase& m) {
  long double amount = m.GetArgNumber();
  Target target = PopTarget(m);
  long double result = Checked(m, Op(m, StrToValue(target.value), amount));
  Store(m, target, FormatNumber(result), "e");
}

// ---- copying a variable ----

// "入れる": the value and type tag of word "を" go into word "に".
void Put(TMiroBase& m) {
  THashNode* target = m.GetArgWord(true);
  THashNode* source = m.GetArgWord(true);
  std::string value, tag = source->TypeTag;
  if (source->Kind == kDictionary) {
    value = source->Dict ? source->Dict->ToText() : std::string();
    tag = "hs";
  } else if (source->Kind == kPart && m.partValue) {
    value = m.partValue(m, source);
  } else {
    value = source->GetValue();
  }
  if (target->Protected) m.Raise("\"" + target->Name + SJ("\"は、読取専用です。"));
  switch (target->Kind) {
    case kVariable:
      target->SetValue(std::move(value));
      target->TypeTag = tag;
      return;
    case kDictionary:
      if (tag == "hs" && target->Dict) {
        target->Dict->Clear();
        target->Dict->FromText(value);
        return;
      }
      target->Dict.reset();
      target->Kind = kVariable;
      target->SetValue(std::move(value));
      target->TypeTag = tag;
      return;
    case kPart:
      if (m.setPartValue) return m.setPartValue(m, target, value);
      break;
    default:
      break;
  }
  m.Raise("\"" + target->Name + SJ("\"は、文法が正しくないため、実行できません。代入出来ません。"));
}

constexpr CommandDef kCommands[] = {
    {"整数", "?", 31, Truncate, "Returns the number truncated toward zero."},
    {"INT", "?", 151, Truncate, "Returns the number truncated toward zero (as 整数)."},
    {"TRUNC", "?", 157, Truncate, "Returns the number truncated toward zero (as 整数)."},
    {"切り捨て", "?を,?位で", 32, RoundAtPlaces<TowardZero>,
     "Returns を truncated toward zero at 位で decimal places."},
    {"四捨五入", "?を,?位で", 33, RoundAtPlaces<HalfToEven>,
     "Returns を rounded at 位で decimal places (a tie goes to the even neighbour)."},
    {"ROUND", "?", 155, RoundToInteger,
     "Returns the nearest integer (a tie goes to the even neighbour)."},
    {"CEIL", "?", 147, Ceil, "Returns the smallest integer not below the number."},
    {"FLOOR", "?", 149, Floor, "Returns the largest integer not above the number."},
    {"ABS", "?", 146, Abs, "Returns the absolute value."},
    {"FRAC", "?", 150, Fraction,
     "Returns the fractional part as written: the text from the first period, with 0 in front."},
    {"AND", "?と,?の", 340, Binary<And>, "Returns the bitwise AND of the two integers."},
    {"OR", "?と,?の", 341, Binary<Or>, "Returns the bitwise OR of the two integers."},
    {"XOR", "?と,?の", 342, Binary<Xor>, "Returns the bitwise exclusive OR of the two integers."},
    {"NOT", "?の", 395, Not, "Returns 1 when the number is 0, else 0."},
    {"MOD", "?と,?の", 343, Binary<Mod>,
     "Returns the remainder of と divided by の (with the sign of と)."},
    {"余り", "?と,?の", 343, Binary<Mod>},
    {"SHR", "?を,?ビット", 344, Binary<ShiftRight>,
     "Returns を shifted right by ビット bits as an unsigned 32-bit value."},
    {"右シフト", "?を,?ビット", 344, Binary<ShiftRight>},
    {"SHL", "?を,?ビット", 345, Binary<ShiftLeft>,
     "Returns を shifted left by ビット bits, kept to 32 bits."},
    {"左シフト", "?を,?ビット", 345, Binary<ShiftLeft>},
    {"HEX", "?", 346, Hex,
     "Returns the integer in upper-case hexadecimal with at least two digits."},
    {"足す", "?に,?を", 280, Add,
     "Adds を to に (appends it when を is text); returns the result and stores it in に when に is a variable."},
    {"引く", "?から,?を", 281, Arithmetic<Subtract>,
     "Subtracts を from から; returns the result and stores it in から when から is a variable."},
    {"掛ける", "?に,?を", 282, Arithmetic<Multiply>,
     "Multiplies に by を; returns the result and stores it in に when に is a variable."},
    {"割る", "?を,?で", 283, Arithmetic<Divide>,
     "Divides を by で; returns the result and stores it in を when を is a variable."},
    {"入れる", "?を,?に", 397, Put,
     "Copies the value of the variable を into the variable に, creating them as needed; それ is unchanged."},
    {"代入", "?を,?に", 397, Put},
};

}  // namespace

const CommandFamily kArithFamily{"arithmetic", kCommands, {}};

}  // namespace miro
