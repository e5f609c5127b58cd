// Words and the word table: everything a program names is a THashNode kept in
// a THash (256 buckets by byte sum) or in a local scope of THashMi.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/csv.h"

namespace miro {

struct TextCache;

// A program text: immutable and shared, so positions inside it stay valid for
// as long as anyone holds one. What the engine learns about the text
// (prepared statements, where blocks end) lives and dies with it.
struct ProgramText : std::string {
  explicit ProgramText(std::string text) : std::string(std::move(text)) {}
  mutable std::shared_ptr<TextCache> cache;
};
using TextRef = std::shared_ptr<const ProgramText>;
inline TextRef MakeText(std::string text) {
  return std::make_shared<const ProgramText>(std::move(text));
}

// A position in a program text (labels, resume points, cursors) and where
// running from it stops: the end of the body it lies in, or of the text.
struct TextPos {
  TextRef text;
  size_t offset = 0;
  size_t end = SIZE_MAX;
  bool IsSet() const { return text != nullptr; }
};

enum WordKind : uint8_t {
  kCommand = 0,
  kLabel = 2,
  kVariable = 3,
  kPart = 4,
  kDllFunction = 5,
  kDictionary = 6,
};

class THash;

class THashNode {
 public:
  THashNode() = default;
  THashNode(std::string name, std::string args, std::string value, std::string typeTag,
            int32_t id, uint8_t kind, bool isProtected);
  THashNode(const THashNode&) = default;
  THashNode& operator=(const THashNode&) = default;
  static std::shared_ptr<THashNode> MakeVariable(std::string name, bool isProtected,
                                                 int32_t id, std::string value);

  // The value's text: the table's text when a view is held, the kept number
  // written out when the value is a number.
  const std::string& GetValue() const;
  void SetValue(std::string value);  // drops the table view and the number
  // A number kept as it is: its text is written only when someone reads it.
  // Only numbers that their own text reads back as exactly are kept (see
  // KeepsNumber); others are stored as text.
  void SetNumber(long double n);
  // Grows the text in place (amortised), dropping the table view and number.
  void AppendValue(std::string_view tail);
  // The text for writing in place (external library buffers).
  std::string& MutableValue();
  // True when the value is a number held as such; Number() is then exactly
  // what its text reads as.
  bool HasNumber() const { return hasNumber_; }
  long double Number() const { return number_; }
  std::string Row(int i);
  std::string Cell(int i, int j);
  void SetRow(int i, std::string_view text);
  void SetCell(int i, int j, std::string_view text);
  TCsvDb& TableView();  // made from the value on first use
  void CopyFrom(const THashNode& other);  // every field but Name; view and dictionary shared
  std::string GuessType() const;

  std::string Name;
  std::string Args;
  std::string TypeTag;
  uint8_t Kind = kVariable;
  int32_t Id = 0;
  TextPos Label;                   // kind 2: just after the label line
  std::shared_ptr<THash> Dict;     // kind 6: the entries
  std::shared_ptr<void> Data;      // per-kind data of other subsystems (parts, DLLs)
  std::shared_ptr<TCsvDb> Table;   // the table view of Value
  bool Protected = false;
  // Args split into the particles of its parameters, kept while Args is
  // the text they were split from.
  struct ParsedArgs {
    std::string from;
    std::vector<std::string> particles;
  };
  mutable std::shared_ptr<const ParsedArgs> parsedArgs;

