// The "ブラウザ" part's web view on Qt WebEngine, loaded by the runtime the
// first time a program creates such a part.
#include <QDir>
#include <QCoreApplication>
#include <QEventLoop>
#include <QOpenGLContext>
#include <QTimer>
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
    connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
      if (onLoaded) onLoaded();
    });
  }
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
};

Page::Page(View* view) : QWebEnginePage(view), view_(view) {}

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (!isMainFrame || type == NavigationTypeRedirect || !view_->onNavigate) return true;
  return view_->onNavigate(url.toString(), type == NavigationTypeBackForward);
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
