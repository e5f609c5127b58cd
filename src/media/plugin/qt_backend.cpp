// The playback plug-in: wave sounds through QSoundEffect, media through
// QMediaPlayer, MIDI through FluidSynth rendered into a QAudioSink.
#include <dlfcn.h>
#include <fluidsynth.h>

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "media/backend.h"
#include "media/plugin/tempo_map.h"

namespace miro::media {
namespace {

// Both the synthesizer setting and the sink format take this rate, so the rendered samples and the
// output agree.
constexpr int kSampleRate = 44100;
// A tune's end and a stop position are noticed within about this interval.
constexpr int kEndPollMs = 20;
// For this long after Play, PositionMs still reports the sought position, because the player
// applies a seek only at its next turn.
constexpr int kSeekSettleMs = 200;

// The fonts are tried in order. The first one that exists and loads wins.
const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
};

std::string NoOutputText() { return "音声の出力装置がありません。"; }

// The whole file is read into memory. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- MIDI ----

// Pulls stereo 16-bit samples out of the synthesizer, which drives the
// player (its timing follows the samples written).
class SynthStream : public QIODevice {
 public:
  explicit SynthStream(fluid_synth_t* synth) : synth_(synth) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  // It always reports at least 4096 bytes, so the sink keeps pulling and the stream never runs
  // dry.
  qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* data, qint64 size) override {
    // A frame is 4 bytes (two 16-bit channels). A 10000-byte request renders 2500 frames, a
    // request is capped at 8192 frames (32768 bytes), and fewer than 4 bytes renders nothing.
    int frames = static_cast<int>(std::min<qint64>(size / 4, 8192));
    if (frames <= 0) return 0;
    // The channels are interleaved in the same buffer: left from offset 0 and right from offset 1,
    // each with a stride of 2 samples.
    fluid_synth_write_s16(synth_, frames, data, 0, 2, data, 1, 2);
    return qint64{frames} * 4;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  fluid_synth_t* synth_;
};

// Open creates the settings, synthesizer, player, sink and stream, and Close frees them in
// reverse. The tempo map converts between milliseconds and ticks for seeks and positions.
class MidiDevice {
 public:
  ~MidiDevice() { Close(); }

