// The late-bound object layer the office commands talk to: objects with
// named properties and methods, looked up by name (ASCII case ignored) at
// each call, like the automation interface of the office programs. A call
// on an empty value, an unknown member or a member that fails throws
// AutomationError with a CP932 text; the commands add their application's
// name. Values are empty, text, a number, a boolean or an object.
#pragma once
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace miro::ole {

class AutomationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Object;
class Variant;
using Args = std::vector<Variant>;

class Variant {
 public:
  enum Kind { kEmpty, kText, kNumber, kBool, kObject };
  Variant() = default;
  Variant(std::string text) : kind_(kText), text_(std::move(text)) {}
  Variant(const char* text) : kind_(kText), text_(text) {}
  Variant(long double n) : kind_(kNumber), number_(n) {}
  Variant(int n) : kind_(kNumber), number_(n) {}
  Variant(bool b) : kind_(kBool), number_(b ? -1 : 0) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
  Variant(std::shared_ptr<T> o) : kind_(o ? kObject : kEmpty), object_(std::move(o)) {}

  Kind kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == kEmpty; }
  // Text as the language writes it: numbers formatted, True as "True".
  std::string Text() const;
  long double Number() const;
  bool Truth() const;
  // The object, or AutomationError when this is none.
  Object& Obj() const;
  const std::shared_ptr<Object>& ObjectRef() const { return object_; }

  // Late-bound calls on the object this holds.
  Variant Get(std::string_view member, Args args = {}) const;
  void Put(std::string_view member, Variant value, Args args = {}) const;
  Variant Call(std::string_view member, Args args = {}) const { return Get(member, std::move(args)); }

 private:
  Kind kind_ = kEmpty;
  std::string text_;
  long double number_ = 0;
  std::shared_ptr<Object> object_;
};

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  // A property read or a method call (the two are one, as in the
  // automation interface) / a property write.
  virtual Variant Get(std::string_view member, const Args& args) = 0;
  virtual void Put(std::string_view member, const Args& args, const Variant& value) = 0;
  // The value an object stands for where text is wanted ("" by default).
  virtual std::string DefaultText() { return {}; }
};

// An object whose members come from a table of its class T.
template <class T>
class Dispatch : public Object {
 public:
  struct Member {
    const char* name;
    Variant (*get)(T&, const Args&);
    void (*put)(T&, const Args&, const Variant&);
  };

  Variant Get(std::string_view member, const Args& args) override {
    const Member& m = Find(member);
    if (!m.get) throw NotReadable(member);
    return m.get(static_cast<T&>(*this), args);
  }
  void Put(std::string_view member, const Args& args, const Variant& value) override {
    const Member& m = Find(member);
    if (!m.put) throw NotWritable(member);
    m.put(static_cast<T&>(*this), args, value);
  }

 private:
  const Member& Find(std::string_view member) const {
    for (const Member& m : T::kMembers)
      if (SameName(m.name, member)) return m;
    throw UnknownMember(member);
  }
  static bool SameName(std::string_view a, std::string_view b);
  static AutomationError UnknownMember(std::string_view member);
  static AutomationError NotReadable(std::string_view member);
  static AutomationError NotWritable(std::string_view member);
};

bool SameMemberName(std::string_view a, std::string_view b);
AutomationError UnknownMemberError(std::string_view member);
AutomationError NotReadableError(std::string_view member);
AutomationError NotWritableError(std::string_view member);

template <class T>
bool Dispatch<T>::SameName(std::string_view a, std::string_view b) { return SameMemberName(a, b); }
template <class T>
AutomationError Dispatch<T>::UnknownMember(std::string_view m) { return UnknownMemberError(m); }
template <class T>
AutomationError Dispatch<T>::NotReadable(std::string_view m) { return NotReadableError(m); }
template <class T>
AutomationError Dispatch<T>::NotWritable(std::string_view m) { return NotWritableError(m); }

// Argument i of a call, or AutomationError naming the member when missing.
const Variant& Arg(const Args& args, size_t i, std::string_view member);

}  // namespace miro::ole
