/*
 * Holds the interpreter's words and the containers around them. A THashNode keeps its value in up
 * to three forms: text, a number whose text is formatted only when read, and a parsed table whose
 * text is rewritten when its version moves. Every setter decides which of these forms is current.
 * THash owns words through shared references in lazily created buckets and keeps a name index of
 * raw pointers beside them; the two are always changed together, and each change calls Changed.
 * THashMi stacks scopes over a global THash and searches only the scopes that received words.
 * TStack and TObjList answer out-of-range requests with empty results.
 */
#include "core/words.h"

#include <cmath>

#include "core/number.h"
#include "core/sjis.h"

namespace miro {

// ---- THashNode ----

THashNode::THashNode(std::string name, std::string args, std::string value,
                     std::string typeTag, int32_t id, uint8_t kind, bool isProtected)
    : Name(std::move(name)),
      Args(std::move(args)),
      TypeTag(std::move(typeTag)),
      Kind(kind),
      Id(id),
      Protected(isProtected),
      value_(std::move(value)) {}

WordRef THashNode::MakeVariable(std::string name, bool isProtected, int32_t id,
                                std::string value) {
  return std::make_shared<THashNode>(std::move(name), "", std::move(value), "", id,
                                     kVariable, isProtected);
}

const std::string& THashNode::GetValue() const {
  // The table wins over the other forms: when its version differs from the one last seen, the text
  // is rewritten from it; otherwise a number set by SetNumber is formatted only now, once.
  if (Table && Table->version != tableVersionSeen_) {
    value_ = Table->Write();
    tableVersionSeen_ = Table->version;
  } else if (textStale_) {
    value_ = FormatNumber(number_);
    textStale_ = false;
  }
  return value_;
}

void THashNode::SetValue(std::string value) {
  Table.reset();
  value_ = std::move(value);
  hasNumber_ = textStale_ = false;
}

void THashNode::SetNumber(long double n) {
  // A number that KeepsNumber rejects is formatted immediately and kept only as text.
  if (!KeepsNumber(n)) return SetValue(FormatNumber(n));
  Table.reset();
  // A zero of either sign is stored as plain 0, so negative zero never reaches the formatted text.
  number_ = n == 0 ? 0.0L : n;
  hasNumber_ = textStale_ = true;
}

void THashNode::AppendValue(std::string_view tail) {
  MutableValue().append(tail);
}

std::string& THashNode::MutableValue() {
  // GetValue first brings the text up to date from the table or the number; after this, only the
  // text form stays valid for the caller to edit.
  GetValue();
  Table.reset();
  hasNumber_ = false;
  return value_;
}

TCsvDb& THashNode::TableView() {
  if (!Table) {
    const std::string& text = GetValue();
    Table = std::make_shared<TCsvDb>();
    Table->Read(text);
    hasNumber_ = false;
    // The complement always differs from the current version, which forces the next GetValue to
    // rewrite the text from the table.
    tableVersionSeen_ = ~Table->version;  // the text is written back normalised
  }
  return *Table;
}

std::string THashNode::Row(int i) { return TableView().Row(i); }
std::string THashNode::Cell(int i, int j) { return TableView().Cell(i, j); }
void THashNode::SetRow(int i, std::string_view text) { TableView().SetRow(i, text); }
void THashNode::SetCell(int i, int j, std::string_view text) {
  TableView().SetCell(i, j, text);
}

void THashNode::CopyFrom(const THashNode& other) {
  // SetValue and SetNumber both drop the table, so Table is copied only after them. The copy
  // shares the other node's table object instead of parsing a new one.
  SetValue(other.GetValue());
  if (other.hasNumber_) SetNumber(other.number_);
  Args = other.Args;
  TypeTag = other.TypeTag;
  Id = other.Id;
  Kind = other.Kind;
  Label = other.Label;
  Dict = other.Dict;
  Data = other.Data;
  Table = other.Table;
  tableVersionSeen_ = other.tableVersionSeen_;
  Protected = other.Protected;
}

std::string THashNode::GuessType() const {
  if (Table) return "s";
  const std::string& v = GetValue();
  if (v.empty()) return "";
  // A value starting with a digit or '$' gets the tag "e", any other non-empty value gets "s", and
  // an empty one gets no tag.
  if (v[0] == '$' || (v[0] >= '0' && v[0] <= '9')) return "e";
  return "s";
}

// ---- FoldName ----

std::string FoldName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  const char* p = name.data();
  const char* end = p + name.size();
  bool prevKanji = false;  // the previous two-byte character was not hiragana
  auto isHiragana = [](unsigned code) { return code >= 0x82A0 && code <= 0x833E; };
  while (p < end) {
    int len = CharLen(p, end);
    if (len == 1) {
      out += *p++;
      continue;
    }
    unsigned code = CharCode(p, end);
    // A two-byte character outside the range is kept and arms the fold; one-byte characters pass
    // through without changing that state.
    if (!isHiragana(code)) {
      out.append(p, 2);
      prevKanji = true;
      p += 2;
    } else if (!prevKanji) {
      out.append(p, 2);
      p += 2;
    } else {
      // A run of range characters right after an armed character is dropped whole. For example,
      // one outside character followed by two range characters folds to the outside character
      // alone.
      p += 2;
      while (p < end && CharLen(p, end) == 2 && isHiragana(CharCode(p, end))) p += 2;
      prevKanji = false;
    }
  }
  if (out.empty()) return std::string(name);
  return out;
}

