/*
 * Keeps, per interpreter object, the media state that the sound commands share: the playback
 * plug-in loaded on demand, one player device for the main window, the repeat flag and the tune
 * converter. StateOf creates that state on first access and hooks ReleaseMedia into the object's
 * onDestroy, so the state is torn down with its interpreter before the hook it displaced runs.
 * Play sends wave files to the backend's own wave playback and everything else to the player
 * device, whose end callback PlayerEnded either closes it or rewinds and replays it. PlayTune
 * converts MML into a temporary MIDI file and then goes through Play.
 */
#include "media/player.h"

#include <dlfcn.h>

#include <chrono>
#include <thread>

#include "core/dll.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "system/packed.h"

namespace miro::media {
namespace {

using TuneConverter = int32_t (*)(const char* mml, const char* midiPath, char* error);

// There is one per interpreter object, keyed by its address in AllStates. The convert member stays
// null until PlayTune has found the converter, so the library is opened once per object.
struct MediaState {
  std::unique_ptr<Backend> backend;
  std::unique_ptr<Device> player;  // the main window's media player
  std::string playerFile;          // "" once stopped: its end is then ignored
  bool repeat = false;
  LibraryRef tuneLibrary;
  TuneConverter convert = nullptr;
};

// Never destroyed at exit (Qt may be gone by then); the interpreter's end
// closes what it played.
std::map<const TMiroBase*, MediaState>& AllStates() {
  static auto& states = *new std::map<const TMiroBase*, MediaState>;
  return states;
}

// This is the onDestroy hook that StateOf displaced. It is a single global, so it holds whatever
// hook StateOf replaced most recently.
void (*g_previousRelease)(TMiroBase&) = nullptr;

// The player device, which the backend made, is reset before the wave sound is stopped and the
// backend destroyed. The map entry is then erased, and the displaced hook runs last.
void ReleaseMedia(TMiroBase& m) {
  ReleaseDevices(m);
  auto it = AllStates().find(&m);
  if (it != AllStates().end()) {
    it->second.player.reset();
    if (it->second.backend) it->second.backend->StopWave();
    it->second.backend.reset();
    AllStates().erase(it);
  }
  if (g_previousRelease) g_previousRelease(m);
}

MediaState& StateOf(TMiroBase& m) {
  // This check installs the hook only once. A second call finds ReleaseMedia already there, so
  // g_previousRelease is never overwritten with ReleaseMedia, which would make it call itself.
  if (m.onDestroy != ReleaseMedia) {
    g_previousRelease = m.onDestroy;
    m.onDestroy = ReleaseMedia;
  }
  // The map's operator[] default-constructs an empty state the first time an object is seen.
  return AllStates()[&m];
}

// A name with no variable behind it gives an empty string.
std::string Setting(TMiroBase& m, const std::string& name) {
  THashNode* w = m.Lookup(name, false);
  return w ? w->GetValue() : std::string();
}

// The comparison ignores case, so "song.wav" and "SONG.Wav" both count as wave files.
bool IsWaveFile(const std::string& file) {
  return UpperAscii(ExtractFileExt(file)) == ".WAV";
}

void PlayerEnded(TMiroBase& m) {
  MediaState& s = StateOf(m);
  // An empty playerFile means StopPlaying or a new Play has cleared it, so a late end notification
  // does nothing.
  if (!s.player || s.playerFile.empty()) return;
  if (!s.repeat) {
    s.player->SetOnEnd(nullptr);
    s.player->Close();
    s.playerFile.clear();
    return;
  }
  std::string error;
  // To repeat, the player rewinds and plays to the end again (-1). Any error from that call is
  // ignored.
  s.player->Seek(0);
  s.player->Play(-1, error);
}

}  // namespace

std::string MediaFile(TMiroBase& m, const std::string& file) {
  std::string extracted = ExtractResource(m, file);
  if (!extracted.empty()) return extracted;
  return IsAbsolutePath(file) ? file : ResolveFileName(m, file);
}

// A loaded backend is cached per object. A failure is not cached, so every later call tries dlopen
// again.
Backend* TryBackend(TMiroBase& m, std::string& error) {
  MediaState& s = StateOf(m);
  if (s.backend) return s.backend.get();
  std::string plugin = packed::TravellingFile("miro_media.so");
  if (plugin.empty()) {
    error = SJ("再生機能(miro_media.so)が見つかりません。");
    return nullptr;
  }
  void* handle = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    error = SJ("再生機能を読み込めません。") + Utf8ToSjis(::dlerror());
    return nullptr;
  }
  auto create = reinterpret_cast<Backend* (*)()>(::dlsym(handle, "miro_media_create_backend"));
  if (!create) {
    error = SJ("再生機能が壊れています。");
    return nullptr;
  }
  s.backend.reset(create());  // the plug-in stays loaded until the process ends
  return s.backend.get();
}

Backend& BackendOf(TMiroBase& m) {
  std::string error;
  Backend* backend = TryBackend(m, error);
  if (!backend) m.Raise(error);
  return *backend;
}

