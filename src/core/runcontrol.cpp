/*
 * Keeps a stack of run-control entries per nesting level. PushLevel saves the current level and
 * starts an empty one. PopLevel discards the current level and restores the saved one, keeping up
 * to 64 emptied vectors for reuse.
 */
#include "core/runcontrol.h"

namespace miro {

bool TRunControlStack::Pop(TRunControl& out) {
  if (level_.empty()) return false;
  out = std::move(level_.back());
  level_.pop_back();
  return true;
}

// Index 0 is the oldest entry of the current level.
bool TRunControlStack::Peek(int index, TRunControl& out) const {
  if (index < 0 || index >= Count()) return false;
  out = level_[index];
  return true;
}

void TRunControlStack::PushLevel() {
  saved_.push_back(std::move(level_));
  level_.clear();
  if (!spare_.empty()) {
    // A reused vector was cleared before it was stored, so the new level starts empty but keeps
    // its capacity.
    level_ = std::move(spare_.back());
    spare_.pop_back();
  }
}

void TRunControlStack::PopLevel() {
  if (saved_.empty()) return;
  level_.clear();
  if (spare_.size() < 64) spare_.push_back(std::move(level_));
  level_ = std::move(saved_.back());
  saved_.pop_back();
}

void TRunControlStack::ClearAll() {
  level_.clear();
  saved_.clear();
}

const char* RunTypeLabel(uint8_t type) {
  switch (type) {
    case kRunThen: return "もし、ならば";
    case kRunElse: return "もし、違えば";
    case kRunFor: return "繰り返す";
    case kRunTimes: return "回";
    case kRunCall: return "呼ぶ";
    case kRunEvent: return "イベント";
    case kRunEach: return "反復";
    case kRunUnknown: return "不明";
    case kRunCase: return "条件分岐";
    case kRunBlock: return "ここから";
    default: return "その他";
  }
}

}  // namespace miro
