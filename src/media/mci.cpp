// Media command strings: an emulation of the common commands of a media
// control interface on the playback plug-in's devices.
//
//   open FILE [type T] [alias A] [wait] [shareable]   answers the device number
//   play A [from MS] [to MS] [wait] [notify]
//   stop A | pause A | resume A | close A | close all
//   seek A to start|end|MS
//   status A mode|position|length|ready|time format|volume|number of tracks
//   set A time format milliseconds|ms
//   setaudio A volume to N  (0..1000)
//
// A device is named by its alias, or by its file when it has none; names
// compare without ASCII case. Times are milliseconds. Anything else is
// answered with "MCIエラー:" and what is wrong.
#include <chrono>
#include <map>
#include <thread>

#include "core/paths.h"
#include "core/sjis.h"
#include "media/player.h"

namespace miro::media {
namespace {

struct OpenDevice {
  int number;
  std::unique_ptr<Device> device;
};

struct Devices {
  std::map<std::string, OpenDevice> byName;  // upper-cased name
  int next = 1;
};

std::map<const TMiroBase*, Devices>& AllDevices() {
  static auto& devices = *new std::map<const TMiroBase*, Devices>;
  return devices;
}

Devices& DevicesOf(TMiroBase& m) { return AllDevices()[&m]; }

class CommandError {
 public:
  explicit CommandError(std::string text) : text(std::move(text)) {}
  std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw CommandError(text); }

bool Is(const std::string& word, const char* keyword) { return UpperAscii(word) == UpperAscii(keyword); }

// The value after a keyword ("from 100"); "" when the keyword is absent.
bool Option(const std::vector<std::string>& w, size_t from, const char* keyword, std::string* value) {
  for (size_t i = from; i < w.size(); ++i) {
    if (!Is(w[i], keyword)) continue;
    if (value) {
      if (i + 1 >= w.size()) Fail(SJ("\"") + keyword + SJ("\"の後に値がありません。"));
      *value = w[i + 1];
    }
    return true;
  }
  return false;
}

int64_t Milliseconds(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12)
    Fail(SJ("時間\"") + text + SJ("\"が数ではありません。"));
  return std::stoll(text);
}

Device& Named(TMiroBase& m, const std::vector<std::string>& w) {
  if (w.size() < 2) Fail(SJ("デバイス名がありません。"));
  Devices& d = DevicesOf(m);
  auto it = d.byName.find(UpperAscii(w[1]));
  if (it == d.byName.end()) Fail(SJ("デバイス\"") + w[1] + SJ("\"は開かれていません。"));
  return *it->second.device;
}

std::string OpenCommand(TMiroBase& m, const std::vector<std::string>& w) {
  if (w.size() < 2) Fail(SJ("開くファイルがありません。"));
  std::string alias;
  Option(w, 2, "alias", &alias);
  std::string type;
  Option(w, 2, "type", &type);
  std::string name = alias.empty() ? w[1] : alias;
  Devices& d = DevicesOf(m);
  if (d.byName.count(UpperAscii(name))) Fail(SJ("デバイス\"") + name + SJ("\"は既に開かれています。"));
  std::string file = MediaFile(m, w[1]);
  if (!FileExists(file)) Fail(SJ("ファイル\"") + file + SJ("\"が、ありません。"));
  std::string error;
  Backend* backend = TryBackend(m, error);
  if (!backend) Fail(error);
  std::unique_ptr<Device> device = backend->NewDevice();
  if (!device->Open(OsPath(file), error)) Fail(Utf8ToSjis(error));
  int number = d.next++;
  d.byName[UpperAscii(name)] = OpenDevice{number, std::move(device)};
  return std::to_string(number);
}

std::string PlayCommand(TMiroBase& m, const std::vector<std::string>& w) {
  Device& device = Named(m, w);
  std::string from, to;
  if (Option(w, 2, "from", &from)) device.Seek(Milliseconds(from));
  int64_t toMs = Option(w, 2, "to", &to) ? Milliseconds(to) : -1;
  std::string error;
  if (!device.Play(toMs, error)) Fail(Utf8ToSjis(error));
  if (Option(w, 2, "wait", nullptr)) {
    // A medium may still be loading (not ready) or buffering when playing
    // starts: that is waited for too, loading at most 10 s.
    auto loadingUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m.Stop && !g_stopSignal) {
      Mode mode = device.GetMode();
      bool loading = mode == Mode::kNotReady && std::chrono::steady_clock::now() < loadingUntil;
      if (mode != Mode::kPlaying && mode != Mode::kSeeking && !loading) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      m.host.ProcessEvents();
    }
  }
  return {};
}