  bool Open(const std::string& native, const std::string& bytes, std::string& error) {
    Close();
    // If the tempo map cannot read the bytes, Open fails before anything is allocated. Later
    // failures call Close to free what was already made.
    if (!tempo_.Read(bytes)) {
      error = "MIDIファイルを読めません。";
      return false;
    }
    QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
      error = NoOutputText();
      return false;
    }
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRate);
    // With sample timing, the player advances only as samples are rendered. Suspending the sink
    // therefore halts the tune as well.
    fluid_settings_setstr(settings_, "player.timing-source", "sample");
    fluid_settings_setint(settings_, "synth.lock-memory", 0);
    synth_ = new_fluid_synth(settings_);
    bool font = false;
    for (const char* path : kSoundFonts)
      if (QFile::exists(path) && fluid_synth_sfload(synth_, path, 1) != FLUID_FAILED) {
        font = true;
        break;
      }
    if (!font) {
      error = "GM音色ファイル(fluid-soundfont-gm)が見つかりません。";
      Close();
      return false;
    }
    player_ = new_fluid_player(synth_);
    if (fluid_player_add_mem(player_, bytes.data(), bytes.size()) != FLUID_OK) {
      error = "MIDIファイルを読めません。";
      Close();
      return false;
    }
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    sink_ = new QAudioSink(output, format);
    // volume_ outlives Close, so a reopened tune keeps the last volume.
    sink_->setVolume(volume_ / 1000.0);
    stream_ = new SynthStream(synth_);
    (void)native;
    return true;
  }

  void Close() {
    // The sink is stopped and deleted before the stream it reads from. The player is stopped
    // before the synthesizer it drives is deleted.
    if (sink_) sink_->stop();
    delete sink_;
    sink_ = nullptr;
    delete stream_;
    stream_ = nullptr;
    if (player_) {
      fluid_player_stop(player_);
      delete_fluid_player(player_);
    }
    player_ = nullptr;
    if (synth_) delete_fluid_synth(synth_);
    synth_ = nullptr;
    if (settings_) delete_fluid_settings(settings_);
    settings_ = nullptr;
    playing_ = paused_ = false;
  }

  bool IsOpen() const { return player_ != nullptr; }

  void Play() {
    if (!player_) return;
    // A tune that has finished is rewound, so Play after the end starts over.
    if (AtEnd()) Seek(0);
    fluid_player_play(player_);
    playClock_.start();
    // The sink is started the first time and resumed after a suspend.
    if (sink_->state() == QAudio::StoppedState) {
      sink_->start(stream_);
    } else {
      sink_->resume();
    }
    playing_ = true;
    paused_ = false;
  }

  void Stop() {
    if (!player_ || (!playing_ && !paused_)) return;
    // The current tick is remembered and sought back to after the stop, so a later Play continues
    // from there. all_notes_off silences notes that are still sounding.
    int tick = fluid_player_get_current_tick(player_);
    fluid_player_stop(player_);
    fluid_synth_all_notes_off(synth_, -1);
    sink_->suspend();
    fluid_player_seek(player_, tick);
    seekTicks_ = tick;
    playing_ = paused_ = false;
  }

  void Pause() {
    if (!playing_) return;
    // Only the sink is suspended. Because timing follows the samples, the player stops advancing
    // too.
    sink_->suspend();
    paused_ = true;
  }

  void Resume() {
    if (!paused_) return;
    sink_->resume();
    paused_ = false;
  }

  // The player takes a seek at its next turn while playing, so until then
  // the position is the one asked for.
  void Seek(int64_t ms) {
    if (!player_) return;
    // The sought position is clamped to the tune. A negative time lands on tick 0, and a time past
    // the end lands on the last tick.
    int64_t ticks = std::clamp<int64_t>(tempo_.MsToTicks(ms), 0, tempo_.LengthTicks());
    fluid_synth_all_notes_off(synth_, -1);
    fluid_player_seek(player_, static_cast<int>(ticks));
    seekTicks_ = ticks;
  }

  bool Playing() const { return playing_ && !paused_; }
  bool Paused() const { return paused_; }
  bool AtEnd() const {
    return player_ && (fluid_player_get_status(player_) == FLUID_PLAYER_DONE ||
                       fluid_player_get_current_tick(player_) >= tempo_.LengthTicks());
  }
  // Called by the device's timer: true when the tune just ended.
  bool Ended() {
    // The end is reported once: playing_ is cleared here, so the next poll returns false.
    if (!Playing() || !AtEnd()) return false;
    playing_ = false;
    sink_->suspend();
    return true;
  }
  int64_t PositionMs() const {
    if (!player_) return 0;
    if (seekTicks_ >= 0) {
      // While not playing, or within the first 200 ms of playing, the pending seek tick is
      // reported. After that it is cleared and the live tick is used.
      if (!Playing() || playClock_.elapsed() < kSeekSettleMs) return tempo_.TicksToMs(seekTicks_);
      seekTicks_ = -1;
    }
    return tempo_.TicksToMs(fluid_player_get_current_tick(player_));
  }
  int64_t LengthMs() const { return player_ ? tempo_.TicksToMs(tempo_.LengthTicks()) : 0; }
  void SetVolume(int permille) {
    volume_ = permille;
    if (sink_) sink_->setVolume(permille / 1000.0);
  }

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr;
  QAudioSink* sink_ = nullptr;
  SynthStream* stream_ = nullptr;
  TempoMap tempo_;
  // -1 means no pending seek. It is mutable because PositionMs clears it.
  mutable int64_t seekTicks_ = -1;
  QElapsedTimer playClock_;
  bool playing_ = false, paused_ = false;
  int volume_ = 1000;
};

// ---- any device ----

class QtDevice : public Device {
 public:
  QtDevice() {
    poll_.setInterval(kEndPollMs);
    // The timer calls Poll only while it runs, from Play until a stop or an end.
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
  }
  ~QtDevice() override { Close(); }

