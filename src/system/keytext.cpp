/*
 * Turns key text into a flat list of strokes in one pass. Reader walks the bytes with p_, one unit
 * per Unit call: a modifier emits a press and pushes a frame, and "(" pushes a group frame. After
 * each unit, UnitDone emits releases for the frames it ends, so "+a" gives press SHIFT, type "a",
 * release SHIFT. Brace reads the {…} forms through NamedKey.
 */
#include "system/keytext.h"

#include "core/sjis.h"
#include "text/strcmd.h"

namespace miro::keytext {
namespace {

struct Name {
  const char* name;
  uint8_t key;
};

constexpr Name kNames[] = {
    {"CAPSLOCK", 0x14}, {"NUMLOCK", 0x90},   {"SCROLLOCK", 0x91}, {"ESCAPE", 0x1B}, {"ESC", 0x1B},
    {"ENTER", 0x0D},    {"HELP", 0x2F},      {"PRTSC", 0x2C},     {"TAB", 0x09},    {"BREAK", 0x03},
    {"CLEAR", 0x0C},    {"BACKSPACE", 0x08}, {"BS", 0x08},        {"BKSP", 0x08},   {"DELETE", 0x2E},
    {"DEL", 0x2E},      {"INSERT", 0x2D},    {"LEFT", 0x25},      {"RIGHT", 0x27},  {"UP", 0x26},
    {"DOWN", 0x28},     {"PGUP", 0x21},      {"PGDN", 0x22},      {"HOME", 0x24},   {"END", 0x23},
    {"IME", 0x19},
};

// Upper-cases only a, so b must already be upper case, as every kNames name is.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// What waits on the stack for the end of a unit.
struct Frame {
  bool group;
  uint8_t modifier;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::vector<Stroke> Run() {
    while (p_ < end_) Unit();
    while (!stack_.empty()) UnitDone(true);
    return std::move(out_);
  }

 private:
  void Unit() {
    char c = *p_;
    if (c == '+' || c == '^' || c == '%') {
      ++p_;
      uint8_t key = c == '+' ? kShift : c == '^' ? kControl : kAlt;
      out_.push_back({Stroke::kPress, key});
      stack_.push_back({false, key});
      return;
    }
    if (c == '(') {
      ++p_;
      stack_.push_back({true, 0});
      return;
    }
    // A ")" with no open group is typed as a character.
    if (c == ')' && OpenGroup()) {
      ++p_;
      UnitDone(true);
      return;
    }
    if (c == '~') {
      ++p_;
      out_.push_back({Stroke::kTypeKey, kEnter});
    } else if (c == '{') {
      Brace();
    } else {
      int n = CharLen(p_, end_);
      if (n == 1 && IsLeadByte(static_cast<unsigned char>(c))) {
        ++p_;  // a lead byte at the very end
      } else {
        out_.push_back({Stroke::kTypeChar, 0, std::string(p_, static_cast<size_t>(n))});
        p_ += n;
      }
    }
    // Runs even when no stroke was added, so "+{bad}" still presses and releases SHIFT.
    UnitDone(false);
  }

  bool OpenGroup() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
      if (it->group) return true;
    return false;
  }

  // A unit has ended: the modifiers waiting for it are let go, and with
  // them every modifier whose unit ends with it. closing ends the innermost
  // group first (its ")" or the end of the text).
  void UnitDone(bool closing) {
    if (closing) {
      while (!stack_.empty() && !stack_.back().group) Release();
      if (!stack_.empty()) stack_.pop_back();
    }
    while (!stack_.empty() && !stack_.back().group) Release();
  }

  void Release() {
    out_.push_back({Stroke::kRelease, stack_.back().modifier});
    stack_.pop_back();
  }

  // Steps whole characters so a trail byte is never taken for "}" or a space; end_ means not
  // found.
  const char* Find(const char* from, bool orSpace) const {
    for (const char* q = from; q < end_; q += CharLen(q, end_))
      if (*q == '}' || (orSpace && *q == ' ')) return q;
    return end_;
  }

  // "{" NAME "}" or "{" NAME " " COUNT "}". A "}" right after "{" is the
  // name "}": "{}}" is that key, and "{}} 3}" or "{} 3}" types it 3 times.
  void Brace() {
    const char* nameStart = p_ + 1;
    const char* stop;
    // In "{}} 3}" a space follows "}}", so stop is that space and the name is "}". In "{} 3}" the
    // search starts past the first "}" and stops at the space, giving the same name.
    bool closedBrace = nameStart + 1 < end_ && nameStart[0] == '}' && nameStart[1] == '}';
    if (closedBrace) {
      stop = nameStart + 2 < end_ && nameStart[2] == ' ' ? nameStart + 2 : nameStart + 1;
    } else {
      stop = Find(nameStart < end_ && *nameStart == '}' ? nameStart + 1 : nameStart, true);
    }
    // An unclosed brace swallows the rest of the text without a stroke.
    if (stop == end_) {
      p_ = end_;
      return;
    }
    std::string_view name(nameStart, closedBrace ? 1 : static_cast<size_t>(stop - nameStart));
    int64_t count = 1;
    if (*stop == ' ') {
      const char* close = Find(stop + 1, false);
      if (close == end_) {
        p_ = end_;
        return;
      }
      count = strcmd::IntegerReading(std::string_view(stop + 1, static_cast<size_t>(close - stop - 1)), 0);
      stop = close;
    }
    p_ = stop + 1;
    // p_ is already past the brace, so a count of 0 or less drops the stroke but still consumes
    // the text.
    if (count <= 0) return;
    if (uint8_t key = NamedKey(name)) {
      out_.push_back({Stroke::kTypeKey, key, {}, count});
    } else if (!name.empty() && static_cast<size_t>(CharLen(name.data(), name.data() + name.size())) == name.size()) {
      out_.push_back({Stroke::kTypeChar, 0, std::string(name), count});
    }
  }

  const char* p_;
  const char* end_;
  std::vector<Frame> stack_;
  std::vector<Stroke> out_;
};

}  // namespace

std::vector<Stroke> Read(std::string_view text) { return Reader(text).Run(); }

// kNames is searched first. Otherwise F1 to F16 in either case map to 0x6F plus the number, so
// "f5" gives 0x74, while "F0", "F01" and "F17" give 0.
uint8_t NamedKey(std::string_view name) {
  for (const Name& n : kNames)
    if (SameAscii(name, n.name)) return n.key;
  if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
    int number = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return 0;
      number = number * 10 + (c - '0');
    }
    if (number >= 1 && number <= 16 && name[1] != '0') return static_cast<uint8_t>(0x6F + number);
  }
  return 0;
}

}  // namespace miro::keytext
