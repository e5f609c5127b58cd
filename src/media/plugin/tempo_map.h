// The timing of a Standard MIDI File: ticks to milliseconds and back, from
// its division and tempo changes, and its length.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace miro::media {

class TempoMap {
 public:
  // False when the bytes are no MIDI file (or one this reader cannot time).
  bool Read(const std::string& bytes);
  int64_t TicksToMs(int64_t ticks) const;
  int64_t MsToTicks(int64_t ms) const;
  int64_t LengthTicks() const { return lengthTicks_; }

 private:
  struct Change {
    int64_t tick;
    double msAt;       // time of the change
    double msPerTick;  // from the change on
  };
  int division_ = 480;
  int64_t lengthTicks_ = 0;
  std::vector<Change> changes_;
};

// True when the bytes start like a Standard MIDI File.
bool LooksLikeMidi(const std::string& head);

}  // namespace miro::media
