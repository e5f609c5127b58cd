// Byte buffers: reserving a variable of a given size, and reading and
// writing little-endian fields inside its value. Every field must lie inside
// the value; a field outside it, a size above the limit or a value that does
// not fit its field is refused before anything changes.
#include <cmath>
#include <optional>

#include "core/number.h"
#include "core/sjis.h"
#include "text/families.h"
#include "text/strcmd.h"
#include "text/strlib.h"
#include "text/width.h"

namespace miro {
namespace {

using namespace strcmd;

enum class Field { kChar, kByte, kWord, kDword, kInt, kText, kUnknown };

Field FieldOf(const std::string& format) {
  std::string f = width::ToUpper(format);
  if (f == "CHAR") return Field::kChar;
  if (f == "BYTE") return Field::kByte;
  if (f == "WORD") return Field::kWord;
  if (f == "DWORD") return Field::kDword;
  if (f == "INT") return Field::kInt;
  if (f == "CHAR*") return Field::kText;
  return Field::kUnknown;
}

size_t FieldSize(Field f) {
  switch (f) {
    case Field::kWord: return 2;
    case Field::kDword:
    case Field::kInt: return 4;
    default: return 1;
  }
}

// 0-based start of a field of `size` bytes at 1-based offset (below 1 counts
// as 1), failing when it does not lie inside a value of `length` bytes.
size_t FieldStart(TMiroBase& m, int64_t offset, size_t size, size_t length) {
  size_t start = offset < 1 ? 0 : static_cast<size_t>(offset - 1);
  if (start >= length || size > length - start) ArgumentError(m);
  return start;
}

uint32_t ReadLittleEndian(const std::string& value, size_t start, size_t size) {
  uint32_t v = 0;
  for (size_t i = size; i-- > 0;) v = v * 256 + static_cast<unsigned char>(value[start + i]);
  return v;
}

void WriteLittleEndian(std::string& value, size_t start, size_t size, uint32_t v) {
  for (size_t i = 0; i < size; ++i, v >>= 8) value[start + i] = static_cast<char>(v & 0xFF);
}

// The variable named by the token: an existing word, or a new text variable
// in the current scope.
THashNode* BufferVariable(TMiroBase& m) {
  std::string name = m.PopRawArg();
  name = UnquoteToken(name);
  if (THashNode* w = m.Lookup(name, false)) return w;
  WordRef w = THashNode::MakeVariable(name, false, m.RunDepth(), "");
  THashNode* raw = w.get();
  m.Words.AddToCurrentScope(std::move(w));
  return raw;
}

void Reserve(TMiroBase& m) {
  int64_t size = GetArgCount(m);
  if (size < 0 || static_cast<uint64_t>(size) > strlib::kMaxTextBytes) ArgumentError(m);
  THashNode* w = BufferVariable(m);
  if (w->Kind != kVariable) ArgumentError(m);
  if (w->Protected) m.Raise("\"" + w->Name + SJ("\"は、読取専用です。"));
  w->SetValue(std::string(static_cast<size_t>(size), '\0'));
  w->TypeTag = "s";
}

void GetBinary(TMiroBase& m) {
  Field field = FieldOf(m.GetArgString());
  int64_t offset = GetArgCount(m);
  const std::string value = m.GetArgWord(false)->GetValue();
  if (field == Field::kUnknown) return;
  size_t start = FieldStart(m, offset, FieldSize(field), value.size());
  switch (field) {
    case Field::kChar:
      return SetText(m, value.substr(start, 1));
    case Field::kText:
      return SetText(m, value.substr(start, value.find('\0', start) - start));
    case Field::kInt:
      return SetNumber(m, static_cast<int32_t>(ReadLittleEndian(value, start, 4)));
    default:
      return SetNumber(m, ReadLittleEndian(value, start, FieldSize(field)));
  }
}

// The numeric reading truncated toward zero; nothing when it does not fit
// 64 bits.
std::optional<int64_t> WholeNumber(long double v) {
  v = std::trunc(v);
  if (!(v > -9223372036854775808.0L && v < 9223372036854775808.0L)) return std::nullopt;
  return static_cast<int64_t>(v);
}

// The bytes a field of this kind holds for the value given.
std::string FieldBytes(TMiroBase& m, Field field, const std::string& x) {
  if (field == Field::kChar) return std::string(1, x.empty() ? '\0' : x[0]);
  if (field == Field::kText) return x + '\0';
  std::optional<int64_t> n = WholeNumber(StrToValue(x));
  std::string bytes(FieldSize(field), '\0');
  if (field == Field::kByte) {
    if (!n) RangeError();
    bytes[0] = static_cast<char>(*n & 0xFF);
  } else if (field == Field::kWord) {
    if (!n || *n < 0 || *n > 0xFFFF) ArgumentError(m);
    WriteLittleEndian(bytes, 0, 2, static_cast<uint32_t>(*n));
  } else if (field == Field::kDword) {
    if (!n || *n < 0 || *n > 0xFFFFFFFFLL) RangeError();
    WriteLittleEndian(bytes, 0, 4, static_cast<uint32_t>(*n));
  } else {
    if (!n || *n < INT32_MIN || *n > INT32_MAX) RangeError();
    WriteLittleEndian(bytes, 0, 4, static_cast<uint32_t>(*n));
  }
  return bytes;
}

void SetBinary(TMiroBase& m) {
  Field field = FieldOf(m.GetArgString());
  int64_t offset = GetArgCount(m);
  THashNode* w = m.GetArgWord(false);
  std::string x = m.GetArgString();
  if (field == Field::kUnknown) return;
  if (w->Kind != kVariable) ArgumentError(m);
  if (w->Protected) m.Raise("\"" + w->Name + SJ("\"は、読取専用です。"));
  std::string bytes = FieldBytes(m, field, x);
  std::string value = w->GetValue();
  size_t start = FieldStart(m, offset, bytes.size(), value.size());
  value.replace(start, bytes.size(), bytes);
  std::string tag = w->TypeTag;
  w->SetValue(std::move(value));
  w->TypeTag = tag;
}

constexpr CommandDef kCommands[] = {
    {"確保", "?に,?バイトを", 73, Reserve,
     "Makes the variable に exactly バイトを bytes long (for binary data); それ is unchanged."},
    {"バイナリ取得", "?の,?を,?形式で", 415, GetBinary,
     "Returns the field of format 形式で (CHAR, BYTE, WORD, DWORD, INT, CHAR*) at byte offset を (from 1) of the variable の."},
    {"バイナリ設定", "?を,?の,?に,?形式で", 416, SetBinary,
     "Writes を as a field of format 形式で at byte offset に (from 1) into the variable の, in place."},
};

}  // namespace

const CommandFamily kStrBinaryFamily{"strings.binary", kCommands, {}};

}  // namespace miro
