// The run-control stack: one record per construct that runs a piece of text
// and then has to come back (branches, loops, calls, events, blocks).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/words.h"

namespace miro {

class TMiroBase;

enum RunType : uint8_t {
  kRunThen = 0,
  kRunElse = 1,
  kRunFor = 2,
  kRunTimes = 3,
  kRunCall = 4,
  kRunEvent = 5,
  kRunEach = 6,
  kRunUnknown = 7,
  kRunCase = 8,
  kRunWhile = 9,
  kRunBlock = 10,
};

struct TRunControl {
  TextPos start;     // body start; for calls and events the return position
  TextPos cont;      // where execution goes on behind the construct
  int32_t counter = 0;
  int32_t limit = 0;
  uint8_t type = kRunUnknown;
  TextPos body;      // the body: its text, its start and where it ends
  std::string fileName;
  std::string condition;
  WordRef counterVar;                                // "繰り返す"
  std::shared_ptr<std::vector<std::string>> items;   // "反復"
  int lineAtStart = -1;  // line index at the body start (calls: the caller's line)
  int lineAtCont = -1;   // line index at the continue position
  bool ownsScope = false;  // the record opened a local scope and must close it
  int32_t bodyDepth = 0;   // bodies and blocks this one stands in, itself included
  // A call's caller's arguments, given back when the call returns.
  std::vector<std::string> callerArguments;
  bool callerHadArguments = false;
  bool restoresArguments = false;
  // Events stacked at one statement boundary return into the one below
  // them: this sets up that event's state (イベントの値, そ ...) as it resumes.
  std::function<void(TMiroBase&)> onReturn;
};

class TRunControlStack {
 public:
  int Count() const { return static_cast<int>(level_.size()); }
  void Push(TRunControl r) { level_.push_back(std::move(r)); }
  bool Pop(TRunControl& out);
  bool Peek(int index, TRunControl& out) const;
  TRunControl* Top() { return level_.empty() ? nullptr : &level_.back(); }
  const std::vector<TRunControl>& Records() const { return level_; }
  void Clear() { level_.clear(); }
  void PushLevel();
  void PopLevel();
  void ClearAll();
  int Depth() const { return static_cast<int>(saved_.size()); }

 private:
  std::vector<TRunControl> level_;
  std::vector<std::vector<TRunControl>> saved_;
  std::vector<std::vector<TRunControl>> spare_;  // emptied levels kept for reuse
};

const char* RunTypeLabel(uint8_t type);  // UTF-8 label shown by the debug dialog

}  // namespace miro
