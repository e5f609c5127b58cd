/*
 * Reads a Standard MIDI File's header division and the set-tempo meta events of every MTrk chunk,
 * then builds a table that maps ticks to milliseconds in straight segments. Read fills division_,
 * lengthTicks_ and changes_; changes_ is sorted by tick, and each entry's start time is summed
 * from the segment before it. TicksToMs and MsToTicks binary-search that table and work from the
 * start of the segment that holds the value. Until the first Read that returns true, the table is
 * empty and both conversions return 0.
 */
#include "media/plugin/tempo_map.h"

#include <algorithm>

namespace miro::media {
namespace {

// Reads a big-endian 32-bit value at `at`; the caller must make sure four bytes exist there. For
// example, bytes 00 00 00 06 give 6.
uint32_t U32(const std::string& b, size_t at) {
  auto c = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return c(0) << 24 | c(1) << 16 | c(2) << 8 | c(3);
}

// A variable-length number; false when it runs past end.
bool Var(const std::string& b, size_t& at, size_t end, uint32_t& out) {
  out = 0;
  // Accepts at most four bytes (28 bits). A fourth byte that still has its continuation bit set
  // gives false. For example, 0x81 0x00 reads as 128.
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return false;
    unsigned char c = static_cast<unsigned char>(b[at++]);
    out = out << 7 | (c & 0x7F);
    if (!(c & 0x80)) return true;
  }
  return false;
}

}  // namespace

bool LooksLikeMidi(const std::string& head) { return head.size() >= 4 && head.compare(0, 4, "MThd") == 0; }

bool TempoMap::Read(const std::string& b) {
  // The 14 bytes are "MThd", a 4-byte length and the 6 header bytes; a declared header length
  // below 6 is rejected.
  if (b.size() < 14 || !LooksLikeMidi(b) || U32(b, 4) < 6) return false;
  int division = static_cast<unsigned char>(b[12]) << 8 | static_cast<unsigned char>(b[13]);
  // A division of zero is also rejected, since later steps divide by it.
  if (division <= 0 || (division & 0x8000)) return false;  // SMPTE timing is not read
  division_ = division;
  std::vector<std::pair<int64_t, uint32_t>> tempos;  // tick, microseconds per quarter
  // The header is skipped by its declared length, so a header longer than 6 bytes still works.
  size_t at = 8 + U32(b, 4);
  lengthTicks_ = 0;
  // Each chunk needs its full 8-byte header inside the buffer; a partial header at the end stops
  // the loop.
  while (at + 8 <= b.size()) {
    uint32_t size = U32(b, at + 4);
    bool isTrack = b.compare(at, 4, "MTrk") == 0;
    // `end` is clamped to the data, so a chunk that claims more bytes than remain is read only up
    // to the end of the buffer.
    size_t p = at + 8, end = std::min(b.size(), p + size);
    at = p + size;
    if (!isTrack) continue;
    // Each track counts its ticks from 0.
    int64_t tick = 0;
    unsigned char status = 0;
    while (p < end) {
      uint32_t delta;
      if (!Var(b, p, end, delta)) break;
      tick += delta;
      if (p >= end) break;
      unsigned char c = static_cast<unsigned char>(b[p]);
      // A byte with the high bit set starts a new status. Otherwise the previous (running) status
      // applies and this byte is already data.
      if (c & 0x80) {
        status = c;
        ++p;
      }
      if (status == 0xFF) {
        if (p >= end) break;
        unsigned char type = static_cast<unsigned char>(b[p++]);
        uint32_t len;
        if (!Var(b, p, end, len) || p + len > end) break;
        // A set-tempo event carries 3 bytes of microseconds per quarter note; for example, 07 A1
        // 20 is 500000.
        if (type == 0x51 && len == 3)
          tempos.emplace_back(tick, static_cast<uint32_t>(static_cast<unsigned char>(b[p])) << 16 |
                                        static_cast<unsigned char>(b[p + 1]) << 8 |
                                        static_cast<unsigned char>(b[p + 2]));
        p += len;
        // Clearing the status means a data byte right after a meta or sysex event falls into the
        // final else and ends the track.
        status = 0;
      } else if (status == 0xF0 || status == 0xF7) {
        uint32_t len;
        if (!Var(b, p, end, len)) break;
        p += len;
        status = 0;
      } else if (status >= 0x80) {
        int hi = status & 0xF0;
        // Program change (0xC0) and channel pressure (0xD0) have one data byte; other channel
        // messages have two.
        p += (hi == 0xC0 || hi == 0xD0) ? 1 : 2;
      } else {
        break;  // running status without a status: broken
      }
    }
    // The length is the furthest tick reached by any track, including a track whose parse stopped
    // early.
    lengthTicks_ = std::max(lengthTicks_, tick);
  }
  // The sort is stable, so tempo events at the same tick keep their file order, and the later one
  // wins at the merge below.
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  changes_.clear();
  // 500 ms per quarter divided by the division; with 480 this is about 1.0417 ms per tick.
  changes_.push_back(Change{0, 0, 500.0 / division_});  // 120 beats a minute
  for (auto& [tick, micro] : tempos) {
    const Change& last = changes_.back();
    // This change's start time is the previous change's start plus the ticks since it, at the
    // previous rate.
    double at = last.msAt + (tick - last.tick) * last.msPerTick;
    // For example, 600000 µs with division 480 gives 1.25 ms per tick.
    double perTick = micro / 1000.0 / division_;
    // A change at the same tick replaces the rate instead of adding a zero-length segment, so
    // ticks stay strictly increasing; a tempo at tick 0 replaces the default.
    if (tick == last.tick) {
      changes_.back().msPerTick = perTick;
    } else {
      changes_.push_back(Change{tick, at, perTick});
    }
  }
  return true;
}

int64_t TempoMap::TicksToMs(int64_t ticks) const {
  if (changes_.empty()) return 0;
  // upper_bound finds the first change after `ticks`. changes_[0] is at tick 0, so for ticks ≥ 0
  // the entry before it is the segment that holds them.
  auto it = std::upper_bound(changes_.begin(), changes_.end(), ticks,
                             [](int64_t t, const Change& c) { return t < c.tick; });
  const Change& c = *std::prev(it);
  // Adding 0.5 before truncating rounds a non-negative result to the nearest ms. For example, 960
  // ticks at the default rate with division 480 give 1000 ms.
  return static_cast<int64_t>(c.msAt + (ticks - c.tick) * c.msPerTick + 0.5);
}

int64_t TempoMap::MsToTicks(int64_t ms) const {
  if (changes_.empty()) return 0;
  // Searching by msAt works because start times never decrease along the table.
  auto it = std::upper_bound(changes_.begin(), changes_.end(), static_cast<double>(ms),
                             [](double t, const Change& c) { return t < c.msAt; });
  const Change& c = *std::prev(it);
  // The inverse of TicksToMs: 1000 ms at 1.25 ms per tick from tick 0 gives 800 ticks.
  return c.tick + static_cast<int64_t>((ms - c.msAt) / c.msPerTick + 0.5);
}

}  // namespace miro::media
