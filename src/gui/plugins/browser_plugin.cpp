// The "ブラウザ" part's web view on Qt WebEngine, loaded by the runtime the
// first time a program creates such a part.
#include <QDir>
#include <QCoreApplication>
#include <QEventLoop>
#include <QOpenGLContext>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "gui/browser_api.h"

// Qt's own, exported by Qt GUI: the context every GL user shares.
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace miro {
namespace {

class View;

class Page : public QWebEnginePage {
 public:
  Page(View* view);
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType) override;

 private:
  View* view_;
};

class View : public QWebEngineView, public BrowserApi {
 public:
  explicit View(QWidget* parent) : QWebEngineView(parent) {
    setPage(new Page(this));
    connect(page(), &QWebEnginePage::loadingChanged, this, &View::loadingChanged);
  }
  // A navigation the program refused may still end with an aborted load
  // of its own: no document was loaded then, so no event.
  void refused(const QUrl& url) { refused_.append(url); }
  QWidget* widget() override { return this; }
  QString url() const override { return QWebEngineView::url().toString(); }
  void load(const QString& url) override {
    QWebEngineView::load(QUrl::fromUserInput(url, QDir::currentPath(), QUrl::AssumeLocalFile));
  }
  QString title() const override { return QWebEngineView::title(); }
  void back() override { QWebEngineView::back(); }
  void forward() override { QWebEngineView::forward(); }
  std::optional<QString> evaluate(const QString& script, int timeoutMs) override {
    // The answer may come after we stopped waiting: it then goes nowhere.
    auto answer = std::make_shared<std::optional<QString>>();
    auto loop = std::make_shared<QEventLoop>();
    page()->runJavaScript(script, [answer, loop](const QVariant& v) {
      if (v.isValid() && !v.isNull()) *answer = v.toString();
      loop->quit();
    });
    // The timer dies with the loop; holding the loop itself, it would keep
    // it for the whole time-out.
    QEventLoop* waiting = loop.get();
    QTimer::singleShot(timeoutMs, waiting, [waiting] { waiting->quit(); });
    loop->exec(QEventLoop::ExcludeUserInputEvents);
    return *answer;
  }

 private:
  void loadingChanged(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    bool wasRefused = refused_.removeOne(info.url());
    if (wasRefused && info.status() != QWebEngineLoadingInfo::LoadSucceededStatus &&
        info.errorCode() == kAborted)
      return;
    if (onLoaded) onLoaded();
  }

  static constexpr int kAborted = -3;  // the network layer's "aborted"
  QList<QUrl> refused_;
};

Page::Page(View* view) : QWebEnginePage(view), view_(view) {}

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (!isMainFrame || type == NavigationTypeRedirect || !view_->onNavigate) return true;
  if (view_->onNavigate(url.toString(), type == NavigationTypeBackForward)) return true;
  view_->refused(url);
  return false;
}

QWebEnginePage* Page::createWindow(WebWindowType) {
  if (!view_->onNewWindow) return nullptr;
  auto* target = dynamic_cast<View*>(view_->onNewWindow());
  return target ? target->page() : nullptr;
}

// Chromium refuses to start its sandbox as root, and a machine without a
// GPU must still show pages: both are set before the engine first starts,
// unless the user chose flags of his own.
void PrepareEngine() {
  static bool done = [] {
    if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"))
      setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging", 1);
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // The engine shares its GL context with the application's; the runtime
    // does not make one at start-up, so it is made here.
    if (!QOpenGLContext::globalShareContext()) {
      auto* context = new QOpenGLContext(QCoreApplication::instance());
      context->create();
      qt_gl_set_global_share_context(context);
    }
    return true;
  }();
  (void)done;
}

}  // namespace
}  // namespace miro

extern "C" __attribute__((visibility("default"))) miro::BrowserApi* MiroMakeBrowser(QWidget* parent) {
  miro::PrepareEngine();
  return new miro::View(parent);
}
