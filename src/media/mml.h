// MML (music macro language) to a Standard MIDI File: the converter of the
// tune library that travels with the runtime (libdkirune.so, entry point
// "MMLtoMIDI"). No dependencies: it is built into that library alone.
//
// Texts are CP932. The dialect is described in docs/mml.md: notes as letters
// (c d e f g a b) or in ドレミ (ド レ ミ ファ ソ ラ シ, katakana or hiragana),
// "+"/"#" sharp, "-" flat, lengths, dots, ties ("&", "^"), rests ("r",
// "休"), octaves ("o", ">", "<"), "l" default length, "t" tempo, "v"
// volume, "q" quantise, "@" instrument, "k" transpose, tracks separated by
// ";", comments from "//" to the line end.
#pragma once
#include <string>
#include <string_view>

namespace mml {

inline constexpr int kTicksPerQuarter = 480;

struct Result {
  bool ok = false;
  std::string midi;   // the file's bytes when ok
  std::string error;  // CP932 when not ok
};

// Converts the text; fails with the line, the column and what is wrong.
Result Convert(std::string_view text);

}  // namespace mml
