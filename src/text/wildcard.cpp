#include "text/wildcard.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "core/sjis.h"

namespace miro::wildcard {

using detail::Element;
using detail::Kind;
using detail::Range;

namespace {

const std::string& BackslashInBracketMessage() {
  return SJ("ワイルドカードの[ ]中で\\記号を使うときは、\\t,\\nしか許されていません。");
}

const std::string& WildcardAfterRunMessage() {
  return SJ("ワイルドカード[*...]に続けてワイルドカードを書くことは出来ません。");
}

size_t CharCountOf(std::string_view s) {
  size_t n = 0;
  for (const char *p = s.data(), *end = p + s.size(); p < end; p += CharLen(p, end)) ++n;
  return n;
}

// Reads a pattern into elements, one character at a time.
class Compiler {
 public:
  explicit Compiler(std::string_view pattern)
      : p_(pattern.data()), end_(pattern.data() + pattern.size()) {}

  std::vector<Element> Compile() {
    while (p_ < end_) ReadElement();
    LinkRuns();
    MarkStarsTakingRest();
    return std::move(out_);
  }

 private:
  void Add(Kind kind, std::string text = {}) {
    Element e;
    e.kind = kind;
    e.text = std::move(text);
    out_.push_back(std::move(e));
  }

  std::string TakeChar() {
    int len = CharLen(p_, end_);
    std::string c(p_, len);
    p_ += len;
    return c;
  }

  void ReadElement() {
    switch (*p_) {
      case '#': ++p_; return Add(Kind::Digit);
      case '(': ++p_; return Add(Kind::PickFrom);
      case ')': ++p_; return Add(Kind::PickTo);
      case '*':  // "**" is the same as "*"
        ++p_;
        if (!out_.empty() && out_.back().kind == Kind::Star) return;
        return Add(Kind::Star);
      case '?': ++p_; return Add(Kind::Any);
      case '[': ++p_; return ReadBracket();
      case '\\': ++p_; return ReadEscape();
      default: return Add(Kind::Char, TakeChar());
    }
  }

  void ReadEscape() {
    if (p_ >= end_) return Add(Kind::Char, "\\");
    if (*p_ == 'n') {
      ++p_;
      Add(Kind::Char, "\r");
      return Add(Kind::Char, "\n");
    }
    if (*p_ == 't') {
      ++p_;
      return Add(Kind::Char, "\t");
    }
    Add(Kind::Char, TakeChar());
  }

  void ReadBracket() {
    Element e;
    e.kind = Kind::Class;
    if (p_ < end_ && *p_ == '!') {
      e.negated = true;
      ++p_;
    }
    if (p_ < end_) {
      if (*p_ == '*') e.kind = Kind::ZeroOrMore;
      if (*p_ == '+') e.kind = Kind::OneOrMore;
      if (*p_ == '=') e.kind = Kind::Alternatives;
      if (e.kind != Kind::Class) ++p_;
    }
    if (e.kind == Kind::Alternatives)
      ReadAlternatives(e);
    else
      ReadMembers(e);
    if (p_ < end_) ++p_;  // the "]"
    out_.push_back(std::move(e));
  }

  // Characters and ranges up to "]".
  void ReadMembers(Element& e) {
    while (p_ < end_ && *p_ != ']') {
      Range r = ReadMember();
      if (p_ + 1 < end_ && *p_ == '-' && p_[1] != ']') {
        ++p_;
        Range other = ReadMember();
        r = {std::min(r.lo, other.lo), std::max(r.hi, other.hi)};
      }
      e.ranges.push_back(r);
    }
  }

  Range ReadMember() {
    if (*p_ != '\\') {
      unsigned code = CharCode(p_, end_);
      p_ += CharLen(p_, end_);
      return {code, code};
    }
    ++p_;
    char c = p_ < end_ ? *p_ : '\0';
    if (c != 'n' && c != 't') throw WildcardError(BackslashInBracketMessage());
    ++p_;
    return c == 'n' ? Range{0x0A, 0x0D} : Range{0x09, 0x09};
  }

  // Texts separated by "|" up to "]"; an empty text before a "|" counts, a
  // "|" at the end adds none. The longest is tried first.
  void ReadAlternatives(Element& e) {
    std::string current;
    while (p_ < end_ && *p_ != ']') {
      if (*p_ == '|') {
        e.alternatives.push_back(std::move(current));
        current.clear();
        ++p_;
      } else {
        current += TakeChar();
      }
    }
    if (!current.empty()) e.alternatives.push_back(std::move(current));
    std::stable_sort(
        e.alternatives.begin(), e.alternatives.end(),
        [](const std::string& a, const std::string& b) { return CharCountOf(a) > CharCountOf(b); });
  }

