// Other programs' windows, the keyboard and the mouse.
#include <algorithm>

#include "core/coords.h"
#include "core/sjis.h"
#include "system/families.h"
#include "system/fileops.h"
#include "system/inifile.h"
#include "system/winops.h"
#include "system/xwin.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using xwin::Handle;

// A handle argument: numeric, truncated, 0 <= h < limit.
Handle GetArgHandle(TMiroBase& m, long double limit = 4294967296.0L) {
  long double n = m.GetArgNumber();
  if (!(n > -1.0L && n < limit)) strcmd::RangeError();
  return static_cast<Handle>(strcmd::Truncated(n));
}

void SetHandle(TMiroBase& m, Handle w) { m.SetResult(std::to_string(w), "e"); }

std::string Line(std::initializer_list<std::string> fields) {
  std::string out;
  for (const std::string& f : fields) out += (out.empty() ? "" : ",") + f;
  return out + "\r\n";
}

// "CLASS\r\nTITLE", "TITLE" or "CLASS": exact title, then exact class.
Handle Find(const std::vector<Handle>& among, const std::string& text) {
  size_t crlf = text.find("\r\n");
  if (crlf != std::string::npos) {
    std::string cls(files::TrimControl(text.substr(0, crlf)));
    std::string title(files::TrimControl(text.substr(crlf + 2)));
    return winops::FindExact(among, title, cls);
  }
  if (text.empty()) return 0;
  if (Handle w = winops::FindExact(among, text, "")) return w;
  return winops::FindExact(among, "", text);
}

void Activate(TMiroBase& m) { winops::ActivateWindow(m, m.GetArgString(), ""); }

void SendKeys(TMiroBase& m) {
  std::string keys = m.GetArgString();
  std::string window = m.GetArgString();
  if (m.SoreInserted) {
    m.host.ProcessEvents();
    return winops::SendKeyText(m, keys);
  }
  if (!winops::ActivateWindow(m, window, "")) return;
  m.host.ProcessEvents();
  winops::SendKeyText(m, keys);
}

void ListTitles(TMiroBase& m) {
  std::string lines;
  for (Handle w : xwin::TopLevels()) {
    if (!xwin::IsVisible(w)) continue;
    std::string title = ini::CutAtCharacter(winops::TitleOf(w), 254);
    if (!title.empty()) lines += title + "\r\n";
  }
  strcmd::SetText(m, std::move(lines));
}

void FindTop(TMiroBase& m) {
  std::string text = m.GetArgString();
  if (text == SJ("デスクトップ")) return SetHandle(m, xwin::Root());
  SetHandle(m, Find(xwin::TopLevels(), text));
}

void FindChild(TMiroBase& m) {
  std::string text = m.GetArgString();
  Handle parent = GetArgHandle(m);
  SetHandle(m, Find(xwin::Children(parent, false), text));
}

void TopAtPoint(TMiroBase& m) {
  CoordPoint p = ReadPointText(m, m.GetArgString());
  SetHandle(m, xwin::TopLevelAt(p.x, p.y));
}

void ChildAtPoint(TMiroBase& m) {
  std::string point = m.GetArgString();
  Handle parent = GetArgHandle(m);
  CoordPoint p = ReadPointText(m, point);
  SetHandle(m, xwin::ChildAt(parent, p.x, p.y));
}

void ListTop(TMiroBase& m) {
  std::string lines;
  for (Handle w : xwin::TopLevels())
    lines += Line({std::to_string(w), winops::ClassNameOf(w), winops::TitleOf(w),
                   xwin::IsVisible(w) ? SJ("可視") : SJ("不可視")});
  strcmd::SetText(m, std::move(lines));
}

void ListChildren(TMiroBase& m) {
  Handle parent = GetArgHandle(m);
  std::string lines;
  for (Handle w : xwin::Children(parent, true))
    lines += Line({std::to_string(w), winops::ClassNameOf(w), winops::TitleOf(w), "0"});
  strcmd::SetText(m, std::move(lines));
}

void GetText(TMiroBase& m) { strcmd::SetText(m, winops::TitleOf(GetArgHandle(m))); }

void SetTextOf(TMiroBase& m) {
  std::string text = m.GetArgString();
  Handle w = GetArgHandle(m);
  xwin::SetTitle(w, SjisToUtf8(text));
}

void ClickWindow(TMiroBase& m) { xwin::SendClick(GetArgHandle(m)); }