std::string SeekCommand(TMiroBase& m, const std::vector<std::string>& w) {
  Device& device = Named(m, w);
  std::string to;
  if (!Option(w, 2, "to", &to)) Fail(SJ("移動先がありません。"));
  device.Stop();
  if (Is(to, "start")) {
    device.Seek(0);
  } else if (Is(to, "end")) {
    device.Seek(device.LengthMs());
  } else {
    device.Seek(Milliseconds(to));
  }
  return {};
}

std::string StatusCommand(TMiroBase& m, const std::vector<std::string>& w) {
  Device& device = Named(m, w);
  std::string item;
  for (size_t i = 2; i < w.size(); ++i) item += (item.empty() ? "" : " ") + UpperAscii(w[i]);
  if (item == "MODE") return ModeKeyword(device.GetMode());
  if (item == "POSITION") return std::to_string(device.PositionMs());
  if (item == "LENGTH") return std::to_string(device.LengthMs());
  if (item == "READY") return device.IsOpen() ? "true" : "false";
  if (item == "TIME FORMAT") return "milliseconds";
  if (item == "VOLUME") return std::to_string(device.Volume());
  if (item == "NUMBER OF TRACKS") return "1";
  Fail(SJ("状態の項目\"") + item + SJ("\"は分かりません。"));
}

std::string SetCommand(TMiroBase& m, const std::vector<std::string>& w) {
  Named(m, w);
  std::string format;
  if (!Option(w, 2, "format", &format)) Fail(SJ("設定の項目が分かりません。"));
  if (!Is(format, "milliseconds") && !Is(format, "ms"))
    Fail(SJ("時間の形式\"") + format + SJ("\"には対応していません。"));
  return {};
}

std::string VolumeCommand(TMiroBase& m, const std::vector<std::string>& w) {
  Device& device = Named(m, w);
  std::string to;
  if (!Option(w, 2, "to", &to)) Fail(SJ("音量がありません。"));
  int64_t volume = Milliseconds(to);
  device.SetVolume(static_cast<int>(std::min<int64_t>(volume, 1000)));
  return {};
}

std::string CloseCommand(TMiroBase& m, const std::vector<std::string>& w) {
  Devices& d = DevicesOf(m);
  if (w.size() >= 2 && Is(w[1], "all")) {
    d.byName.clear();
    return {};
  }
  Named(m, w);
  d.byName.erase(UpperAscii(w[1]));
  return {};
}

std::string Run(TMiroBase& m, const std::vector<std::string>& w) {
  if (w.empty()) Fail(SJ("コマンドがありません。"));
  const std::string& verb = w[0];
  if (Is(verb, "open")) return OpenCommand(m, w);
  if (Is(verb, "play")) return PlayCommand(m, w);
  if (Is(verb, "stop")) return Named(m, w).Stop(), std::string();
  if (Is(verb, "pause")) return Named(m, w).Pause(), std::string();
  if (Is(verb, "resume")) return Named(m, w).Resume(), std::string();
  if (Is(verb, "seek")) return SeekCommand(m, w);
  if (Is(verb, "status")) return StatusCommand(m, w);
  if (Is(verb, "set")) return SetCommand(m, w);
  if (Is(verb, "setaudio")) return VolumeCommand(m, w);
  if (Is(verb, "close")) return CloseCommand(m, w);
  Fail(SJ("コマンド\"") + verb + SJ("\"は分かりません。"));
}

}  // namespace

void ReleaseDevices(TMiroBase& m) { AllDevices().erase(&m); }

std::string SendCommandString(TMiroBase& m, const std::string& command) {
  try {
    return Run(m, SplitCommandWords(command));
  } catch (const CommandError& e) {
    return SJ("MCIエラー:") + e.text;
  } catch (const std::exception& e) {
    return SJ("MCIエラー:") + e.what();
  }
}

}  // namespace miro::media