  // A run ([*...], [+...]) stops before the plain character that follows it
  // (one pick-up mark may stand between); any other element there is refused.
  void LinkRuns() {
    for (size_t k = 0; k < out_.size(); ++k) {
      Element& e = out_[k];
      if (e.kind != Kind::ZeroOrMore && e.kind != Kind::OneOrMore) continue;
      size_t next = k + 1;
      if (next < out_.size() &&
          (out_[next].kind == Kind::PickFrom || out_[next].kind == Kind::PickTo))
        ++next;
      if (next >= out_.size()) continue;
      if (out_[next].kind != Kind::Char) throw WildcardError(WildcardAfterRunMessage());
      e.text = out_[next].text;
    }
  }

  void MarkStarsTakingRest() {
    for (size_t k = 0; k < out_.size(); ++k) {
      if (out_[k].kind != Kind::Star) continue;
      out_[k].takesRest = std::all_of(out_.begin() + k + 1, out_.end(), [](const Element& e) {
        return e.kind == Kind::PickFrom || e.kind == Kind::PickTo;
      });
    }
  }

  const char* p_;
  const char* end_;
  std::vector<Element> out_;
};

bool InRanges(const Element& e, unsigned code) {
  for (const Range& r : e.ranges)
    if (code >= r.lo && code <= r.hi) return true;
  return false;
}

}  // namespace

// One matching attempt: the subject split into characters, the cursor (which
// a "?" may move past the end) and the pick-up state of the path being tried.
struct Pattern::Run {
  Run(std::string_view subject, bool wholeText) : text(subject), requireEnd(wholeText) {
    for (const char *p = text.data(), *end = p + text.size(); p < end; p += CharLen(p, end))
      offsets.push_back(static_cast<size_t>(p - text.data()));
    n = offsets.size();
    offsets.push_back(text.size());
  }

  std::string_view CharAt(size_t i) const {
    return text.substr(offsets[i], offsets[i + 1] - offsets[i]);
  }
  unsigned CodeAt(size_t i) const {
    return CharCode(text.data() + offsets[i], text.data() + offsets[i + 1]);
  }
  // The characters from..to (clamped to the text) as one text.
  std::string Slice(size_t from, size_t to) const {
    from = std::min(from, n);
    to = std::min(to, n);
    if (from >= to) return {};
    return std::string(text.substr(offsets[from], offsets[to] - offsets[from]));
  }
  // The cursor behind a literal text starting at character i, if it is there.
  std::optional<size_t> After(size_t i, std::string_view literal) const {
    if (i > n) return std::nullopt;
    size_t at = offsets[i];
    if (text.substr(at, literal.size()) != literal) return std::nullopt;
    auto it = std::lower_bound(offsets.begin() + i, offsets.end(), at + literal.size());
    if (it == offsets.end() || *it != at + literal.size()) return std::nullopt;
    return static_cast<size_t>(it - offsets.begin());
  }

