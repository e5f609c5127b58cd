// What the engine learns about a program text the first times it runs it,
// kept with the text (ProgramText::cache) so that later runs skip the
// reading: where parentheses and blocks end, and prepared statements.
//
// Everything here is a shortcut with the same outcome as reading the text
// again: a prepared statement checks, before it does anything, that the
// words it found are still the ones its names find (the word table's
// generation) and that they still are what it expects; when not, or when the
// statement could fail, it declines and the statement is read from its text.
// MIROSOKA_NO_PREPARE=1 turns prepared statements off (the block
// structure, a plain function of the text, is always used).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/words.h"

namespace miro {

class TMiroBase;
struct PreparedStatement;

struct TextCache {
  TextCache();
  ~TextCache();
  // Offset of a "(" in code → offset of its ")"; built in one pass.
  std::unordered_map<uint32_t, uint32_t> parenClose;
  bool parensScanned = false;
  // Block words ("ここから" and "ここまで") in text order: the offset behind
  // each and, for an opening word, the index of its closing one (-1 none).
  struct BlockWord {
    uint32_t behind;
    int32_t match;
    bool opens;
  };
  std::vector<BlockWord> blockWords;
  bool blocksScanned = false;
  // Statement start → its prepared form; null once it proved unpreparable.
  // A statement is prepared the second time it runs, so code that runs
  // once pays nothing.
  std::unordered_map<uint32_t, std::unique_ptr<PreparedStatement>> statements;
  std::unordered_map<uint32_t, bool> seenOnce;
  // The statements run last, by offset modulo their count: a loop finds its
  // statements here without hashing. Statements stay for the text's life.
  struct Recent {
    uint32_t offset = UINT32_MAX;
    PreparedStatement* statement = nullptr;
  };
  std::array<Recent, 64> recent;
};

// False when MIROSOKA_NO_PREPARE is set.
bool PreparingEnabled();
TextCache& CacheOf(const ProgramText& text);

// The offset of the ")" matching the "(" at `open`, or -1 when the text
// holds no match known from its one pass (the caller then reads it).
int64_t KnownParenClose(const ProgramText& text, size_t open);
// The offset behind the "ここまで" that closes a block whose body starts at
// `from` (right behind its "ここから" and the rest of that statement), or -1.
int64_t KnownBlockEnd(const ProgramText& text, size_t from);

// Runs the statement at the cursor from its prepared form when it has one;
// false when the statement must be read from the text.
bool RunPreparedStatement(TMiroBase& m);

}  // namespace miro