// ---- THash ----

THashNode* THash::Exact(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : it->second;
}

THash::Buckets& THash::BucketsForWrite() {
  if (!buckets_) buckets_ = std::make_unique<Buckets>();
  return *buckets_;
}

int THash::Add(WordRef word) {
  if (!word) return -1;
  // Buckets are created on the first write; NameHash picks the bucket, and the index maps the same
  // name to the owned node.
  auto& bucket = BucketsForWrite()[NameHash(word->Name)];
  for (auto& slot : bucket) {
    if (slot->Name != word->Name) continue;
    // A protected word cannot be replaced, so the add throws. Otherwise the new word takes over
    // both the slot and the index entry, and the count stays the same.
    if (slot->Protected) throw EReserved{word->Name};
    index_[word->Name] = word.get();
    slot = std::move(word);
    Changed();
    return count_;
  }
  index_.emplace(word->Name, word.get());
  bucket.push_back(std::move(word));
  Changed();
  // Returns the count after the add: one more for a new name, unchanged for a replacement, and -1
  // for a null word.
  return ++count_;
}

THashNode* THash::Find(std::string_view name, bool fold) const {
  if (name.empty()) return nullptr;
  if (fold) {
    std::string folded = FoldName(name);
    // The folded spelling is tried first, so a word stored under it wins over one stored under the
    // spelling given.
    if (THashNode* w = Exact(folded)) return w;
  }
  return Exact(name);
}

THashNode* THash::FindFolded(std::string_view name, std::string_view folded) const {
  if (name.empty()) return nullptr;
  if (THashNode* w = Exact(folded)) return w;
  return Exact(name);
}

WordRef THash::FindRef(std::string_view name) const {
  // A name found in the index means the buckets exist, so buckets_ is dereferenced only when it is
  // set.
  if (!Exact(name)) return nullptr;
  for (auto& w : (*buckets_)[NameHash(name)])
    if (w->Name == name) return w;
  return nullptr;
}

bool THash::RemoveExact(std::string_view name) {
  if (!buckets_) return false;
  auto& bucket = (*buckets_)[NameHash(name)];
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if ((*it)->Name != name) continue;
    // The index holds exactly the names in the buckets, so this find succeeds for any name matched
    // in the bucket.
    index_.erase(index_.find(name));
    bucket.erase(it);
    --count_;
    Changed();
    return true;
  }
  return false;
}

int THash::Remove(std::string_view name, bool fold) {
  bool removed = false;
  // With folding, the folded and the exact spelling are each removed if present. The result is the
  // new count, or -1 when neither existed.
  if (fold) removed = RemoveExact(FoldName(name));
  if (RemoveExact(name)) removed = true;
  return removed ? count_ : -1;
}

void THash::Clear() {
  buckets_.reset();
  index_.clear();
  count_ = 0;
  Changed();
}

std::vector<THashNode*> THash::Enumerate() const {
  std::vector<THashNode*> out;
  out.reserve(count_);
  if (!buckets_) return out;
  // The order follows the buckets, not the order in which words were added.
  for (auto& b : *buckets_)
    for (auto& w : b) out.push_back(w.get());
  return out;
}

