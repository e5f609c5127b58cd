// ブラウザ: a web view from the browser library (loaded on first use).
// Before a navigation of the main frame slot 1 fires with ブラウザ移動先URL
// set, and ブラウザURL移動許可 read as 0 cancels it; a new window fires
// slot 11 and goes where ブラウザ新規ブラウザ says; a loaded document
// fires slot 7. When the program is idle the handler runs before the
// browser goes on, so it decides at once; while the program is busy the
// navigation waits and is made again once the handler has run (a step
// back or forward goes on as ブラウザURL移動許可 says at that moment).
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <stdexcept>

#include "core/number.h"
#include "core/sjis.h"
#include "gui/browser_api.h"
#include "gui/parts.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

std::string Variable(TMiroBase& m, const char* utf8Name) {
  THashNode* w = m.Lookup(Utf8ToSjis(utf8Name), false);
  return w ? w->GetValue() : std::string();
}

bool NavigationAllowed(TMiroBase& m) { return StrToValue(Variable(m, "ブラウザURL移動許可")) != 0; }

BrowserApi* ApiOf(QObject* object) {
  return object ? static_cast<BrowserApi*>(object->property("miroBrowser").value<void*>()) : nullptr;
}

// Fires a slot; true when its handler has already run (the program was
// idle), false when it is queued or the slot is empty. deferred runs right
// before a queued handler.
bool FireAndWait(Parts& parts, int id, EventSlot slot, std::function<void(TMiroBase&)> set,
                 std::function<void()> deferred) {
  Part* p = parts.Get(id);
  if (!p || !p->events[slot].IsSet()) return false;
  auto firing = std::make_shared<bool>(true);
  auto ran = std::make_shared<bool>(false);
  parts.Fire(id, slot, [=](TMiroBase& m) {
    if (set) set(m);
    *ran = true;
    if (!*firing && deferred) deferred();
  });
  *firing = false;
  return *ran;
}

bool BeforeNavigate(int id, const QString& url, bool history) {
  Parts* parts = CurrentParts();
  Part* p = parts ? parts->Get(id) : nullptr;
  if (!p || !p->object) return true;
  QObject* view = p->object.data();
  if (view->property("miroApproved").toString() == url) {
    view->setProperty("miroApproved", QVariant());
    return true;
  }
  TMiroBase& m = parts->m;
  if (!p->events[kSlotClick].IsSet()) return NavigationAllowed(m);
  std::string target = FromQString(url);
  auto set = [target](TMiroBase& m) {
    if (THashNode* w = m.Lookup(SJ("ブラウザ移動先URL"), false)) w->SetValue(target);
  };
  // Queued: once the handler has run (the next turn of the event loop),
  // the navigation is made again if the program allows it.
  QPointer<QObject> guard(view);
  auto again = [guard, url, history, &m] {
    if (history) return;
    QTimer::singleShot(0, guard.data(), [guard, url, &m] {
      if (!guard || !NavigationAllowed(m)) return;
      guard->setProperty("miroApproved", url);
      if (BrowserApi* api = ApiOf(guard)) api->load(url);
    });
  };
  if (FireAndWait(*parts, id, kSlotClick, set, again)) return NavigationAllowed(m);
  // A step through the history cannot be made again as it was: it goes on
  // as the program allows now, and the handler only hears of it.
  return history && NavigationAllowed(m);
}

BrowserApi* NewWindow(int id) {
  Parts* parts = CurrentParts();
  if (!parts || !parts->Get(id)) return nullptr;
  TMiroBase& m = parts->m;
  FireAndWait(*parts, id, kSlotOpen, nullptr, nullptr);
  std::string where = Variable(m, "ブラウザ新規ブラウザ");
  if (where == SJ("禁止")) return nullptr;
  if (!where.empty())
    if (THashNode* word = m.Lookup(where, false); word && word->Kind == kPart) {
      Part* target = parts->Of(word);
      if (target && target->kind == kPartBrowser) return ApiOf(target->object.data());
      parts->Guard([&] { m.Raise(SJ("ブラウザの新規ウインドウにブラウザ部品が指定されていません。")); });
      return nullptr;
    }
  // A window of the browser's own, freed when closed, or with the main
  // window at the end (no page may outlive the engine).
  MakeBrowserFn make = BrowserFactory();
  if (!make) return nullptr;
  BrowserApi* api = make(nullptr);
  QWidget* w = api->widget();
  w->setParent(&parts->host.mainWindow(), Qt::Window);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->resize(800, 600);
  w->show();
  return api;
}

class BrowserKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string&) override {
    MakeBrowserFn make = BrowserFactory();
    if (!make) throw std::runtime_error(SJ("ブラウザ部品を作成できません。ブラウザのライブラリ(libmiro_browser.so、Qt WebEngine)がありません。"));
    BrowserApi* api = make(parent);
    int id = p.id;
    api->onNavigate = [id](const QString& url, bool history) { return BeforeNavigate(id, url, history); };
    api->onNewWindow = [id] { return NewWindow(id); };
    api->onLoaded = [id] { PartsEvent(id, kSlotChange); };
    QWidget* w = api->widget();
    w->setProperty("miroBrowser", QVariant::fromValue(static_cast<void*>(api)));
    return w;
  }
  std::optional<std::string> Text(Part& p) override {
    BrowserApi* api = ApiOf(p.object.data());
    return api ? FromQString(api->url()) : std::string();
  }
  bool SetText(Part& p, const std::string& t) override {
    if (BrowserApi* api = ApiOf(p.object.data()))
      api->evaluate("document.title = " + ScriptString(ToQString(t)) + ";", kScriptWaitMs);
    return true;
  }
};

}  // namespace

QString ScriptString(const QString& text) {
  QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

BrowserApi* BrowserOf(Part& p) { return p.kind == kPartBrowser ? ApiOf(p.object.data()) : nullptr; }

KindImpl* BrowserKinds(PartKind kind) {
  static BrowserKind browser;
  return kind == kPartBrowser ? &browser : nullptr;
}

}  // namespace miro
