// Orders of texts used by the sorting commands: the user's linguistic order
// (letter case ignored) and the dictionary order of the table sort.
#pragma once
#include <string>
#include <string_view>

namespace miro::collate {

// The Japanese linguistic order, letter case ignored: symbols, then digits,
// Latin, Greek and Cyrillic letters, kana in syllabary order, and then kanji
// in their code order. Full- and half-width forms, hiragana and katakana
// first compare equal; voiced and small kana are told apart next, and width
// and kana kind last. Negative, zero or positive like strcmp.
int CompareText(std::string_view a, std::string_view b);

// The weights of a text in that order, made once for many comparisons:
// SortKey(a).Compare(SortKey(b)) is CompareText(a, b).
class SortKey {
 public:
  explicit SortKey(std::string_view text);
  int Compare(const SortKey& other) const;

 private:
  std::u32string weights_;
};

// The text with A-Z made a-z (nothing else), as UTF-16 code units: the keys
// of the dictionary order, compared unit by unit.
std::u16string LoweredUtf16(std::string_view text);

}  // namespace miro::collate
