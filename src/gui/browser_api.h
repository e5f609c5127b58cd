// The web view behind the "ブラウザ" part, made by a library loaded on first
// use (libmiro_browser.so, on Qt WebEngine), so that the runtime neither
// links nor starts the browser engine until a program creates such a part.
#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace miro {

class BrowserApi {
 public:
  virtual ~BrowserApi() = default;
  virtual QWidget* widget() = 0;
  virtual QString url() const = 0;
  virtual void load(const QString& url) = 0;
  virtual QString title() const = 0;
  virtual void back() = 0;
  virtual void forward() = 0;
  // Runs a script in the page and waits (at most timeoutMs) for its
  // result; nullopt when the page gives none in time.
  virtual std::optional<QString> evaluate(const QString& script, int timeoutMs) = 0;

  // Asked before every navigation of the main frame (history: a step back
  // or forward); false cancels it.
  std::function<bool(const QString& url, bool history)> onNavigate;
  // Asked when the page opens a new window: the view to open it in, or
  // null to refuse it. Unset: the library opens a window of its own.
  std::function<BrowserApi*()> onNewWindow;
  // A document has been loaded (also when loading failed).
  std::function<void()> onLoaded;
};

// The browser library's entry point.
using MakeBrowserFn = BrowserApi* (*)(QWidget* parent);
inline constexpr const char kMakeBrowserSymbol[] = "MiroMakeBrowser";

// Loads the library on first use; null when it is not installed.
MakeBrowserFn BrowserFactory();
// True once the library is loaded. Its engine runs threads of its own that
// only the application's teardown stops: the application must then be
// deleted before the process exits, after every view.
bool BrowserLoaded();

// The runtime's side (kinds_browser.cpp).
struct Part;
// The view of a ブラウザ part; null for other kinds.
BrowserApi* BrowserOf(Part& p);
// The text as a script's string literal.
QString ScriptString(const QString& text);
// How long a command waits for a script's answer.
inline constexpr int kScriptWaitMs = 10000;

}  // namespace miro