  bool Open(const std::string& native, std::string& error) override {
    Close();
    std::string bytes = ReadFile(native);
    // MIDI is recognised by the file's content, not its extension.
    if (LooksLikeMidi(bytes)) {
      midi_ = std::make_unique<MidiDevice>();
      if (!midi_->Open(native, bytes, error)) {
        midi_.reset();
        return false;
      }
      midi_->SetVolume(volume_);
      return true;
    }
    if (QMediaDevices::defaultAudioOutput().isNull()) {
      error = NoOutputText();
      return false;
    }
    player_ = std::make_unique<QMediaPlayer>();
    output_ = std::make_unique<QAudioOutput>();
    output_->setVolume(volume_ / 1000.0f);
    player_->setAudioOutput(output_.get());
    // QMediaPlayer reports its end through this signal. MIDI ends are found by Poll instead.
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged,
                     [this](QMediaPlayer::MediaStatus status) {
                       if (status == QMediaPlayer::EndOfMedia) Finished();
                     });
    player_->setSource(QUrl::fromLocalFile(QString::fromStdString(native)));
    if (player_->error() != QMediaPlayer::NoError) {
      error = player_->errorString().toStdString();
      Close();
      return false;
    }
    return true;
  }

  void Close() override {
    poll_.stop();
    midi_.reset();
    // Disconnecting first means the status lambda, which holds this, cannot fire while the player
    // is being destroyed.
    if (player_) player_->disconnect();
    player_.reset();
    output_.reset();
    to_ = -1;
  }

  bool IsOpen() const override { return midi_ || player_; }

  bool Play(int64_t toMs, std::string& error) override {
    if (!IsOpen()) {
      error = "ファイルが開かれていません。";
      return false;
    }
    // -1 plays to the end. Any other value makes Poll stop at that position.
    to_ = toMs;
    if (midi_) {
      midi_->Play();
    } else {
      player_->play();
      if (player_->error() != QMediaPlayer::NoError) {
        error = player_->errorString().toStdString();
        return false;
      }
    }
    poll_.start();
    return true;
  }

  void Stop() override {
    poll_.stop();
    if (midi_) midi_->Stop();
    if (player_) player_->pause();  // keeps the position, as a stopped device does
    // QMediaPlayer shows both a stop and a pause as PausedState, so this flag tells GetMode which
    // one happened.
    stopped_ = true;
  }
  void Pause() override {
    if (midi_) midi_->Pause();
    if (player_) player_->pause();
    stopped_ = false;
  }
  void Resume() override {
    if (midi_) midi_->Resume();
    if (player_) player_->play();
  }
  void Seek(int64_t ms) override {
    if (midi_) midi_->Seek(ms);
    if (player_) player_->setPosition(ms);
  }

  // MIDI only ever reports playing, paused or stopped. QMediaPlayer reports not ready while
  // loading and seeking while buffering or stalled.
  Mode GetMode() const override {
    if (midi_) {
      if (midi_->Playing()) return Mode::kPlaying;
      return midi_->Paused() ? Mode::kPaused : Mode::kStopped;
    }
    if (!player_) return Mode::kNotReady;
    switch (player_->mediaStatus()) {
      case QMediaPlayer::LoadingMedia: return Mode::kNotReady;
      case QMediaPlayer::BufferingMedia:
      case QMediaPlayer::StalledMedia: return Mode::kSeeking;
      default: break;
    }
    switch (player_->playbackState()) {
      case QMediaPlayer::PlayingState: return Mode::kPlaying;
      case QMediaPlayer::PausedState: return stopped_ ? Mode::kStopped : Mode::kPaused;
      default: return Mode::kStopped;
    }
  }

  int64_t PositionMs() const override {
    if (midi_) return midi_->PositionMs();
    return player_ ? player_->position() : 0;
  }
  int64_t LengthMs() const override {
    if (midi_) return midi_->LengthMs();
    return player_ ? player_->duration() : 0;
  }
  void SetVolume(int permille) override {
    // Volume is kept between 0 and 1000: 1500 becomes 1000 and -5 becomes 0.
    volume_ = std::clamp(permille, 0, 1000);
    if (midi_) midi_->SetVolume(volume_);
    if (output_) output_->setVolume(volume_ / 1000.0f);
  }
  int Volume() const override { return volume_; }
  void SetOnEnd(std::function<void()> ended) override { ended_ = std::move(ended); }

 private:
  void Poll() {
    if (midi_ && midi_->Ended()) {
      Finished();
      return;
    }
    // With to_ = 3000, a poll that finds the position at 3010 stops the device and then reports
    // the end.
    if (to_ >= 0 && GetMode() == Mode::kPlaying && PositionMs() >= to_) {
      Stop();
      Finished();
    }
  }

  // Finished is reached from Poll and from the EndOfMedia signal.
  void Finished() {
    poll_.stop();
    to_ = -1;
    if (player_) {
      player_->pause();
      stopped_ = true;
    }
    // Later, from the event loop: the callback may close this device, which
    // must not happen inside its own player's signal. Dropped when the
    // device goes first.
    QTimer::singleShot(0, &poll_, [this] {
      if (ended_) {
        // The callback is copied before the call, so a callback that calls SetOnEnd does not
        // destroy the function that is still running.
        auto ended = ended_;
        ended();
      }
    });
  }

  std::unique_ptr<MidiDevice> midi_;
  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> output_;
  QTimer poll_;
  std::function<void()> ended_;
  int64_t to_ = -1;
  int volume_ = 1000;
  // It starts true, so a fresh player in PausedState reads as stopped.
  bool stopped_ = true;
};