  std::string_view text;
  std::vector<size_t> offsets;  // start of every character, then the text's size
  size_t n = 0;                 // number of characters
  bool requireEnd;
  size_t i = 0;  // the cursor, in characters
  size_t pickStart = 0;
  size_t furthest = 0;  // the furthest pick-up end so far, plus one
  std::vector<std::string> pickups;
};

// A choice point: a "*" or alternatives at a cursor, with the next way to try
// and the pick-up state to return to.
struct Pattern::Frame {
  size_t k, i, next;
  size_t pickupCount, pickStart, furthest;
};

// Elements that never branch: true when the element matched (and moved the
// cursor), false when it did not.
bool Pattern::Step(const Element& e, Run& run) {
  size_t& i = run.i;
  switch (e.kind) {
    case Kind::Char:
      if (i >= run.n || run.CharAt(i) != e.text) return false;
      ++i;
      return true;
    case Kind::Any:
      ++i;  // also at the end: the cursor moves past it
      return true;
    case Kind::Digit: {
      if (i >= run.n) return false;
      char c = run.CharAt(i)[0];
      if (c < '0' || c > '9') return false;
      ++i;
      return true;
    }
    case Kind::Class:
      if (i >= run.n || InRanges(e, run.CodeAt(i)) == e.negated) return false;
      ++i;
      return true;
    case Kind::ZeroOrMore:
    case Kind::OneOrMore: {
      size_t taken = 0;
      while (i < run.n && !(!e.text.empty() && run.CharAt(i) == e.text) &&
             InRanges(e, run.CodeAt(i)) != e.negated) {
        ++i;
        ++taken;
      }
      return e.kind == Kind::ZeroOrMore || taken > 0;
    }
    case Kind::Alternatives: {  // negated: one character where no alternative starts
      if (i >= run.n) return false;
      for (const std::string& a : e.alternatives)
        if (run.After(i, a)) return false;
      ++i;
      return true;
    }
    case Kind::PickFrom: run.pickStart = i; return true;
    case Kind::PickTo:
      if (i + 1 > run.furthest) {
        run.furthest = i + 1;
        run.pickups.push_back(run.Slice(run.pickStart, i));
      }
      return true;
    case Kind::Star: break;
  }
  return true;
}

namespace {

bool Branches(const Element& e) {
  return e.kind == Kind::Star || (e.kind == Kind::Alternatives && !e.negated);
}

}  // namespace

Pattern::Pattern(std::string_view pattern) : elements_(Compiler(pattern).Compile()) {}

// Depth-first search over the choice points, every "*" trying the shortest
// run first and the alternatives in order. What failed is remembered: a "*"
// that found no way from cursor i finds none from any later cursor either (its
// ways from there are a subset), so it only tries the cursors before that one;
// alternatives remember each cursor that failed.
bool Pattern::Search(Run& r) const {
  std::vector<Frame> frames;
  std::vector<size_t> starFailedFrom(elements_.size(), SIZE_MAX);
  std::unordered_set<uint64_t> failed;
  const uint64_t stride = r.n + elements_.size() + 2;
  auto key = [&](size_t k, size_t i) { return k * stride + i; };
  auto failedBefore = [&](size_t k, size_t i) {
    return elements_[k].kind == Kind::Star ? i >= starFailedFrom[k] : failed.count(key(k, i)) > 0;
  };
  size_t k = 0;
  for (;;) {
    bool ok = true;
    while (ok && k < elements_.size() && !Branches(elements_[k])) {
      ok = Step(elements_[k], r);
      if (ok) ++k;
    }
    if (ok && k == elements_.size()) {
      if (!r.requireEnd || r.i == r.n) return true;
      ok = false;
    }
    if (ok && !failedBefore(k, r.i))
      frames.push_back({k, r.i, 0, r.pickups.size(), r.pickStart, r.furthest});
    for (;;) {
      if (frames.empty()) return false;
      Frame& f = frames.back();
      r.pickups.resize(f.pickupCount);
      r.pickStart = f.pickStart;
      r.furthest = f.furthest;
      std::optional<size_t> to = NextWay(f, r, starFailedFrom[f.k]);
      if (to) {
        r.i = *to;
        k = f.k + 1;
        break;
      }
      if (elements_[f.k].kind == Kind::Star)
        starFailedFrom[f.k] = f.i;
      else
        failed.insert(key(f.k, f.i));
      frames.pop_back();
    }
  }
}

// The cursor for the next way of a choice point, if any is left.
std::optional<size_t> Pattern::NextWay(Frame& f, const Run& r, size_t starFailedFrom) const {
  const Element& e = elements_[f.k];
  if (e.kind == Kind::Star) {
    if (e.takesRest) return f.next++ == 0 ? std::optional<size_t>(r.n) : std::nullopt;
    size_t to = f.i + f.next++;
    if (to > r.n || to >= starFailedFrom) return std::nullopt;
    return to;
  }
  while (f.next < e.alternatives.size())
    if (auto to = r.After(f.i, e.alternatives[f.next++])) return to;
  return std::nullopt;
}

bool Pattern::Matches(std::string_view text) const {
  Run run(text, true);
  return Search(run);
}

std::optional<PrefixMatch> Pattern::MatchPrefix(std::string_view text) const {
  Run run(text, false);
  if (!Search(run)) return std::nullopt;
  size_t cut = run.offsets[std::min(run.i, run.n)];
  return PrefixMatch{std::string(text.substr(0, cut)), std::string(text.substr(cut)),
                     std::move(run.pickups)};
}

bool Matches(std::string_view text, std::string_view pattern) {
  return Pattern(pattern).Matches(text);
}

std::optional<PrefixMatch> MatchPrefix(std::string_view pattern, std::string_view text) {
  return Pattern(pattern).MatchPrefix(text);
}

}  // namespace miro::wildcard
