// What the sound and media commands ask of the playback back end, which
// lives in a plug-in (miro_media.so, Qt Multimedia and FluidSynth) loaded on
// first use, so that start-up never loads the multimedia libraries.
//
// A Device plays one medium at a time: MIDI files through FluidSynth with a
// General MIDI sound font, rendered into an audio sink; every other medium
// through a media player. Devices report the modes of a media control
// interface. Wave sounds go through a simple player of their own, apart
// from the devices. Paths are native (UTF-8); error texts are UTF-8.
// Everything runs on the GUI thread; callbacks come from its event loop.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace miro::media {

enum class Mode { kNotReady, kStopped, kPlaying, kRecording, kSeeking, kPaused, kOpen };

class Device {
 public:
  virtual ~Device() = default;
  // Opens the file (a MIDI file by its contents, anything else as a
  // medium); false with the reason when it cannot be played.
  virtual bool Open(const std::string& native, std::string& error) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Plays from the current position; toMs >= 0 stops there.
  virtual bool Play(int64_t toMs, std::string& error) = 0;
  virtual void Stop() = 0;  // stays open, keeps its position
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Seek(int64_t ms) = 0;
  virtual Mode GetMode() const = 0;
  virtual int64_t PositionMs() const = 0;
  virtual int64_t LengthMs() const = 0;
  virtual void SetVolume(int permille) = 0;  // 0..1000
  virtual int Volume() const = 0;
  // Runs when playback reaches the end (or the "to" position) by itself.
  virtual void SetOnEnd(std::function<void()> ended) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::unique_ptr<Device> NewDevice() = 0;
  // False when the system has no audio output at all.
  virtual bool HasAudioOutput() const = 0;
  // A wave file, asynchronously; a new one replaces one still playing.
  virtual bool PlayWave(const std::string& native, bool loop) = 0;
  virtual void StopWave() = 0;
  // The desktop's message sound (or a short tone), asynchronously.
  virtual void Beep() = 0;
};

}  // namespace miro::media

// The plug-in's one entry point.
extern "C" miro::media::Backend* miro_media_create_backend();
