// Finding rows of tables: picking rows up by a key, the table search state,
// and the condition filter. Tables are TCsvDb; texts are CP932.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/csv.h"
#include "text/wildcard.h"

namespace miro::tables {

// A key that finds texts: a wildcard pattern when it holds one of
// `wildcardChars`, otherwise a plain text found inside (or, when `whole`,
// equal to) the text. Throws wildcard::WildcardError for a bad pattern.
class KeyMatcher {
 public:
  KeyMatcher(std::string key, std::string_view wildcardChars, bool whole);
  bool operator()(std::string_view text) const;

 private:
  std::string key_;
  std::optional<wildcard::Pattern> pattern_;
  bool whole_;
};

// The pick-up of "表ピックアップ". Column -1: the lines of the text (the first
// one skipped with a header) that match, as lines. Any other column: the rows
// whose cell matches, after row 0 with a header, as CSV; no value for an
// empty key.
std::optional<std::string> PickUp(std::string_view text, int column, const std::string& key,
                                  bool header);
// The rows of `from` whose cell in the column equals the trimmed key (or
// matches it as a pattern), after row 0 with a header.
std::unique_ptr<TCsvDb> PickUpExact(const TCsvDb& from, int column, std::string_view key,
                                    bool header);

// The state of the table search: a table, the key, the column (-1 any),
// the next row to look at and the kind of search.
class TFindCsv {
 public:
  // Reads the table and finds nothing yet; the first row looked at is 1 with
  // a header. A bad pattern throws before anything changes.
  void Start(std::string_view text, std::string key, int column, bool exact, bool header);
  // The next matching row, or -1; after a miss every call gives -1.
  int Next();
  void Clear();

 private:
  bool RowMatches(int r) const;

  TCsvDb table_;
  std::string key_;
  int column_ = -1;
  int next_ = 0;
  bool exact_ = true;
  std::optional<KeyMatcher> fuzzy_;
};

// The rows of the table (row 0 names the fields and is always kept) that
// satisfy the condition, as CSV. Throws std::runtime_error with the
// failure's message.
std::string FilterRows(std::string_view text, std::string_view condition);

}  // namespace miro::tables
