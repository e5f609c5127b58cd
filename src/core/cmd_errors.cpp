// The error modes: ignore, warn (the error dialog), or a label of the
// program's own, and the way back from it; line stop.
#include "core/control.h"
#include "core/families.h"
#include "core/sjis.h"

namespace miro {
namespace {

void IgnoreErrors(TMiroBase& m) {
  // Mode 0 together with no label makes failed commands pass silently; mode 1 below shows the
  // dialog instead.
  m.errorMode = 0;
  m.errorLabel.reset();
}

void WarnErrors(TMiroBase& m) {
  m.errorMode = 1;
  m.errorLabel.reset();
}

// The handler flag is cleared before the lookup, so even a failed setting leaves the program
// outside a handler. A missing label leaves errorLabel empty and then raises.
void SetErrorLabel(TMiroBase& m) {
  std::string name = UnquoteToken(m.PopRawArg());
  m.errorLabel = m.Words.LookupRef(name);
  m.inErrorHandler = false;
  if (!m.errorLabel)
    m.Raise(SJ("未定義のラベル\"") + name + SJ("\"に、ジャンプしようとしました。"));
}

void ResumeAfterError(TMiroBase& m) {
  m.inErrorHandler = false;
  // Without a recorded resume position, only the handler flag is cleared and execution goes on
  // after this command.
  if (!m.resumePos.IsSet()) return;
  m.cursor.Go(m.resumePos);
  m.LineNo = m.resumeLine;
}

void StopAtLineEnds(TMiroBase& m) { m.LineStop = true; }

constexpr CommandDef kCommands[] = {
    {"エラーを無視", "", 118, IgnoreErrors,
     "Makes errors pass silently from now on: the program goes on after a failed command."},
    {"エラー処理設定", "?に", 119, SetErrorLabel,
     "Sends errors to the label に from now on (エラーメッセージ and エラー行 tell what failed)."},
    {"エラーを警告", "", 120, WarnErrors, "Shows errors in the error dialog again (the default)."},
    {"エラーから復帰", "", 121, ResumeAfterError,
     "Returns from the error label to the statement after the one that failed."},
    {"改行で実行を止める", "", 270, StopAtLineEnds, "Stops in the debug dialog at every line from now on."},
};

}  // namespace

const CommandFamily kErrorFamily{"errors", kCommands, {}};

}  // namespace miro