// Both corners inside the window, as the size-setting command reads them,
// so that what is read can be written back unchanged.
void GetSize(TMiroBase& m) {
  auto r = xwin::OuterRect(GetArgHandle(m, 2147483648.0L));
  if (!r) r = xwin::Rect{0, 0, 1, 1};
  strcmd::SetText(m, "(" + std::to_string(r->left) + "," + std::to_string(r->top) + "," +
                         std::to_string(r->right - 1) + "," + std::to_string(r->bottom - 1) + ")");
}

void SetSize(TMiroBase& m) {
  std::string rect = m.GetArgString();
  Handle w = GetArgHandle(m, 2147483648.0L);
  CoordRect r = ReadRectText(m, rect);
  std::optional<std::pair<int, int>> size;
  // X windows are at most 32767 pixels either way.
  auto extent = [](int from, int to) {
    return static_cast<int>(std::clamp<int64_t>(int64_t{to} - from + 1, 1, 32767));
  };
  if (r.right != 0 || r.bottom != 0) size = std::make_pair(extent(r.left, r.right), extent(r.top, r.bottom));
  xwin::MoveWindow(w, r.left, r.top, size);
}

void MoveMouse(TMiroBase& m) {
  CoordPoint p = ReadPointText(m, m.GetArgString());
  xwin::MovePointer(p.x, p.y);
}

void ClickMouse(TMiroBase& m) { xwin::ClickPointer(); }

void MousePosition(TMiroBase& m) {
  auto p = xwin::PointerPosition().value_or(std::make_pair(0, 0));
  strcmd::SetText(m, std::to_string(p.first) + "," + std::to_string(p.second));
}

// The display counter of the cursor: shown while it is 0 or more.
void ShowCursor(TMiroBase& m) {
  static int counter = 0;
  bool show = strcmd::Truncated(m.GetArgNumber()) != 0;
  counter += show ? 1 : -1;
  m.host.ShowCursor(counter >= 0);
}

constexpr CommandDef kCommands[] = {
    {"アクティブ", "?を", 44, Activate, "Brings the window titled を to the front."},
    {"キー送信", "?に,?を", 45, SendKeys,
     "Types the keys を into the window titled に (the active window when omitted)."},
    {"ウインドウ列挙", "", 183, ListTitles,
     "Returns the titles of the visible top-level windows, one per line."},
    {"ウィンドウ列挙", "", 183, ListTitles},
    {"窓ハンドル検索", "?を", 548, FindTop,
     "Returns the handle of the top-level window with the title or class name を (0 when none)."},
    {"窓ハンドル内検索", "?の,?を", 549, FindChild,
     "Returns the handle of the child window of の with the text or class name を."},
    {"窓ハンドル座標検索", "?を", 550, TopAtPoint, "Returns the handle of the window at the screen point を."},
    {"窓ハンドル内座標検索", "?の,?を", 551, ChildAtPoint,
     "Returns the handle of the child of の at the point を (relative to it)."},
    {"窓ハンドル列挙", "", 553, ListTop,
     "Returns handle, class, title and visibility of every top-level window, one per line."},
    {"窓ハンドル内列挙", "?の", 552, ListChildren,
     "Returns handle, class, text and control id of every child window of の, one per line."},
    {"窓ハンドルテキスト取得", "?の", 554, GetText, "Returns the title or text of the window の."},
    {"窓ハンドルテキスト設定", "?へ,?を", 555, SetTextOf, "Sets the title or text of the window へ to を."},
    {"窓ハンドルクリック", "?を", 556, ClickWindow, "Clicks the left button on the window を."},
    {"窓ハンドルサイズ取得", "?の", 560, GetSize,
     "Returns the rectangle of the window の as (left,top,right,bottom)."},
    {"窓ハンドルサイズ設定", "?を,?に", 561, SetSize,
     "Moves (and sizes) the window を to the point or rectangle に."},
    {"マウス移動", "?へ", 557, MoveMouse, "Moves the mouse pointer to the screen point へ."},
    {"マウスクリック", "", 558, ClickMouse, "Clicks the left mouse button where the pointer is."},
    {"マウス座標取得", "", 559, MousePosition, "Returns the pointer position on the screen as x,y."},
    {"カーソル表示", "?", 348, ShowCursor,
     "Shows (non-zero) or hides (0) the mouse pointer over the runtime's windows."},
};

}  // namespace

const CommandFamily kWindowsFamily{"windows", kCommands, {}};

}  // namespace miro