namespace {

std::string TrimControls(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace

std::string THash::ToText() const {
  std::string out;
  for (THashNode* w : Enumerate()) {
    out += w->Name;
    out += '=';
    out += w->GetValue();
    out += "\r\n";
  }
  return TrimControls(out);
}

std::string THash::KeysText() const {
  std::string out;
  for (THashNode* w : Enumerate()) {
    out += w->Name;
    out += "\r\n";
  }
  return TrimControls(out);
}

void THash::FromText(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n) {
    size_t e = i;
    while (e < n && text[e] != '\r' && text[e] != '\n') ++e;
    std::string_view line = text.substr(i, e - i);
    i = e;
    if (i < n && text[i] == '\r') ++i;
    // A CR LF pair ends one line; a lone CR or a lone LF also ends a line.
    if (i < n && text[i] == '\n' && (i == e || text[e] == '\r')) ++i;
    // Find the first "=" at a character boundary.
    size_t eq = std::string_view::npos;
    // Stepping by CharLen skips the second byte of a two-byte character, so an '=' byte inside one
    // is not taken as the separator.
    for (size_t k = 0; k < line.size(); k += CharLen(line.data() + k, line.data() + line.size()))
      if (line[k] == '=') { eq = k; break; }
    std::string key, value;
    if (eq == std::string_view::npos) {
      key = std::string(TrimBlanks(line));
    } else {
      key = std::string(TrimBlanks(line.substr(0, eq)));
      value = std::string(line.substr(eq + 1));
    }
    // Only the key is trimmed, so "a = 1" gives key "a" and value " 1". A line without "=" adds
    // its key with an empty value, and a blank line adds an empty name. A repeated key replaces
    // the earlier one, or throws if that word is protected.
    Add(THashNode::MakeVariable(std::move(key), false, 0, std::move(value)));
  }
}

std::string THash::GetValueOf(std::string_view name, bool fold) const {
  THashNode* w = Find(name, fold);
  return w ? w->GetValue() : std::string();
}

// ---- THashMi ----

THashNode* THashMi::Lookup(std::string_view name, bool fold) const {
  if (!fold) {
    // Only scopes listed in filled_ can hold words, so empty scopes are skipped; the search runs
    // innermost first and ends at the global table.
    for (auto it = filled_.rbegin(); it != filled_.rend(); ++it)
      if (THashNode* w = scopes[*it]->Find(name, false)) return w;
    return global.Find(name, false);
  }
  std::string folded = FoldName(name);
  return LookupFolded(name, folded);
}

THashNode* THashMi::LookupFolded(std::string_view name, std::string_view folded) const {
  for (auto it = filled_.rbegin(); it != filled_.rend(); ++it)
    if (THashNode* w = scopes[*it]->FindFolded(name, folded)) return w;
  return global.FindFolded(name, folded);
}

WordRef THashMi::LookupRef(std::string_view name) const {
  for (auto it = filled_.rbegin(); it != filled_.rend(); ++it)
    if (WordRef w = scopes[*it]->FindRef(name)) return w;
  return global.FindRef(name);
}

void THashMi::PushScope() {
  if (spare_.empty()) {
    scopes.push_back(std::make_unique<THash>());
    // A new scope is tied to the shared generation counter; a spare scope already is.
    scopes.back()->SetGeneration(&generation);
  } else {
    scopes.push_back(std::move(spare_.back()));
    spare_.pop_back();
  }
}

void THashMi::PopScope() {
  if (scopes.empty()) return;
  // A scope that received words is destroyed with its words, and the generation counter is
  // incremented. An empty scope is instead kept as a spare, up to 64 of them.
  if (!filled_.empty() && filled_.back() == scopes.size() - 1) {
    filled_.pop_back();
    scopes.pop_back();  // its words go with it
    ++generation;
    return;
  }
  if (spare_.size() < 64) spare_.push_back(std::move(scopes.back()));
  scopes.pop_back();
}

void THashMi::ClearScopes() {
  scopes.clear();
  filled_.clear();
  ++generation;
}

int THashMi::AddToCurrentScope(WordRef word) {
  if (scopes.empty()) return global.Add(std::move(word));
  size_t innermost = scopes.size() - 1;
  int n = scopes.back()->Add(std::move(word));
  // The innermost index is recorded once, however many words that scope receives.
  if (filled_.empty() || filled_.back() != innermost) filled_.push_back(innermost);
  return n;
}

// ---- TStack ----

std::string TStack::Pop() {
  if (items.empty()) return {};
  std::string s = std::move(items.back());
  items.pop_back();
  return s;
}

std::string TStack::Shift() {
  if (items.empty()) return {};
  std::string s = std::move(items.front());
  // Shift moves every remaining item forward, so its cost grows with the stack's size.
  items.erase(items.begin());
  return s;
}

std::string TStack::Peek(int i) const {
  // Any index out of range, including a negative one, gives an empty string, just as Pop and Shift
  // do on an empty stack.
  if (i < 0 || i >= Count()) return {};
  return items[i];
}

// ---- TObjList ----

int TObjList::Add(std::unique_ptr<TObjNode> node) {
  nodes_.push_back(std::move(node));
  return Count() - 1;
}

TObjNode* TObjList::Find(std::string_view name) const {
  for (auto& n : nodes_)
    if (n && n->name == name) return n.get();
  return nullptr;
}

int TObjList::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (nodes_[i] && nodes_[i]->name == name) return i;
  return -1;
}

TObjNode* TObjList::Get(int index) const {
  return index >= 0 && index < Count() ? nodes_[index].get() : nullptr;
}

void TObjList::Put(int index, std::unique_ptr<TObjNode> node) {
  // An index outside the list is ignored, and the node passed in is then destroyed when the call
  // returns.
  if (index >= 0 && index < Count()) nodes_[index] = std::move(node);
}

}  // namespace miro
