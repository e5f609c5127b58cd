// The commands of the ブラウザ part. Whatever the page or the engine
// refuses is ignored: the command then does nothing.
#include "core/sjis.h"
#include "gui/browser_api.h"
#include "gui/families.h"
#include "gui/part_kind_args.h"
#include "gui/parts.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

BrowserApi* BrowserArg(TMiroBase& m) {
  Part& p = KindArg(m, kPartBrowser, "ブラウザ部品を指定してください。");
  return BrowserOf(p);
}

void Forward(TMiroBase& m) {
  if (BrowserApi* api = BrowserArg(m)) api->forward();
}

void Back(TMiroBase& m) {
  if (BrowserApi* api = BrowserArg(m)) api->back();
}

// それ := the inner HTML of the document's body; unchanged when there is none.
void GetHtml(TMiroBase& m) {
  BrowserApi* api = BrowserArg(m);
  if (!api) return;
  auto html = api->evaluate("document.body ? document.body.innerHTML : null", kScriptWaitMs);
  if (html) m.SetResult(FromQStringLines(*html), "s");
}

void WriteHtml(TMiroBase& m) {
  std::string html = m.GetArgString();
  BrowserApi* api = BrowserArg(m);
  if (!api) return;
  api->evaluate("document.open(); document.write(" + ScriptString(ToQString(html)) +
                    "); document.close(); true;",
                kScriptWaitMs);
}

constexpr CommandDef kCommands[] = {
    {"ブラウザ進む", "?の", 435, Forward, "Browser part の goes one step forward in its history."},
    {"ブラウザ戻る", "?の", 436, Back, "Browser part の goes one step back in its history."},
    {"ブラウザHTML取得", "?の", 540, GetHtml,
     "Sets それ to the HTML inside the body of browser part の's current page."},
    {"ブラウザHTML書く", "?へ,?を", 541, WriteHtml,
     "Writes the HTML text を as the document of browser part へ."},
};

}  // namespace

const CommandFamily kBrowserFamily{"browser", kCommands, {}};

}  // namespace miro
