/*
 * Turns MML text in CP932 into a format-1 standard MIDI file. Converter reads the text once. Step
 * dispatches on the next character; notes and rests advance the current track's tick, and NewTrack
 * resets the per-track settings at the start and at each ';'. Events are collected per track with
 * an order key, and tempo changes go to a separate list that becomes the first chunk. Write sorts
 * and serialises everything only after the whole text has been read. Any error is thrown as a
 * CP932 string carrying the line and column, and Run turns it into a Result.
 */
#include "media/mml.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mml {
namespace {

// CP932 bytes of the words the dialect knows (kept as escapes: this library
// has no converter of its own).
constexpr std::string_view kDo = "\x83\x68", kRe = "\x83\x8C", kMi = "\x83\x7E",
                           kFu = "\x83\x74", kSo = "\x83\x5C", kRa = "\x83\x89",
                           kShi = "\x83\x56", kSmallA = "\x83\x40";
// A second spelling of each note name; NotePitch tries both.
constexpr std::string_view kDoH = "\x82\xC7", kReH = "\x82\xEA", kMiH = "\x82\xDD",
                           kFuH = "\x82\xD3", kSoH = "\x82\xBB", kRaH = "\x82\xE7",
                           kShiH = "\x82\xB5", kSmallAH = "\x82\x9F";
constexpr std::string_view kRest = "\x8B\x78";  // 休
constexpr std::string_view kFullSharp = "\x81\xF2", kFullFlat = "\x81\xF3";  // ♯ ♭

// NewTrack refuses a track beyond this count.
constexpr int kMaxTracks = 16;
// Limit on a track's tick and on a tied length, so ticks stay within the 32-bit event ticks.
constexpr int kMaxLoopTicks = 1 << 30;
// Counts events over all tracks, checked in Add, so a long text cannot grow memory without bound.
constexpr size_t kMaxEvents = 4u << 20;

// Lead bytes of a CP932 double-byte character, so error columns and quoted characters count such a
// character once.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

struct Event {
  uint32_t tick;
  int order;  // note-offs before note-ons at the same tick
  std::string bytes;
};

struct Track {
  int channel = 0;
  std::vector<Event> events;
};

class Converter {
 public:
  explicit Converter(std::string_view text) : text_(text) {}

