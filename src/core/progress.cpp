/*
 * Ties the host's progress form to a scope. The constructor checks once whether the form is wanted
 * and begins it. Step forwards clamped positions, and the destructor ends the form only if it
 * began.
 */
#include "core/progress.h"

#include <algorithm>
#include <memory>

#include "core/sjis.h"

namespace miro {

bool ProgressWanted(TMiroBase& m) {
  THashNode* w = m.Lookup(SJ("進行度表示ダイアログ"), false);
  // An undefined word counts as wanted; a defined one counts only when its value is exactly "1".
  return !w || w->GetValue() == "1";
}

ProgressScope::ProgressScope(TMiroBase& m, const std::string& text, int64_t maximum,
                             std::function<void()> onStop, bool captionTitle)
    : host_(m.host),
      shown_(ProgressWanted(m)),
      maximum_(std::max<int64_t>(maximum, 0)),
      text_(text),
      stopped_(std::make_shared<bool>(false)) {
  if (!shown_) return;
  std::function<void()> stop;
  if (onStop)
    stop = [stopped = stopped_, onStop = std::move(onStop)] {
      *stopped = true;
      onStop();
    };
  host_.ProgressBegin(text_, maximum_, std::move(stop), captionTitle);
}

ProgressScope::~ProgressScope() {
  if (shown_) host_.ProgressEnd();
}

void ProgressScope::SetMaximum(int64_t maximum) { maximum_ = std::max<int64_t>(maximum, 0); }

void ProgressScope::Step(int64_t position, const std::string& text) {
  // A label given here is kept for later steps even while the form is hidden.
  if (!text.empty()) text_ = text;
  if (!shown_) return;
  host_.ProgressStep(std::clamp<int64_t>(position, 0, maximum_), maximum_, text_);
}

}  // namespace miro
