// The tune library that travels with the runtime: "MMLtoMIDI"(MML text, MIDI
// file path, 1024-byte error buffer) writes the MIDI file and returns
// non-zero, or returns 0 with the reason in the buffer (CP932).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "media/mml.h"

namespace {

void PutError(char* buffer, const std::string& text) {
  if (!buffer) return;
  size_t n = std::min<size_t>(text.size(), 1023);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t MMLtoMIDI(const char* text,
                                                                   const char* path,
                                                                   char* error) {
  if (!text || !path) {
    PutError(error, "MML or file name missing");
    return 0;
  }
  mml::Result r = mml::Convert(text);
  if (!r.ok) {
    PutError(error, r.error);
    return 0;
  }
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    PutError(error, std::string("cannot write ") + path + ": " + std::strerror(errno));
    return 0;
  }
  bool written = std::fwrite(r.midi.data(), 1, r.midi.size(), f) == r.midi.size();
  written = std::fclose(f) == 0 && written;
  if (!written) {
    PutError(error, std::string("cannot write ") + path);
    return 0;
  }
  return 1;
}