void Play(TMiroBase& m, const std::string& given) {
  MediaState& s = StateOf(m);
  if (s.player) s.player->SetOnEnd(nullptr);
  std::string file = MediaFile(m, given);
  if (!FileExists(file)) m.Raise(SJ("ファイル\"") + file + SJ("\"が、ありません。"));
  std::string repeatSetting = Setting(m, SJ("演奏繰り返し"));
  Backend& backend = BackendOf(m);
  if (IsWaveFile(file)) {
    // A wave loops unless the setting is exactly "0", while the player repeats only when it is
    // exactly "1". An unset setting ("") therefore loops a wave but plays other files once.
    backend.PlayWave(OsPath(file), repeatSetting != "0");
    return;
  }
  s.repeat = repeatSetting == "1";
  if (!s.player) s.player = backend.NewDevice();
  // The player is closed and playerFile cleared before opening, so a failed Open leaves no stale
  // file for PlayerEnded.
  s.player->Close();
  s.playerFile.clear();
  std::string error;
  if (!s.player->Open(OsPath(file), error) || !s.player->Play(-1, error)) {
    s.player->Close();
    m.Raise(Utf8ToSjis(error));
  }
  // playerFile is set only after Open and Play have both succeeded. The callback captures the
  // interpreter by reference.
  s.playerFile = file;
  s.player->SetOnEnd([&m] { PlayerEnded(m); });
}

void StopPlaying(TMiroBase& m) {
  MediaState& s = StateOf(m);
  if (!s.backend) return;  // nothing was ever played
  // A playing player is rewound and stopped with its callback detached. Otherwise the wave sound
  // is stopped, so a looping wave keeps going while the player is playing.
  if (s.player && s.player->IsOpen() && s.player->GetMode() == Mode::kPlaying) {
    s.player->Seek(0);
    s.playerFile.clear();
    s.player->SetOnEnd(nullptr);
    s.player->Stop();
  } else {
    s.backend->StopWave();
  }
  if (s.player) s.player->Close();
  s.playerFile.clear();
}

std::string PlayerState(TMiroBase& m) {
  MediaState& s = StateOf(m);
  if (!s.player || !s.player->IsOpen()) return SJ("未設定");
  return ModeWord(s.player->GetMode());
}

std::string ModeWord(Mode mode) {
  switch (mode) {
    case Mode::kStopped: return SJ("停止中");
    case Mode::kPlaying: return SJ("演奏中");
    case Mode::kRecording: return SJ("録音中");
    case Mode::kSeeking: return SJ("準備中");
    case Mode::kPaused: return SJ("一時停止");
    case Mode::kOpen: return SJ("再生待ち");
    default: return SJ("未設定");
  }
}

const char* ModeKeyword(Mode mode) {
  switch (mode) {
    case Mode::kStopped: return "stopped";
    case Mode::kPlaying: return "playing";
    case Mode::kRecording: return "recording";
    case Mode::kSeeking: return "seeking";
    case Mode::kPaused: return "paused";
    case Mode::kOpen: return "open";
    default: return "not ready";
  }
}

// The converter is looked up once and cached in s.convert. A copy travelling with the runtime is
// preferred; otherwise the library is opened by name, with the program and runtime folders.
void PlayTune(TMiroBase& m, const std::string& mml) {
  MediaState& s = StateOf(m);
  const std::string prefix = SJ("dKirune.dllのエラー。");
  if (!s.convert) {
    std::string travelling = packed::TravellingFile("libdkirune.so");
    s.tuneLibrary = travelling.empty()
                        ? OpenLibrary("DKIRUNE.DLL", m.ProgramFolder, m.RuntimeFolder)
                        : OpenLibrary(FromNativePath(travelling), m.ProgramFolder, m.RuntimeFolder);
    if (!s.tuneLibrary)
      m.Raise(prefix + SJ("dKirune.dllが見つかりません。テキスト音楽「キルネ」のページでインストールしてください。"));
    s.convert = reinterpret_cast<TuneConverter>(FindFunction(s.tuneLibrary, "MMLtoMIDI"));
    if (!s.convert)
      m.Raise(prefix + SJ("dKirune.dllが壊れています。テキスト音楽「キルネ」のページでインストールしてください。"));
  }
  // The file name is fixed, so each tune overwrites the file of the one before.
  std::string midi = PrivateTempFolder() + "~mirosoka_with_kirune_play.mid";
  std::string native = OsPathForCreate(midi);
  // The converter writes its message into this zeroed buffer. The last byte is forced to zero
  // afterwards, so the text is terminated even when the buffer is full.
  char error[1024] = {};
  if (!s.convert(mml.c_str(), native.c_str(), error)) {
    error[sizeof error - 1] = '\0';
    m.Raise(prefix + error);
  }
  Play(m, midi);
}

// Space, tab, CR and LF are the blanks.
std::vector<std::string> SplitCommandWords(const std::string& command) {
  return SplitQuotedWords(command, " \t\r\n");
}

}  // namespace miro::media
