/*
 * Holds the parts of the late-bound layer that are not templates. It converts a held value to
 * text, a number or a truth value, and forwards Get and Put to the held object. It also builds the
 * CP932 error texts that Dispatch throws for unknown, unreadable or unwritable members and for
 * missing arguments.
 */
#include "automation/object.h"

#include "core/number.h"
#include "core/paths.h"
#include "core/sjis.h"

namespace miro::ole {

std::string Variant::Text() const {
  switch (kind_) {
    case kText: return text_;
    case kNumber: return FormatNumber(number_);
    case kBool: return number_ != 0 ? "True" : "False";
    case kObject: return object_->DefaultText();
    default: return {};
  }
}

long double Variant::Number() const {
  // Text and objects are read through StrToValue of their Text(), so an object counts as its
  // DefaultText. Booleans keep the -1 or 0 that the constructor stored.
  return kind_ == kText || kind_ == kObject ? StrToValue(Text()) : number_;
}

bool Variant::Truth() const { return Number() != 0; }

Object& Variant::Obj() const {
  if (kind_ != kObject) throw AutomationError(SJ("オブジェクトが設定されていません。"));
  return *object_;
}

Variant Variant::Get(std::string_view member, Args args) const { return Obj().Get(member, args); }

// Object::Put takes the arguments before the value, the reverse of this method's order.
void Variant::Put(std::string_view member, Variant value, Args args) const { Obj().Put(member, args, value); }

bool SameMemberName(std::string_view a, std::string_view b) { return SameTextAscii(a, b); }

AutomationError UnknownMemberError(std::string_view member) {
  return AutomationError(SJ("メンバー\"") + std::string(member) + SJ("\"はありません。"));
}
AutomationError NotReadableError(std::string_view member) {
  return AutomationError(SJ("メンバー\"") + std::string(member) + SJ("\"は読み出せません。"));
}
AutomationError NotWritableError(std::string_view member) {
  return AutomationError(SJ("メンバー\"") + std::string(member) + SJ("\"には書き込めません。"));
}

const Variant& Arg(const Args& args, size_t i, std::string_view member) {
  if (i >= args.size()) throw AutomationError(SJ("メンバー\"") + std::string(member) + SJ("\"の引数が足りません。"));
  return args[i];
}

}  // namespace miro::ole
