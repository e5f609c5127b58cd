/*
 * Finds rows of CSV tables by a key. KeyMatcher decides whether a text matches, and PickUp and
 * PickUpExact copy the matching rows into a new table. TFindCsv keeps one read table with a
 * cursor: Start prepares it, each Next returns the following matching row, and Clear resets the
 * state.
 */
#include "text/tablefind.h"

#include "core/sjis.h"
#include "text/strlib.h"
#include "text/tablelib.h"

namespace miro::tables {
namespace {

// Only one-byte characters are tested, so a byte inside a double-byte character never counts as a
// wildcard.
bool HasAnyOf(std::string_view text, std::string_view chars) {
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end; p += CharLen(p, end))
    if (CharLen(p, end) == 1 && chars.find(*p) != std::string_view::npos) return true;
  return false;
}

// A null row slot is copied as null.
std::unique_ptr<TCsvCells> CopyRow(const std::unique_ptr<TCsvCells>& row) {
  return row ? std::make_unique<TCsvCells>(*row) : nullptr;
}

// Row 0 with a header, then every later row whose cell matches.
void CopyMatchingRows(const TCsvDb& from, int column, const KeyMatcher& match, bool header,
                      TCsvDb& to) {
  int first = 0;
  if (header && from.RowCount() > 0) {
    to.rows.push_back(CopyRow(from.rows[0]));
    first = 1;
  }
  for (int r = first; r < from.RowCount(); ++r)
    if (match(CellOf(from, r, column))) to.rows.push_back(CopyRow(from.rows[r]));
  // The version is incremented even when no row was copied.
  ++to.version;
}

}  // namespace

// ---- KeyMatcher ----

KeyMatcher::KeyMatcher(std::string key, std::string_view wildcardChars, bool whole)
    : key_(std::move(key)), whole_(whole) {
  // The pattern is built in the constructor, so a bad pattern throws there.
  if (HasAnyOf(key_, wildcardChars)) pattern_.emplace(key_);
}

bool KeyMatcher::operator()(std::string_view text) const {
  if (pattern_) return pattern_->Matches(text);
  if (whole_) return text == key_;
  // A plain key matches when it occurs anywhere in the text; Find gives 0 only when there is no
  // hit.
  return strlib::Find(text, key_) != 0;
}

// ---- picking up ----

std::optional<std::string> PickUp(std::string_view text, int column, const std::string& key,
                                  bool header) {
  // Column -1 works on raw lines rather than CSV cells, and here an empty key is not rejected.
  if (column == -1) {
    KeyMatcher match(key, "*?[", false);
    std::vector<std::string> lines = SplitLines(text), kept;
    for (size_t i = header ? 1 : 0; i < lines.size(); ++i)
      if (match(lines[i])) kept.push_back(std::move(lines[i]));
    return JoinLines(kept);
  }
  if (key.empty()) return std::nullopt;
  KeyMatcher match(key, "*?[", false);
  TCsvDb from, to;
  from.Read(text);
  CopyMatchingRows(from, column, match, header, to);
  return to.Write();
}

std::unique_ptr<TCsvDb> PickUpExact(const TCsvDb& from, int column, std::string_view key,
                                    bool header) {
  // The key is trimmed first; "*", "?" and "[" make it a pattern, and otherwise the whole cell
  // must equal the key.
  KeyMatcher match(TrimBlanks(key), "*?[", true);
  auto to = std::make_unique<TCsvDb>();
  to->header = header;
  CopyMatchingRows(from, column, match, header, *to);
  return to;
}

// ---- the search state ----

void TFindCsv::Start(std::string_view text, std::string key, int column, bool exact,
                     bool header) {
  std::optional<KeyMatcher> fuzzy;
  // An exact search needs no matcher. A fuzzy one treats only "*" and "?" as wildcards.
  if (!exact) fuzzy.emplace(key, "*?", false);
  table_.Read(text);
  table_.header = header;
  key_ = std::move(key);
  column_ = column;
  exact_ = exact;
  fuzzy_ = std::move(fuzzy);
  next_ = header ? 1 : 0;
}

bool TFindCsv::RowMatches(int r) const {
  // A fuzzy search with a negative column matches against the whole row text. An exact search with
  // column -1 tests each cell instead.
  if (!exact_) return (*fuzzy_)(column_ < 0 ? table_.Row(r) : CellOf(table_, r, column_));
  const auto& row = table_.rows[r];
  if (!row) return false;
  if (column_ != -1) return row->Get(column_) == key_;
  for (const std::string& cell : row->cells)
    if (cell == key_) return true;
  return false;
}

int TFindCsv::Next() {
  int count = table_.RowCount();
  for (int r = next_; r < count; ++r) {
    if (!RowMatches(r)) continue;
    next_ = r + 1;
    return r;
  }
  // After a miss the cursor stays at the end, so every later Next starts there and finds nothing.
  next_ = count;
  return -1;
}

void TFindCsv::Clear() {
  table_.Clear();
  key_.clear();
  column_ = -1;
  next_ = 0;
  exact_ = true;
  fuzzy_.reset();
}

}  // namespace miro::tables
