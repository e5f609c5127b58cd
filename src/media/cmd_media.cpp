// Sound and media: playing files and tunes, the player's state, media
// command strings and the message beep.
#include "core/sjis.h"
#include "media/families.h"
#include "media/player.h"
#include "text/strcmd.h"

namespace miro {
namespace {

void Play(TMiroBase& m) { media::Play(m, m.GetArgString()); }

void PlayRepeating(TMiroBase& m) {
  // When no word with this name is found, the file is played once, as by Play.
  THashNode* repeat = m.Lookup(SJ("演奏繰り返し"), false);
  if (!repeat) {
    media::Play(m, m.GetArgString());
    return;
  }
  std::string saved = repeat->GetValue();
  std::string savedTag = repeat->TypeTag;
  // The repeat word reads "1" only for this one call; Restore puts back its value and type tag
  // when the function leaves, even by an exception, so the script's own setting survives.
  repeat->SetValue("1");
  struct Restore {
    THashNode* word;
    std::string value, tag;
    ~Restore() {
      word->SetValue(value);
      word->TypeTag = tag;
    }
  } restore{repeat, saved, savedTag};
  media::Play(m, m.GetArgString());
}

void Stop(TMiroBase& m) { media::StopPlaying(m); }
void State(TMiroBase& m) { strcmd::SetText(m, media::PlayerState(m)); }

void SendCommand(TMiroBase& m) {
  std::string command = m.GetArgString();
  // The result is emptied before the command runs, so the previous answer is not visible while a
  // "play ... wait" processes events.
  strcmd::SetText(m, "");
  strcmd::SetText(m, media::SendCommandString(m, command));
}

void Beep(TMiroBase& m) {
  std::string error;
  // Beep does nothing when the back end cannot be loaded; the error text is dropped.
  if (media::Backend* backend = media::TryBackend(m, error)) backend->Beep();
}

void PlayTune(TMiroBase& m) { media::PlayTune(m, m.GetArgString()); }

constexpr CommandDef kCommands[] = {
    {"演奏", "?を", 22, Play, "Starts playing the sound, music or MIDI file を and returns at once."},
    {"繰り返し演奏", "?を", 318, PlayRepeating, "Plays the media file を over and over."},
    {"演奏停止", "", 23, Stop, "Stops playback."},
    {"演奏状態", "", 210, State,
     "Returns the state of the player as a word (演奏中, 停止中, 一時停止, 未設定 ...)."},
    {"MCI送信", "?を", 338, SendCommand,
     "Sends the media command string を (open, play, stop, status ...); returns its answer."},
    {"BEEP", "", 409, Beep, "Plays the default message sound."},
    {"MML演奏", "?を", 485, PlayTune, "Plays the tune written in MML (music macro language) を."},
};

}  // namespace

const CommandFamily kMediaFamily{"media", kCommands, {}};

}  // namespace miro