 private:
  mutable std::string value_;
  long double number_ = 0;
  bool hasNumber_ = false;
  mutable bool textStale_ = false;  // value_ is still to be written from number_
  mutable uint64_t tableVersionSeen_ = 0;
};

// True when n is a number whose text reads back as n itself, so a value can
// keep it without writing it out (whole numbers below 1E15).
inline bool KeepsNumber(long double n) {
  if (!(n > -1e15L && n < 1e15L)) return false;
  // A whole number has no mantissa bits below its binary point (read from
  // the 80-bit representation: 64 mantissa bits, then sign and exponent).
  unsigned char bytes[10];
  std::memcpy(bytes, &n, sizeof bytes);
  uint64_t mantissa;
  std::memcpy(&mantissa, bytes, 8);
  int exponent = ((bytes[9] & 0x7F) << 8 | bytes[8]) - 16383;
  if (mantissa == 0) return true;
  if (exponent < 0) return false;
  return exponent >= 63 || (mantissa & ((uint64_t{1} << (63 - exponent)) - 1)) == 0;
}

using WordRef = std::shared_ptr<THashNode>;

// Okurigana removal: commands are stored and found under this form.
std::string FoldName(std::string_view name);
// Sum of the name's bytes modulo 256.
inline uint8_t NameHash(std::string_view name) {
  unsigned sum = 0;
  for (unsigned char c : name) sum += c;
  return static_cast<uint8_t>(sum);
}

struct StringViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class THash {
 public:
  // Insert or replace; -1 for a null word. Throws EReserved over a protected word.
  int Add(WordRef word);
  // With fold, the folded name is tried first, then the name itself.
  THashNode* Find(std::string_view name, bool fold) const;
  THashNode* FindFolded(std::string_view name, std::string_view folded) const;
  WordRef FindRef(std::string_view name) const;
  int Remove(std::string_view name, bool fold);
  void Clear();
  std::vector<THashNode*> Enumerate() const;  // bucket order, then insertion order
  std::string ToText() const;
  std::string KeysText() const;
  void FromText(std::string_view text);
  std::string GetValueOf(std::string_view name, bool fold) const;
  int Count() const { return count_; }
  // The word table's generation, bumped whenever what a name finds may
  // change (a word added, replaced or removed); null for dictionaries.
  void SetGeneration(uint64_t* generation) { generation_ = generation; }

 private:
  void Changed() {
    if (generation_) ++*generation_;
  }
  THashNode* Exact(std::string_view name) const;
  bool RemoveExact(std::string_view name);

  using Buckets = std::array<std::vector<WordRef>, 256>;
  Buckets& BucketsForWrite();
  // Made on the first word: a local scope that stays empty costs nothing.
  std::unique_ptr<Buckets> buckets_;
  std::unordered_map<std::string, THashNode*, StringViewHash, std::equal_to<>> index_;
  int count_ = 0;
  uint64_t* generation_ = nullptr;
};

// The error raised when a protected word would be replaced; the interpreter
// turns it into its decorated message.
struct EReserved {
  std::string name;
};

// The word table: the global THash and a stack of local scopes.
class THashMi {
 public:
  THashMi() { global.SetGeneration(&generation); }
  THashMi(const THashMi&) = delete;
  THashMi& operator=(const THashMi&) = delete;

  THash global;
  // Changes whenever a name may find another word than before: prepared
  // statements keep the words they found only while it stays the same.
  uint64_t generation = 1;
  // Innermost scope last.
  std::vector<std::unique_ptr<THash>> scopes;

  THashNode* Lookup(std::string_view name, bool fold) const;
  // Lookup with the folded form computed by the caller.
  THashNode* LookupFolded(std::string_view name, std::string_view folded) const;
  // The shared reference of a word found without folding.
  WordRef LookupRef(std::string_view name) const;
  void PushScope();
  void PopScope();
  void ClearScopes();
  int AddToCurrentScope(WordRef word);

 private:
  // Indices of the scopes that hold words, innermost last: lookups pass over
  // the many empty scopes of deep call chains without looking into them.
  std::vector<size_t> filled_;
  std::vector<std::unique_ptr<THash>> spare_;  // emptied scopes kept for reuse
};

// The value stack: tokens of the statement being executed.
class TStack {
 public:
  std::vector<std::string> items;
  int Count() const { return static_cast<int>(items.size()); }
  bool Empty() const { return items.empty(); }
  void Push(std::string s) { items.push_back(std::move(s)); }
  std::string Pop();
  std::string Shift();
  std::string Peek(int i) const;
  void Clear() { items.clear(); }
};

// The parts list. A part's index is its identity.
struct TObjNode {
  virtual ~TObjNode() = default;
  std::string name;
};

class TObjList {
 public:
  int Add(std::unique_ptr<TObjNode> node);
  TObjNode* Find(std::string_view name) const;
  int IndexOf(std::string_view name) const;
  TObjNode* Get(int index) const;
  void Put(int index, std::unique_ptr<TObjNode> node);
  int Count() const { return static_cast<int>(nodes_.size()); }
  void Clear() { nodes_.clear(); }

 private:
  std::vector<std::unique_ptr<TObjNode>> nodes_;
};

}  // namespace miro
