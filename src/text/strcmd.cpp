/*
 * Shared helpers for the string commands. Errors are reported through the interpreter's Raise or
 * as a thrown runtime_error. The argument readings turn the next argument into an integer or a
 * count, and the setters store a result together with its type tag. VariableArg pops the raw first
 * argument and looks it up once as a word. It evaluates the argument's value only when asked and
 * keeps it, and writes a new value back only to a variable or a part.
 */
#include "text/strcmd.h"

#include <cmath>
#include <stdexcept>

#include "core/number.h"
#include "core/sjis.h"

namespace miro::strcmd {

void ArgumentError(TMiroBase& m, std::string_view more) {
  // With no last command the name is empty, so the message starts with two quotes.
  std::string name = m.lastCommand ? m.lastCommand->Name : std::string();
  m.Raise("\"" + name + SJ("\"命令の引数に誤りがあります。") + std::string(more));
}

void RangeError() { throw std::runtime_error(SJ("範囲チェックエラー")); }

int64_t IntegerReading(std::string_view text, int64_t fallback) {
  auto v = StrictInteger(text);
  // A value outside 32 bits reads as the fallback rather than being clamped: "3000000000" gives
  // the fallback.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return fallback;
  return *v;
}

int64_t Truncated(long double value) {
  constexpr long double kLimit = 9007199254740992.0L;  // 2^53
  if (std::isnan(value)) return 0;
  // Infinities clamp as well: +inf gives 9007199254740992.
  if (value > kLimit) return static_cast<int64_t>(kLimit);
  if (value < -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(std::trunc(value));
}

int64_t GetArgInteger(TMiroBase& m, int64_t fallback) {
  return IntegerReading(m.GetArgString(), fallback);
}

int64_t GetArgCount(TMiroBase& m) { return Truncated(m.GetArgNumber()); }

void SetText(TMiroBase& m, std::string value) { m.SetResult(std::move(value), "s"); }

void SetNumber(TMiroBase& m, long double value) { m.SetResult(FormatNumber(value), "e"); }

void SetKeepingTag(TMiroBase& m, std::string value) {
  // The result keeps the type tag that Sore carried before SetResult.
  std::string tag = m.Sore->TypeTag;
  m.SetResult(std::move(value), tag);
}

VariableArg VariableArg::Pop(TMiroBase& m) {
  std::string token = m.PopRawArg();
  THashNode* word = nullptr;
  // A token that starts with a backquote or a double quote is never looked up, so it stays a plain
  // value; an empty token has no word either.
  if (!token.empty() && token.front() != '`' && token.front() != '"')
    word = m.Lookup(token, false);
  return VariableArg(m, std::move(token), word);
}

// A part or dictionary gives its value through the evaluator; no other word
// is ever called to get one.
const std::string& VariableArg::Value() {
  // Later calls return the cached value without evaluating again.
  if (evaluated_) return value_;
  evaluated_ = true;
  bool evaluate = !word_ || word_->Kind == kPart || word_->Kind == kDictionary;
  value_ = evaluate ? m_->EvaluateValue(token_) : word_->GetValue();
  return value_;
}

void VariableArg::Store(std::string value) {
  if (!word_ || word_ == m_->Sore.get()) return;
  if (word_->Kind == kPart) {
    // A part is written only through the setPartValue hook; without a hook nothing happens.
    if (m_->setPartValue) m_->setPartValue(*m_, word_, value);
    return;
  }
  // Words of other kinds, dictionaries among them, are left unchanged without an error.
  if (word_->Kind != kVariable) return;
  if (word_->Protected) m_->Raise("\"" + word_->Name + SJ("\"は、読取専用です。"));
  word_->SetValue(std::move(value));
  word_->TypeTag = "s";
}

}  // namespace miro::strcmd