class QtBackend : public Backend {
 public:
  std::unique_ptr<Device> NewDevice() override { return std::make_unique<QtDevice>(); }

  bool HasAudioOutput() const override { return !QMediaDevices::defaultAudioOutput().isNull(); }

  bool PlayWave(const std::string& native, bool loop) override {
    if (!HasAudioOutput()) return false;
    // Only one wave plays at a time: each call destroys the previous effect.
    wave_ = std::make_unique<QSoundEffect>();
    wave_->setSource(QUrl::fromLocalFile(QString::fromStdString(native)));
    // A looping wave repeats until StopWave or the next PlayWave.
    wave_->setLoopCount(loop ? QSoundEffect::Infinite : 1);
    wave_->play();
    return true;
  }

  void StopWave() override {
    if (wave_) wave_->stop();
    wave_.reset();
  }

  void Beep() override { QApplication::beep(); }

 private:
  std::unique_ptr<QSoundEffect> wave_;
};

}  // namespace
}  // namespace miro::media

namespace {

// Qt Multimedia's GStreamer back end links the elements of its pipelines
// without checking them: with GStreamer's plug-ins missing it crashes on
// the first media player. Then the FFmpeg back end serves instead, unless
// QT_MEDIA_BACKEND names one. Runs before anything of Qt Multimedia.
void ChooseMediaBackend() {
  // A back end that was already named in the environment is left alone.
  if (qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) return;
  bool complete = false;
  if (void* gst = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL)) {
    using InitCheck = int (*)(int*, char***, void**);
    using Find = void* (*)(const char*);
    using Unref = void (*)(void*);
    auto init = reinterpret_cast<InitCheck>(dlsym(gst, "gst_init_check"));
    auto find = reinterpret_cast<Find>(dlsym(gst, "gst_element_factory_find"));
    auto unref = reinterpret_cast<Unref>(dlsym(gst, "gst_object_unref"));
    // Initialisation runs with no arguments, then each listed element factory is looked up by name
    // and released again.
    if (init && find && unref && init(nullptr, nullptr, nullptr)) {
      complete = true;
      for (const char* name : {"playbin", "uridecodebin", "audioconvert", "audioresample", "volume",
                               "autoaudiosink", "queue", "identity", "tee", "fakesink",
                               "videoconvert", "videoscale"}) {
        void* factory = find(name);
        if (!factory) {
          complete = false;
          break;
        }
        unref(factory);
      }
    }
  }
  // A missing library, a failed initialisation or any missing element selects FFmpeg.
  if (!complete) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

}  // namespace

// The runtime finds this unmangled, exported symbol with dlsym. Each call chooses the media back
// end first, before any Qt Multimedia object exists.
extern "C" __attribute__((visibility("default"))) miro::media::Backend* miro_media_create_backend() {
  ChooseMediaBackend();
  return new miro::media::QtBackend();
}