  Result Run() {
    Result r;
    try {
      // The first track is opened before reading, so notes before any ';' go to track 0.
      NewTrack();
      while (pos_ < text_.size()) Step();
      r.midi = Write();
      r.ok = true;
    } catch (const std::string& message) {
      r.error = message;
    }
    return r;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    int line = 1, column = 1;
    for (size_t i = 0; i < std::min(errorAt_, text_.size());) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
        ++i;
        continue;
      }
      // A lead byte at the very end of the text counts as one byte.
      i += IsLead(static_cast<unsigned char>(text_[i])) && i + 1 < text_.size() ? 2 : 1;
      ++column;
    }
    // "N行M文字目: " in CP932
    throw std::to_string(line) + "\x8D\x73" + std::to_string(column) + "\x95\xB6\x8E\x9A\x96\xDA: " + what;
  }

  bool Match(std::string_view word) {
    // substr stops at the end of the text, so a word that runs past the end just fails to match.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool PeekDigit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }

  // A number written here, or -1 when none is.
  int Number() {
    if (!PeekDigit()) return -1;
    long v = 0;
    while (PeekDigit()) {
      v = v * 10 + (text_[pos_++] - '0');
      // Checked after every digit, so v never goes above 1000009 and cannot overflow, however many
      // digits follow.
      if (v > 100000) Fail("\x90\x94\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7");  // 数が大きすぎます
    }
    return static_cast<int>(v);
  }

  int NumberIn(int low, int high, int fallback) {
    int v = Number();
    // A missing number gives the fallback without a range check.
    if (v < 0) return fallback;
    if (v < low || v > high)
      Fail(std::to_string(v) + "\x82\xCD\x94\xCD\x88\xCD\x8A\x4F\x82\xC5\x82\xB7(" + std::to_string(low) +
           "\x81\x60" + std::to_string(high) + ")");  // は範囲外です(low～high)
    return v;
  }

  // A length: a divisor of the whole note and dots; the default length
  // when no divisor is written.
  int Length(int fallback) {
    int ticks = fallback;
    int divisor = Number();
    if (divisor == 0 || divisor > 1920)
      Fail("\x89\xB9\x92\xB7\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7");  // 音長が不正です
    // With divisor 8 the length is half a quarter note. Each dot adds half of the previous
    // addition, so "4.." is a quarter plus an eighth plus a sixteenth, with integer halving.
    if (divisor > 0) ticks = kTicksPerQuarter * 4 / divisor;
    int add = ticks;
    while (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      add /= 2;
      ticks += add;
    }
    return ticks;
  }

  // The length of a note with its ties: "&" followed by a note of the same
  // pitch or a bare length, "^" followed by a length.
  int TiedLength(int pitchClass) {
    int ticks = Length(defaultLength_);
    while (pos_ < text_.size()) {
      size_t save = pos_;
      // Blanks may stand before a tie; when no tie follows, pos_ goes back to save, leaving the
      // blanks for Step.
      SkipBlanks();
      if (Match("^")) {
        SkipBlanks();
        ticks += Length(defaultLength_);
      } else if (Match("&")) {
        SkipBlanks();
        int next = -1;
        // "&" followed by digits ties a bare length.
        if (PeekDigit()) {
          ticks += Length(defaultLength_);
          continue;
        }
        // Pitches compare after accidentals, so "c+&d-" ties, since both give 1. Any other note
        // puts pos_ back before the "&".
        if (!NotePitch(next) || next != pitchClass) {
          pos_ = save;
          return ticks;
        }
        ticks += Length(defaultLength_);
      } else {
        pos_ = save;
        return ticks;
      }
      if (ticks > kMaxLoopTicks) Fail("\x89\xB9\x92\xB7\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7");
    }
    return ticks;
  }

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
                                   text_[pos_] == '\n' || text_[pos_] == '|'))
      ++pos_;
  }

  // Reads a note name with its accidentals; the pitch as semitones from c
  // of the current octave.
  bool NotePitch(int& pitch) {
    static constexpr int kLetter[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    int base;
    char c = pos_ < text_.size() ? text_[pos_] : '\0';
    char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower >= 'a' && lower <= 'g') {
      base = kLetter[lower - 'a'];
      ++pos_;
    } else if (Match(kDo) || Match(kDoH)) {
      base = 0;
    } else if (Match(kRe) || Match(kReH)) {
      base = 2;
    } else if (Match(kMi) || Match(kMiH)) {
      base = 4;
    } else if (Match(kFu) || Match(kFuH)) {
      // An optional kSmallA or kSmallAH may follow the kFu names.
      if (!Match(kSmallA)) Match(kSmallAH);
      base = 5;
    } else if (Match(kSo) || Match(kSoH)) {
      base = 7;
    } else if (Match(kRa) || Match(kRaH)) {
      base = 9;
    } else if (Match(kShi) || Match(kShiH)) {
      base = 11;
    } else {
      return false;
    }
    // Accidentals stack and may leave the 0-11 range: "c++" gives 2, and "c-" gives -1, which Note
    // turns into key 59 in octave 4.
    while (true) {
      if (Match("+") || Match("#") || Match(kFullSharp)) {
        ++base;
      } else if (Match("-") || Match(kFullFlat)) {
        --base;
      } else {
        break;
      }
    }
    pitch = base;
    return true;
  }

  void NewTrack() {
    if (tracks_.size() >= kMaxTracks)
      Fail("\x83\x67\x83\x89\x83\x62\x83\x4E\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7");  // トラックが多すぎます
    Track t;
    // Channel 10 (9 from 0) is the drums': tracks skip it.
    int n = static_cast<int>(tracks_.size());
    t.channel = n < 9 ? n : n + 1;
    tracks_.push_back(std::move(t));
    // Each track starts at tick 0 with its own octave, length, velocity, gate and transpose.
    tick_ = 0;
    octave_ = 4;
    defaultLength_ = kTicksPerQuarter;
    velocity_ = 100;
    gate_ = 8;
    transpose_ = 0;
  }

  void Add(uint32_t tick, int order, std::string bytes) {
    if (++eventCount_ > kMaxEvents)
      Fail("\x89\xB9\x95\x84\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7");  // 音符が多すぎます
    tracks_.back().events.push_back(Event{tick, order, std::move(bytes)});
  }

  void Advance(int ticks) {
    // Summed in 64 bits, so the check itself cannot overflow.
    if (tick_ + static_cast<int64_t>(ticks) > kMaxLoopTicks)
      Fail("\x8B\xC8\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7");  // 曲が長すぎます
    tick_ += ticks;
  }

  void Note(int pitchClass) {
    // Octave 4 and c give (4 + 1) * 12 + 0 = 60; the transpose is added last.
    int key = (octave_ + 1) * 12 + pitchClass + transpose_;
    int ticks = TiedLength(pitchClass);
    if (key < 0 || key > 127)
      Fail("\x89\xB9\x82\xAA\x8D\x82\x82\xB7\x82\xAC\x82\xE9\x82\xA9\x92\xE1\x82\xB7\x82\xAC\x82\xDC\x82\xB7");  // 音が高すぎるか低すぎます
    int channel = tracks_.back().channel;
    // The gate keeps q of 8 parts: 96 ticks at q6 sound 72. At least one tick is kept, because a
    // note-off at the note-on's own tick would sort before it (order 0 before 1).
    int sounding = std::max(1, ticks * gate_ / 8);
    Add(static_cast<uint32_t>(tick_), 1,
        {static_cast<char>(0x90 | channel), static_cast<char>(key), static_cast<char>(velocity_)});
    Add(static_cast<uint32_t>(tick_ + sounding), 0,
        {static_cast<char>(0x80 | channel), static_cast<char>(key), 0});
    Advance(ticks);
  }

  void Step() {
    // Marks where this command starts, for Fail's line and column.
    errorAt_ = pos_;
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    int pitch;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '|') {
      ++pos_;
    } else if (Match("//")) {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (c == ';') {
      ++pos_;
      NewTrack();
    } else if (NotePitch(pitch)) {
      Note(pitch);
    } else if (lower == 'r' || Match(kRest)) {
      if (lower == 'r') ++pos_;
      Advance(Length(defaultLength_));
    } else if (lower == 'o') {
      ++pos_;
      octave_ = NumberIn(0, 9, 4);
    } else if (c == '>') {
      ++pos_;
      // ">" and "<" step between -1 and 9; octave -1 reaches keys 0-11, which "o" cannot.
      if (++octave_ > 9) Fail("\x83\x49\x83\x4E\x83\x5E\x81\x5B\x83\x75\x82\xAA\x94\xCD\x88\xCD\x8A\x4F\x82\xC5\x82\xB7");  // オクターブが範囲外です
    } else if (c == '<') {
      ++pos_;
      if (--octave_ < -1) Fail("\x83\x49\x83\x4E\x83\x5E\x81\x5B\x83\x75\x82\xAA\x94\xCD\x88\xCD\x8A\x4F\x82\xC5\x82\xB7");
    } else if (lower == 'l') {
      ++pos_;
      defaultLength_ = Length(defaultLength_);
    } else if (lower == 't') {
      ++pos_;
      int bpm = NumberIn(1, 999, 120);
      // Microseconds per quarter note: t120 gives 500000, stored as three big-endian bytes.
      uint32_t micro = 60000000u / static_cast<uint32_t>(bpm);
      tempos_.push_back(Event{static_cast<uint32_t>(tick_), 0,
                              {'\xFF', '\x51', '\x03', static_cast<char>(micro >> 16),
                               static_cast<char>(micro >> 8), static_cast<char>(micro)}});
    } else if (lower == 'v') {
      ++pos_;
      // Volume 0-15 is scaled to velocity 0-127: v12 gives 12 * 127 / 15 = 101.
      velocity_ = NumberIn(0, 15, 12) * 127 / 15;
    } else if (lower == 'q') {
      ++pos_;
      gate_ = NumberIn(1, 8, 8);
    } else if (lower == 'k') {
      ++pos_;
      // "-" makes the transpose negative; a "+" is optional and skipped.
      int sign = Match("-") ? -1 : (Match("+"), 1);
      transpose_ = sign * NumberIn(0, 48, 0);
    } else if (c == '@') {
      ++pos_;
      int program = NumberIn(0, 127, 0);
      Add(static_cast<uint32_t>(tick_), 1,
          {static_cast<char>(0xC0 | tracks_.back().channel), static_cast<char>(program)});
    } else {
      // A two-byte character is quoted whole in the message.
      std::string what(text_.substr(pos_, IsLead(c) && pos_ + 1 < text_.size() ? 2 : 1));
      Fail("\"" + what + "\"\x82\xCD\x89\xF0\x8E\xDF\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1");  // "x"は解釈できません
    }
  }

  static void PutU32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(v >> s);
  }
  // Seven bits per byte, most significant group first, with the high bit set on all but the last:
  // 200 gives 0x81 0x48.
  static void PutVar(std::string& out, uint32_t v) {
    char buf[5];
    int n = 0;
    buf[n++] = static_cast<char>(v & 0x7F);
    while (v >>= 7) buf[n++] = static_cast<char>(0x80 | (v & 0x7F));
    while (n) out += buf[--n];
  }

  static std::string Chunk(std::vector<Event> events) {
    // The stable sort keeps the insertion order of events with the same tick and order.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::string body;
    uint32_t last = 0;
    for (const Event& e : events) {
      // The events are sorted, so every delta is non-negative.
      PutVar(body, e.tick - last);
      body += e.bytes;
      last = e.tick;
    }
    // End-of-track meta event at delta 0.
    body += std::string("\x00\xFF\x2F\x00", 4);
    std::string out = "MTrk";
    PutU32(out, static_cast<uint32_t>(body.size()));
    return out + body;
  }

  std::string Write() {
    std::string out = "MThd";
    PutU32(out, 6);
    // The tempo chunk counts as one track, so the count is the note tracks plus one.
    uint16_t count = static_cast<uint16_t>(tracks_.size() + 1);
    out += std::string("\x00\x01", 2);
    out += static_cast<char>(count >> 8);
    out += static_cast<char>(count);
    out += static_cast<char>(kTicksPerQuarter >> 8);
    out += static_cast<char>(kTicksPerQuarter & 0xFF);
    // Without any t command, a default tempo event is written at tick 0.
    if (tempos_.empty()) tempos_.push_back(Event{0, 0, {'\xFF', '\x51', '\x03', '\x07', '\xA1', '\x20'}});
    out += Chunk(tempos_);
    for (Track& t : tracks_) out += Chunk(std::move(t.events));
    return out;
  }

  std::string_view text_;
  size_t pos_ = 0, errorAt_ = 0;
  std::vector<Track> tracks_;
  std::vector<Event> tempos_;
  size_t eventCount_ = 0;
  int64_t tick_ = 0;
  int octave_ = 4, defaultLength_ = kTicksPerQuarter, velocity_ = 100, gate_ = 8, transpose_ = 0;
};

}  // namespace

Result Convert(std::string_view text) { return Converter(text).Run(); }

}  // namespace mml
