// The sound and media commands' state: the playback plug-in (loaded on
// first use), the one media player of the main window, the devices opened
// by media command strings, and the tune library (MML to MIDI).
//
// Texts are CP932; paths handed to the plug-in are native.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/interp.h"
#include "media/backend.h"

namespace miro::media {

// Loads the plug-in ("miro_media.so", a file travelling with the runtime)
// on first use; raises the reason when it cannot be loaded.
Backend& BackendOf(TMiroBase& m);
// The same without raising: null with the reason.
Backend* TryBackend(TMiroBase& m, std::string& error);

// The file a media command names: a resource of the container, or a file
// found in the search folders when the name is relative.
std::string MediaFile(TMiroBase& m, const std::string& file);

// "演奏": plays a file (wave sounds apart, everything else on the player).
void Play(TMiroBase& m, const std::string& file);
// "演奏停止".
void StopPlaying(TMiroBase& m);
// "演奏状態": the player's mode as a word; "未設定" when nothing is open.
std::string PlayerState(TMiroBase& m);
// "MML演奏": the tune converted to a MIDI file in the private temporary
// folder, then played.
void PlayTune(TMiroBase& m, const std::string& mml);
// "MCI送信": the answer, or "MCIエラー:" and the reason.
std::string SendCommandString(TMiroBase& m, const std::string& command);

// Closes the devices of media command strings (the interpreter's end).
void ReleaseDevices(TMiroBase& m);

// The words of a media command string: blanks separate, double quotes
// group (and are removed).
std::vector<std::string> SplitCommandWords(const std::string& command);

// The name of the mode as "演奏状態" gives it.
std::string ModeWord(Mode mode);
// The name of the mode as "status ... mode" gives it ("playing" ...).
const char* ModeKeyword(Mode mode);

}  // namespace miro::media
