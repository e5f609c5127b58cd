// The commands of parts: creation, destruction, placement, focus, forms,
// "設定" and "得る", and the interpreter's hooks for part values and
// properties.
#include <QApplication>
#include <QScreen>
#include <QWindow>

#include "core/control.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/sjis.h"
#include "gui/families.h"
#include "gui/part_messages.h"
#include "gui/part_props.h"
#include "gui/part_widgets.h"
#include "gui/parts.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"
#include "text/width.h"

namespace miro {
namespace {

std::string Trim(std::string s) {
  // Bytes at or below the space character count as blanks: "\t ab \n" becomes "ab", and a blank
  // string becomes empty.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// A part argument as written: a name, a literal, or a variable holding a name.
std::string PartName(TMiroBase& m, const std::string& token) {
  // Only a token beginning with a double quote or a backquote is evaluated; any other word is
  // returned as written and is resolved later by the caller.
  if (!token.empty() && (token[0] == '"' || token[0] == '`')) return m.EvaluateValue(token);
  return token;
}

// The part of a command argument; "部品"%s"は、作成されていません。" when none.
Part& ArgPart(TMiroBase& m) {
  std::string name = PartName(m, m.PopRawArg());
  Parts& parts = PartsOf(m);
  // The name is looked up as written first, so a part whose name is also a variable is found
  // before the variable's value is tried.
  Part* p = parts.Find(name);
  if (!p) {
    // A second try evaluates the word, for example a variable that holds a part name, and looks up
    // the result.
    std::string value = m.EvaluateValue(name);
    p = parts.Find(value);
  }
  // The error names the argument as written, not its evaluated value.
  if (!p) m.Raise(SJ("部品\"") + name + SJ("\"は、作成されていません。"));
  return *p;
}

Part& ArgForm(TMiroBase& m) {
  Part& p = ArgPart(m);
  // id 0, the main window, counts as a form, so the form commands also act on it.
  if (p.id != 0 && p.kind != kPartForm) m.Raise(SJ("引数にフォームを指定してください。"));
  return p;
}

QWidget* WindowWidget(TMiroBase& m, Part& p) {
  // Other parts give their own widget, which may be null; Focus, Front, Back and Center check for
  // that.
  if (p.id == 0) return &PartsOf(m).host.mainWindow();
  return p.widget();
}

// The kind argument: a literal or a variable's value, else the word as
// written (so that a part named like a kind does not hide the kind).
std::string KindText(TMiroBase& m, const std::string& token) {
  if (!token.empty() && (token[0] == '"' || token[0] == '`')) return Trim(m.EvaluateValue(token));
  // A variable supplies its value as the kind; any other word, including a part's name, is kept as
  // written.
  if (THashNode* w = m.Lookup(token, false); w && w->Kind == kVariable) return Trim(w->GetValue());
  return Trim(token);
}

void Create(TMiroBase& m) {
  std::string kindText = KindText(m, m.PopRawArg());
  std::string name = PartName(m, m.PopRawArg());
  // The flag is read after the name is popped and before the position; when it is set, Create
  // receives no position and the popped position text is not used.
  bool omitted = m.SoreInserted;
  std::string position = m.PopRawArg();
  int kind = KindByName(kindText);
  // Menu items cannot be made this way and get the same message as an unknown kind.
  if (kind < 0 || kind == kPartMenuItem)
    m.Raise(SJ("部品\"") + kindText + SJ("\"は、未定義なので、作成できません。"));
  PartsOf(m).Create(PartKind(kind), name, omitted ? nullptr : &position);
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void Make(TMiroBase& m) {
  std::string name = Trim(PartName(m, m.PopRawArg()));
  if (name.empty())
    m.Raise(SJ("\"作る\"命令の引数に誤りがあります。オブジェクト名がありません。"));
  // A word already defined as anything other than a variable is refused, so a part cannot replace
  // a command or another part.
  if (THashNode* w = m.Lookup(name, false); w && w->Kind != kVariable)
    m.Raise(SJ("\"作る\"命令の引数に誤りがあります。オブジェクト名\"") + name +
            SJ("\"は既に使われています。"));
  int kind = -1;
  // The kind is the first one in enumeration order whose name ends the word; "決定ボタン" ends with ボタン
  // and gives "決定ボタンを,ボタンとして,作成;".
  for (int k = 0; k < kPartKindCount && kind < 0; ++k)
    if (EndsWith(name, KindName(PartKind(k)))) kind = k;
  std::string statement;
  if (kind < 0 || kind == kPartMenuItem)
    statement = EndsWith(name, SJ("メニュー")) ? name + SJ("を,メニュー作成;")
                                              : name + SJ("を,ボタンとして,作成;");
  else
    statement = name + SJ("を,") + KindName(PartKind(kind)) + SJ("として,作成;");
  try {
    // The generated statement runs through the interpreter under the current file name, so it
    // passes through the same argument handling as written code.
    RunTextAs(m, PrepareProgramText(m, statement), m.FileName);
  } catch (const std::exception& e) {
    // The message of any failure gets a suffix that names the "作る" command.
    throw EMiro(e.what() + SJ("(\"作る\"命令にて)"));
  }
}

void Destroy(TMiroBase& m) {
  std::string name = PartName(m, m.PopRawArg());
  THashNode* w = m.Lookup(name, false);
  if (!w) {
    std::string value = m.EvaluateValue(name);
    // As in ArgPart, an unknown word is evaluated and its value tried; name follows the value only
    // when that value is a defined word.
    w = m.Lookup(value, false);
    if (w) name = value;
  }
  if (!w) m.Raise(SJ("部品\"") + name + SJ("\"が特定できません。"));
  Parts& parts = PartsOf(m);
  if (w->Kind != kPart) {
    if (w->Kind == kVariable) {
      Part* named = parts.Find(name);
      // A variable naming a part destroys that part; a variable that names no part, and any other
      // non-part word, is removed from the global words instead.
      if (named) return parts.Destroy(*named);
    }
    m.Words.global.Remove(name, false);
    return;
  }
  // The main window (Id 0) is never destroyed; the command just returns.
  if (w->Id == 0) return;
  Part* p = parts.Of(w);
  if (!p) {
    // A part word without a Part record is only removed from the global words.
    m.Words.global.Remove(name, false);
    return;
  }
  if (!p->object)
    m.Raise(SJ("オブジェクト（部品）の破壊で、部品\"") + name + SJ("\"が特定できません。"));
  parts.Destroy(*p);
}

void DestroyAll(TMiroBase& m) { PartsOf(m).DestroyAll(); }

void Search(TMiroBase& m) {
  std::string name = PartName(m, m.PopRawArg());
  // The result is the name when a part of that name exists and empty otherwise; unlike ArgPart, a
  // variable's value is not tried.
  m.SetResult(PartsOf(m).Find(name) ? name : std::string(), "s");
}

void Focus(TMiroBase& m) {
  Part& p = ArgPart(m);
  QWidget* w = WindowWidget(m, p);
  // A missing, disabled or hidden widget raises an error rather than taking focus silently.
  if (!w || !w->isEnabled() || !w->isVisible())
    m.Raise("\"" + p.name + SJ("\"には、注目できません。"));
  if (w->isWindow()) {
    // A window is raised and activated before setFocus so that the focus lands in a foreground
    // window.
    w->raise();
    w->activateWindow();
  }
  w->setFocus(Qt::OtherFocusReason);
}

// Changing a window's flags hides it; a shown window is shown again.
void SetStaysOnTop(QWidget* w, bool onTop) {
  bool shown = w->isVisible();
  w->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  if (shown) w->show();
}

void Front(TMiroBase& m) {
  Part& p = ArgPart(m);
  QWidget* w = WindowWidget(m, p);
  if (!w) return;
  // A window is made to stay on top; a child only moves above its siblings.
  if (w->isWindow()) {
    SetStaysOnTop(w, true);
  } else {
    w->raise();
  }
}

void Back(TMiroBase& m) {
  Part& p = ArgPart(m);
  QWidget* w = WindowWidget(m, p);
  if (!w) return;
  // A window drops stay-on-top before lower, otherwise the hint would keep it above other windows.
  if (w->isWindow()) SetStaysOnTop(w, false);
  w->lower();
}

void Center(TMiroBase& m) {
  Part& p = ArgPart(m);
  QWidget* w = WindowWidget(m, p);
  if (!w) return;
  if (w->isWindow()) {
    // Forms are centred on the primary screen's full geometry, and their frame size is included
    // through frameGeometry.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->geometry();
    w->move((area.width() - w->frameGeometry().width()) / 2,
            (area.height() - w->frameGeometry().height()) / 2);
    return;
  }
  QWidget* parent = w->parentWidget();
  if (!parent) return;
  // A child is centred in its parent: a 100-wide child in a 400-wide parent moves to x = 150.
  w->move((parent->width() - w->width()) / 2, (parent->height() - w->height()) / 2);
}

void PutOn(TMiroBase& m) {
  // The target へ is popped before the part を, the reverse of the signature.
  std::string targetName = PartName(m, m.PopRawArg());
  std::string childName = PartName(m, m.PopRawArg());
  Parts& parts = PartsOf(m);
  Part* child = parts.Find(childName);
  if (!child) m.Raise("\"" + childName + SJ("\"は、部品ではありません。"));
  Part* target = parts.Find(targetName);
  if (!target) m.Raise("\"" + targetName + SJ("\"は、部品ではありません。"));
  // Only the main window, forms, panels, scroll boxes and tab parts can hold parts, and only when
  // ClientOf gives them a client area.
  bool container = target->id == 0 || target->kind == kPartForm || target->kind == kPartPanel ||
                   target->kind == kPartScrollBox || target->kind == kPartTabs;
  if (!container || !parts.ClientOf(*target))
    m.Raise(SJ("\"乗せる\"命令の引数に誤りがあります。パネルとフォームなど以外には乗せられません。"));
  // The child must have a widget, must not be a window, since forms cannot be placed on parts, and
  // must not be the target itself.
  if (!child->widget() || child->widget()->isWindow() || child->id == target->id)
    m.Raise(childName + SJ("を、") + targetName + SJ("へ、親変更に失敗。"));
  parts.PutOn(*child, *target);
}

// Display copies this flag into the main window's centerText for each line it draws.
void CentringOn(TMiroBase& m) { PartsOf(m).centring = true; }
void CentringOff(TMiroBase& m) { PartsOf(m).centring = false; }

MainWindow& Main(TMiroBase& m) { return PartsOf(m).host.mainWindow(); }

void ShowMain(TMiroBase& m) { PartsOf(m).host.ShowMainWindow(); }
void MaximizeMain(TMiroBase& m) { Main(m).showMaximized(); }
void MinimizeMain(TMiroBase& m) {
  // Frame style 2 is the sizeable frame, so a window left frameless by FullScreenMain gets its
  // frame back before it is minimised.
  Main(m).SetFrameStyle(2);
  Main(m).showMinimized();
}
void RestoreMain(TMiroBase& m) {
  MainWindow& w = Main(m);
  // Each step undoes one done by FullScreenMain: the stay-on-top hint, the missing frame, a
  // changed cursor and the maximised state.
  w.setWindowFlag(Qt::WindowStaysOnTopHint, false);
  w.SetFrameStyle(2);
  w.unsetCursor();
  w.showNormal();
}
void FullScreenMain(TMiroBase& m) {
  MainWindow& w = Main(m);
  // Frame 0 is no frame; the window then stays on top and covers the primary screen.
  w.SetFrameStyle(0);
  w.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (QScreen* screen = QGuiApplication::primaryScreen()) w.setGeometry(screen->geometry());
  w.showMaximized();
}
// The number is truncated to an int, so 2.7 selects style 2.
void StyleMain(TMiroBase& m) { Main(m).SetFrameStyle(static_cast<int>(m.GetArgNumber())); }

// An icon file, or an image part whose picture becomes the icon.
QIcon LoadIcon(TMiroBase& m, const std::string& name) {
  // A resource of that name is tried first, then the name as a file path.
  std::string path = ExtractResource(m, name);
  if (path.empty()) path = ResolveFileName(m, name);
  if (FileExists(path)) {
    QIcon icon(QString::fromStdString(OsPath(path)));
    // An icon file counts only when it reports sizes; otherwise the file is read as an ordinary
    // picture.
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
    QImage img(QString::fromStdString(OsPath(path)));
    if (!img.isNull()) return QIcon(QPixmap::fromImage(img));
  } else if (Part* p = PartsOf(m).Find(width::ToHalfWidth(name)); p && p->kind == kPartImage) {
    const QImage& img = static_cast<ImageBox*>(p->widget())->image();
    if (!img.isNull()) return QIcon(QPixmap::fromImage(img));
  }
  m.Raise(SJ("ファイル\"") + name + SJ("\"の、読み込みか書き込みに、失敗しました。"));
}

void IconMain(TMiroBase& m) {
  std::string name = m.GetArgString();
  QIcon icon = LoadIcon(m, name);
  Main(m).setWindowIcon(icon);
  // The application icon is set too, so other windows without their own icon show the same one.
  QApplication::setWindowIcon(icon);
}

void MaximizeForm(TMiroBase& m) { WindowWidget(m, ArgForm(m))->showMaximized(); }
void MinimizeForm(TMiroBase& m) { WindowWidget(m, ArgForm(m))->showMinimized(); }
void RestoreForm(TMiroBase& m) { WindowWidget(m, ArgForm(m))->showNormal(); }
void CloseForm(TMiroBase& m) { WindowWidget(m, ArgForm(m))->close(); }
void ShowForm(TMiroBase& m) {
  Part& p = ArgForm(m);
  // For the main window the host's ShowMainWindow is used instead of the widget's show.
  if (p.id == 0) return PartsOf(m).host.ShowMainWindow();
  p.widget()->show();
  p.widget()->raise();
}

void SendMessage(TMiroBase& m) {
  // The message text is popped before the part; the result has type "e", the number
  // SendPartMessage returns.
  std::string message = m.GetArgString();
  Part& p = ArgPart(m);
  m.SetResult(std::to_string(SendPartMessage(m, p, message)), "e");
}

// "設定" and "得る": part の, property を, value or variable に.
std::string PropertyName(TMiroBase& m, const std::string& token) {
  if (!token.empty() && (token[0] == '"' || token[0] == '`')) return m.EvaluateValue(token);
  return token;
}

Part& NamedPartForWrite(TMiroBase& m, const std::string& token) {
  std::string name = PartName(m, token);
  THashNode* w = m.Lookup(name, false);
  Part* p = PartsOf(m).Of(w);
  if (!p && w && w->Kind == kVariable) {
    // A variable is followed once, to the part its value names.
    w = m.Lookup(w->GetValue(), false);
    p = PartsOf(m).Of(w);
  }
  if (!p) m.Raise(SJ("部品\"") + name + SJ("\"は、作成されていません。"));
  // When m.So is set it copies the word that resolved to the part, not the variable.
  if (m.So) m.So->CopyFrom(*w);
  return *p;
}

Part& NamedPartForRead(TMiroBase& m, const std::string& token) {
  std::string name = PartName(m, token);
  THashNode* w = m.Lookup(name, false);
  if (!w) m.Raise(SJ("単語\"") + name + SJ("\"は、定義されていません。"));
  // Reading follows a variable only when its value names a part; otherwise the variable itself
  // fails the part check below.
  if (w->Kind == kVariable) {
    THashNode* named = m.Lookup(w->GetValue(), false);
    if (named && named->Kind == kPart) w = named;
  }
  if (w->Kind != kPart) m.Raise("\"" + name + SJ("\"は、部品ではありません。"));
  Part* p = PartsOf(m).Of(w);
  if (!p) m.Raise(SJ("部品\"") + name + SJ("\"は、作成されていません。"));
  return *p;
}

void Set(TMiroBase& m) {
  // The value stays as raw argument text; WritePartProperty decides how to read it for the
  // property.
  std::string value = m.PopRawArg();
  std::string property = PropertyName(m, m.PopRawArg());
  Part& p = NamedPartForWrite(m, m.PopRawArg());
  WritePartProperty(m, p, property, value);
}

void Get(TMiroBase& m) {
  std::string variable = UnquoteToken(m.PopRawArg());
  std::string property = PropertyName(m, m.PopRawArg());
  Part& p = NamedPartForRead(m, m.PopRawArg());
  std::string value = ReadPartProperty(m, p, property);
  // curType is taken after ReadPartProperty, which can set it, so the variable is tagged with the
  // property's type.
  std::string type = m.curType;
  THashNode* target = m.Lookup(variable, false);
  if (!target) {
    // A missing variable is created in the current scope at the current run depth.
    auto w = THashNode::MakeVariable(variable, false, m.RunDepth(), "");
    m.Words.AddToCurrentScope(w);
    target = w.get();
  }
  // Non-variable words and protected variables are refused before anything is written.
  if (target->Kind != kVariable || target->Protected)
    m.Raise("\"" + variable + SJ("\"は、読取専用です。"));
  target->SetValue(std::move(value));
  target->TypeTag = type;
}

// Entries without a description are alternative words that share the handler of the entry above
// them.
constexpr CommandDef kCommands[] = {
    {"作成", "?に,?を,?として", 7, Create,
     "Creates a part named を of the kind として (such as ボタン) at the position に."},
    {"作る", "?を", 428, Make,
     "Creates a part named を whose kind is the end of its name (such as 決定ボタン)."},
    {"部品破壊", "?の", 25, Destroy, "Destroys the part の."},
    {"オブジェクト破壊", "?の", 25, Destroy},
    {"部品全破壊", "", 28, DestroyAll, "Destroys every part except the main window."},
    {"オブジェクト全破壊", "", 28, DestroyAll},
    {"部品検索", "?の", 529, Search, "Returns the name when a part of that name exists, else empty."},
    {"注目", "?に", 26, Focus, "Gives the keyboard focus to the part に."},
    {"最前面", "?を", 181, Front, "Brings the part を to the front (a form stays on top)."},
    {"最背面", "?を", 182, Back, "Sends the part を to the back (a form no longer stays on top)."},
    {"中央へ移動", "?を", 242, Center, "Centres the part を in its parent (a form on the screen)."},
    {"乗せる", "?を,?へ", 401, PutOn,
     "Moves the part を onto the form, panel, scroll box or tab page へ."},
    {"乗せ換える", "?を,?の上へ", 401, PutOn},
    {"センタリング", "", 29, CentringOn,
     "Centres the parts created from now on horizontally in the main window."},
    {"センタリング解除", "", 30, CentringOff, "Stops centring newly created parts."},
    {"母艦浮上", "", 352, ShowMain, "Shows the main window."},
    {"母艦最大化", "", 306, MaximizeMain, "Maximises the main window."},
    {"母艦最小化", "", 307, MinimizeMain, "Minimises the main window."},
    {"母艦元のサイズ", "", 308, RestoreMain, "Restores the main window to its normal size and frame."},
    {"母艦全画面化", "", 328, FullScreenMain,
     "Makes the main window cover the whole screen without a frame."},
    {"母艦スタイル設定", "?に", 381, StyleMain,
     "Sets the frame of the main window: 0 none, 1 fixed, 2 sizeable, 3 dialog."},
    {"母艦アイコン", "?を", 315, IconMain,
     "Sets the icon of the main window from the file or image part を."},
    {"最大化", "?を", 406, MaximizeForm, "Maximises the form part を."},
    {"最小化", "?を", 407, MinimizeForm, "Minimises the form part を."},
    {"フォーム元のサイズ", "?を", 408, RestoreForm, "Restores the form part を to its normal size."},
    {"フォーム閉じる", "?の", 542, CloseForm, "Closes the form part の."},
    {"フォーム表示", "?の", 547, ShowForm, "Shows the closed form part の again."},
    {"メッセージ送信", "?に,?と", 339, SendMessage,
     "Sends the window message と (message,wparam,lparam as numbers) to the part に; returns its result."},
    {"設定", "?の,?を,?に", 8, Set, "Sets the property を of the part の to に."},
    {"得る", "?の,?を,?に", 9, Get, "Reads the property を of the part の into the variable に."},
};

// ---- the interpreter's hooks ----

Part& HookPart(TMiroBase& m, THashNode* word) {
  Part* p = PartsOf(m).Of(word);
  // The hooks get the word itself, so there is no name resolution; a word with no Part record
  // raises an error.
  if (!p) m.Raise(SJ("部品\"") + word->Name + SJ("\"は、作成されていません。"));
  return *p;
}

std::string HookValue(TMiroBase& m, THashNode* word) {
  // A part's plain value is always reported with type "s".
  m.curType = "s";
  return word->GetValue();
}

std::string HookProperty(TMiroBase& m, THashNode* word, const std::string& name) {
  return ReadPartProperty(m, HookPart(m, word), name);
}

void HookSetValue(TMiroBase& m, THashNode* word, const std::string& value) {
  // Assigning to a part sets its テキスト property; the value is put through Backquote because
  // WritePartProperty takes argument text in the form Set passes it.
  WritePartProperty(m, HookPart(m, word), SJ("テキスト"), Backquote(value));
}

void HookSetProperty(TMiroBase& m, THashNode* word, const std::string& name, const std::string& raw) {
  Part& p = HookPart(m, word);
  // As in NamedPartForWrite, m.So, when set, copies the part's word before the write.
  if (m.So) m.So->CopyFrom(*word);
  WritePartProperty(m, p, name, raw);
}

void HookPropertyStatement(TMiroBase& m, const std::string& part, const std::string& property) {
  Part& p = NamedPartForRead(m, UnquoteToken(part));
  std::string value = ReadPartProperty(m, p, property);
  // The result keeps the type that ReadPartProperty left in curType.
  m.SetResult(std::move(value), m.curType);
}

}  // namespace

void InstallParts(TMiroBase& m) {
  // Until this runs, the interpreter's part hooks keep whatever they held before, so the
  // interpreter has to call it before part words are used.
  m.partValue = HookValue;
  m.partProperty = HookProperty;
  m.setPartValue = HookSetValue;
  m.setPartProperty = HookSetProperty;
  m.propertyStatement = HookPropertyStatement;
}

const CommandFamily kPartsFamily{"parts", kCommands, {}};

}  // namespace miro
