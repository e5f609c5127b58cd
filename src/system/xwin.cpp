#include "system/xwin.h"

#include <dlfcn.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <type_traits>

namespace miro::xwin {
namespace {

// ---- XTest, opened on first use (start-up does not load libXtst) ----

struct XTestApi {
  decltype(&::XTestQueryExtension) query = nullptr;
  decltype(&::XTestFakeButtonEvent) fakeButton = nullptr;
  decltype(&::XTestFakeKeyEvent) fakeKey = nullptr;
};

// Null when libXtst cannot be loaded; it stays open for the rest of the run.
const XTestApi* XTest() {
  static const XTestApi* api = []() -> const XTestApi* {
    static XTestApi table;
    void* lib = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    auto symbol = [lib](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(lib, name));
    };
    symbol(table.query, "XTestQueryExtension");
    symbol(table.fakeButton, "XTestFakeButtonEvent");
    symbol(table.fakeKey, "XTestFakeKeyEvent");
    return table.query && table.fakeButton && table.fakeKey ? &table : nullptr;
  }();
  return api;
}

// The XTest functions when the server has the extension, else null.
const XTestApi* XTestOn(Display* d) {
  const XTestApi* x = XTest();
  int a, b, c, e;
  return x && x->query(d, &a, &b, &c, &e) ? x : nullptr;
}

// ---- the connection ----

Display* g_display = nullptr;
bool g_lost = false;
XErrorHandler g_previousHandler = nullptr;

int OnXError(Display* dpy, XErrorEvent* e) {
  if (dpy == g_display || !g_previousHandler) return 0;  // our request failed: it just fails
  return g_previousHandler(dpy, e);
}

void OnConnectionLost(Display*, void*) { g_lost = true; }

Display* Dpy() {
  if (g_display && g_lost) {
    g_display = nullptr;  // unusable now; left as it is (closing it may call back)
    g_lost = false;
  }
  if (g_display) return g_display;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  g_display = XOpenDisplay(name);
  if (!g_display) return nullptr;
  XErrorHandler previous = XSetErrorHandler(OnXError);
  if (previous != OnXError) g_previousHandler = previous;
  XSetIOErrorExitHandler(g_display, OnConnectionLost, nullptr);
  return g_display;
}

Atom AtomOf(Display* d, const char* name) {
  static std::map<std::pair<Display*, std::string>, Atom> atoms;
  auto key = std::make_pair(d, std::string(name));
  auto it = atoms.find(key);
  if (it != atoms.end()) return it->second;
  Atom a = XInternAtom(d, name, False);
  atoms.emplace(key, a);
  return a;
}

// A property's items: bytes for format 8, longs for 32.
struct Property {
  Atom type = None;
  int format = 0;
  std::string bytes;
  std::vector<long> longs;
};

std::optional<Property> ReadProperty(Display* d, Window w, Atom name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, name, 0, 1 << 16, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success)
    return std::nullopt;
  if (type == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  Property p;
  p.type = type;
  p.format = format;
  if (data) {
    if (format == 8) p.bytes.assign(reinterpret_cast<char*>(data), count);
    if (format == 32) p.longs.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
  }
  return p;
}

std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string TextOf(Display* d, const Property& p) {
  if (p.format != 8) return {};
  std::string text = p.bytes.substr(0, p.bytes.find('\0'));
  if (p.type == XA_STRING) return Latin1ToUtf8(text);
  if (p.type == AtomOf(d, "COMPOUND_TEXT")) {
    std::string bytes = p.bytes;
    XTextProperty tp{reinterpret_cast<unsigned char*>(bytes.data()), p.type, 8, bytes.size()};
    char** list = nullptr;
    int n = 0;
    std::string out;
    if (Xutf8TextPropertyToTextList(d, &tp, &list, &n) >= Success && list) {
      if (n > 0 && list[0]) out = list[0];
      XFreeStringList(list);
    }
    return out;
  }
  return text;
}

bool HasProperty(Display* d, Window w, const char* name) {
  return ReadProperty(d, w, AtomOf(d, name)).has_value();
}

std::vector<Window> ChildrenBackToFront(Display* d, Window w) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return {};
  std::vector<Window> out(children, children + n);
  if (children) XFree(children);
  return out;
}

Window ParentOf(Display* d, Window w) {
  Window root, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  if (children) XFree(children);
  return parent;
}

// The client window a window manager keeps in a frame (the window with
// WM_STATE), or the window itself when there is none.
Window ClientOf(Display* d, Window frame) {
  if (HasProperty(d, frame, "WM_STATE")) return frame;
  std::vector<Window> level{frame};
  for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (Window w : level)
      for (Window c : ChildrenBackToFront(d, w)) {
        if (HasProperty(d, c, "WM_STATE")) return c;
        next.push_back(c);
      }
    level = std::move(next);
  }
  return frame;
}

// The child of the root that holds a window, or 0.
Window TopAncestor(Display* d, Window w) {
  Window root = DefaultRootWindow(d);
  for (int guard = 0; w && w != root && guard < 64; ++guard) {
    Window parent = ParentOf(d, w);
    if (parent == root) return w;
    w = parent;
  }
  return 0;
}

// True when a window manager runs and announces the EWMH hint.
bool WindowManagerSupports(Display* d, const char* hint) {
  Window root = DefaultRootWindow(d);
  auto check = ReadProperty(d, root, AtomOf(d, "_NET_SUPPORTING_WM_CHECK"));
  if (!check || check->longs.empty()) return false;
  auto supported = ReadProperty(d, root, AtomOf(d, "_NET_SUPPORTED"));
  if (!supported) return false;
  Atom atom = AtomOf(d, hint);
  return std::find(supported->longs.begin(), supported->longs.end(), static_cast<long>(atom)) !=
         supported->longs.end();
}

bool WindowManagerActivates(Display* d) { return WindowManagerSupports(d, "_NET_ACTIVE_WINDOW"); }

struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
};

Extents FrameExtents(Display* d, Window w) {
  auto p = ReadProperty(d, w, AtomOf(d, "_NET_FRAME_EXTENTS"));
  if (!p || p->longs.size() < 4) return {};
  return {static_cast<int>(p->longs[0]), static_cast<int>(p->longs[1]), static_cast<int>(p->longs[2]),
          static_cast<int>(p->longs[3])};
}

void Settle(Display* d) { XSync(d, False); }

// A window manager moves a window when it gets to it: wait (up to 0.5 s)
// until it stands where it was asked to, so that what follows sees it there.
void WaitForPlace(Window w, int x, int y, std::optional<std::pair<int, int>> outerSize) {
  for (int round = 0; round < 50; ++round) {
    XSync(g_display, False);
    std::optional<Rect> r = OuterRect(w);
    if (!r) return;
    bool placed = r->left == x && r->top == y &&
                  (!outerSize || (r->right - r->left == outerSize->first && r->bottom - r->top == outerSize->second));
    if (placed) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

bool Available() { return Dpy() != nullptr; }

Handle Root() {
  Display* d = Dpy();
  return d ? DefaultRootWindow(d) : 0;
}

bool Exists(Handle w) {
  Display* d = Dpy();
  XWindowAttributes a;
  return d && w && XGetWindowAttributes(d, static_cast<Window>(w), &a);
}

std::vector<Handle> TopLevels() {
  Display* d = Dpy();
  if (!d) return {};
  std::vector<Window> backToFront = ChildrenBackToFront(d, DefaultRootWindow(d));
  std::vector<Handle> out;
  for (auto it = backToFront.rbegin(); it != backToFront.rend(); ++it) {
    // Menus, tooltips and the window manager's own helpers are no
    // program's window.
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, *it, &a) || a.override_redirect) continue;
    Handle client = ClientOf(d, *it);
    if (std::find(out.begin(), out.end(), client) == out.end()) out.push_back(client);
  }
  return out;
}

std::vector<Handle> Children(Handle parent, bool all) {
  Display* d = Dpy();
  if (!d || !parent) return {};
  std::vector<Handle> out;
  std::vector<Window> kids = ChildrenBackToFront(d, static_cast<Window>(parent));
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    out.push_back(*it);
    if (all && out.size() < 100000) {
      std::vector<Handle> below = Children(*it, true);
      out.insert(out.end(), below.begin(), below.end());
    }
  }
  return out;
}

std::string Title(Handle w) {
  Display* d = Dpy();
  if (!d || !w) return {};
  if (auto p = ReadProperty(d, w, AtomOf(d, "_NET_WM_NAME")); p && p->format == 8 && !p->bytes.empty())
    return p->bytes.substr(0, p->bytes.find('\0'));
  if (auto p = ReadProperty(d, w, XA_WM_NAME)) return TextOf(d, *p);
  return {};
}

bool SetTitle(Handle w, const std::string& title) {
  Display* d = Dpy();
  if (!d || !Exists(w)) return false;
  auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
  int n = static_cast<int>(title.size());
  Atom utf8 = AtomOf(d, "UTF8_STRING");
  XChangeProperty(d, w, AtomOf(d, "_NET_WM_NAME"), utf8, 8, PropModeReplace, bytes, n);
  XChangeProperty(d, w, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, n);
  Settle(d);
  return true;
}

WindowClass ClassOf(Handle w) {
  Display* d = Dpy();
  if (!d || !w) return {};
  auto p = ReadProperty(d, w, XA_WM_CLASS);
  if (!p || p->format != 8) return {};
  size_t zero = p->bytes.find('\0');
  WindowClass c;
  c.instance = p->bytes.substr(0, zero);
  if (zero != std::string::npos) {
    std::string rest = p->bytes.substr(zero + 1);
    c.name = rest.substr(0, rest.find('\0'));
  }
  return c;
}

bool IsVisible(Handle w) {
  Display* d = Dpy();
  XWindowAttributes a;
  return d && w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

std::optional<Rect> OuterRect(Handle w) {
  Display* d = Dpy();
  XWindowAttributes a;
  if (!d || !w || !XGetWindowAttributes(d, w, &a)) return std::nullopt;
  int x = 0, y = 0;
  Window child;
  if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
  Extents e = FrameExtents(d, w);
  int b = a.border_width;
  return Rect{x - b - e.left, y - b - e.top, x + a.width + b + e.right, y + a.height + b + e.bottom};
}

namespace {

constexpr int64_t kMaxGrabPixels = int64_t{1} << 26;

// One colour channel of a pixel under its mask, scaled to 8 bits.
struct Channel {
  unsigned long mask = 0;
  int shift = 0, bits = 0;
  explicit Channel(unsigned long m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while ((m >> (shift + bits)) & 1) ++bits;
  }
  uint32_t Of(unsigned long pixel) const {
    if (!bits) return 0;
    uint32_t v = static_cast<uint32_t>((pixel & mask) >> shift);
    return bits >= 8 ? v >> (bits - 8) : v * 255 / ((1u << bits) - 1);
  }
};

void CopyPixels(XImage* shot, uint32_t* out, int stride) {
  Channel red(shot->red_mask), green(shot->green_mask), blue(shot->blue_mask);
  const bool direct = shot->bits_per_pixel == 32 && shot->red_mask == 0xFF0000 && shot->green_mask == 0xFF00 &&
                      shot->blue_mask == 0xFF && shot->byte_order == LSBFirst;
  for (int y = 0; y < shot->height; ++y) {
    uint32_t* row = out + static_cast<size_t>(y) * stride;
    if (direct) {
      const auto* src = reinterpret_cast<const uint32_t*>(shot->data + static_cast<size_t>(y) * shot->bytes_per_line);
      for (int x = 0; x < shot->width; ++x) row[x] = src[x] | 0xFF000000u;
      continue;
    }
    for (int x = 0; x < shot->width; ++x) {
      unsigned long p = XGetPixel(shot, x, y);
      row[x] = 0xFF000000u | red.Of(p) << 16 | green.Of(p) << 8 | blue.Of(p);
    }
  }
}

}  // namespace

std::optional<Pixels> Grab(Handle w) {
  Display* d = Dpy();
  XWindowAttributes a, root;
  if (!d || !w || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return std::nullopt;
  if (!XGetWindowAttributes(d, DefaultRootWindow(d), &root)) return std::nullopt;
  int x = 0, y = 0;
  Window child;
  if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
  // The server hands out only what lies on the screen.
  const int left = std::max(0, -x), top = std::max(0, -y);
  const int right = std::min(a.width, root.width - x), bottom = std::min(a.height, root.height - y);
  const bool visible = right > left && bottom > top;
  Pixels out;
  out.width = a.width;
  out.height = a.height;
  int atX = left, atY = top;
  if (int64_t{a.width} * a.height > kMaxGrabPixels) {
    // A window far larger than any screen: its part on the screen only.
    out.width = visible ? right - left : 1;
    out.height = visible ? bottom - top : 1;
    atX = atY = 0;
  }
  out.rgb.assign(static_cast<size_t>(out.width) * out.height, 0xFFFFFFFFu);
  if (!visible) return out;
  XImage* shot = XGetImage(d, w, left, top, static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top),
                           AllPlanes, ZPixmap);
  if (!shot) return std::nullopt;
  CopyPixels(shot, out.rgb.data() + static_cast<size_t>(atY) * out.width + atX, out.width);
  XDestroyImage(shot);
  return out;
}

bool MoveWindow(Handle w, int x, int y, std::optional<std::pair<int, int>> outerSize) {
  Display* d = Dpy();
  XWindowAttributes a;
  if (!d || !w || !XGetWindowAttributes(d, w, &a)) return false;
  Extents e = FrameExtents(d, w);
  int b = a.border_width;
  int width = a.width, height = a.height;
  if (outerSize) {
    width = std::clamp(outerSize->first - e.left - e.right - 2 * b, 1, 32767);
    height = std::clamp(outerSize->second - e.top - e.bottom - 2 * b, 1, 32767);
  }
  Window parent = ParentOf(d, w);
  if (parent == DefaultRootWindow(d)) {
    XMoveResizeWindow(d, w, x + e.left, y + e.top, static_cast<unsigned>(width), static_cast<unsigned>(height));
  } else {
    // Kept in a frame: the window manager places the frame's corner.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = AtomOf(d, "_NET_MOVERESIZE_WINDOW");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = NorthWestGravity | (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11) | (2 << 12);
    ev.xclient.data.l[1] = x;
    ev.xclient.data.l[2] = y;
    ev.xclient.data.l[3] = width;
    ev.xclient.data.l[4] = height;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    WaitForPlace(w, x, y, outerSize);
  }
  Settle(d);
  return true;
}

Handle TopLevelAt(int x, int y) {
  Display* d = Dpy();
  if (!d) return 0;
  Window root = DefaultRootWindow(d);
  int cx, cy;
  Window child = 0;
  if (!XTranslateCoordinates(d, root, root, x, y, &cx, &cy, &child) || !child) return 0;
  Window client = ClientOf(d, child);
  // Inside the client, the deepest window there.
  for (int guard = 0; guard < 64; ++guard) {
    Window next = 0;
    if (!XTranslateCoordinates(d, root, client, x, y, &cx, &cy, &next) || !next) break;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, client, &a) || cx < 0 || cy < 0 || cx >= a.width || cy >= a.height) break;
    client = next;
  }
  return client;
}

Handle ChildAt(Handle parent, int x, int y) {
  Display* d = Dpy();
  XWindowAttributes a;
  if (!d || !parent || !XGetWindowAttributes(d, parent, &a)) return 0;
  if (x < 0 || y < 0 || x >= a.width || y >= a.height) return 0;
  int cx, cy;
  Window child = 0;
  if (!XTranslateCoordinates(d, parent, parent, x, y, &cx, &cy, &child)) return 0;
  return child ? child : parent;
}

bool RequestActivation(Handle w) {
  Display* d = Dpy();
  if (!d) return false;
  if (WindowManagerActivates(d)) {
    // A minimised window (managed, WM_STATE) comes back; a withdrawn one cannot.
    if (!IsVisible(w) && !HasProperty(d, w, "WM_STATE")) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = AtomOf(d, "_NET_ACTIVE_WINDOW");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;  // from a pager: the user asked for it
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  } else {
    if (!IsVisible(w)) return false;
    Window top = TopAncestor(d, w);
    if (top) XRaiseWindow(d, top);
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  }
  Settle(d);
  return true;
}

Handle ActiveWindow() {
  Display* d = Dpy();
  if (!d) return 0;
  if (WindowManagerActivates(d)) {
    auto p = ReadProperty(d, DefaultRootWindow(d), AtomOf(d, "_NET_ACTIVE_WINDOW"));
    return p && !p->longs.empty() ? static_cast<Handle>(p->longs[0]) : 0;
  }
  Window focus = 0;
  int revert;
  XGetInputFocus(d, &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  Window top = TopAncestor(d, focus);
  return top ? ClientOf(d, top) : 0;
}

bool SetWindowState(Handle w, const std::string& state, bool on) {
  Display* d = Dpy();
  XWindowAttributes a;
  if (!d || !w || !XGetWindowAttributes(d, w, &a)) return false;
  Atom property = AtomOf(d, "_NET_WM_STATE");
  Atom atom = AtomOf(d, state.c_str());
  bool managed = WindowManagerSupports(d, "_NET_WM_STATE");
  if (!managed || a.map_state == IsUnmapped) {
    // A withdrawn window, or nobody to keep the states: the window's own
    // property, with the other states left as they are.
    std::vector<long> atoms;
    if (auto p = ReadProperty(d, w, property); p && p->type == XA_ATOM) atoms = p->longs;
    std::erase(atoms, static_cast<long>(atom));
    if (on) atoms.push_back(static_cast<long>(atom));
    if (atoms.empty()) {
      XDeleteProperty(d, w, property);
    } else {
      XChangeProperty(d, w, property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()),
                      static_cast<int>(atoms.size()));
    }
  }
  if (managed) {
    // Also asked of the window manager when the window is not mapped yet:
    // one that is taking it in right now may have read the property
    // already; one that does not know the window ignores the message.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = property;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    ev.xclient.data.l[1] = static_cast<long>(atom);
    ev.xclient.data.l[3] = 1;  // from an application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  }
  Settle(d);
  return true;
}

std::optional<std::pair<int, int>> PointerPosition() {
  Display* d = Dpy();
  if (!d) return std::nullopt;
  Window root, child;
  int x, y, wx, wy;
  unsigned mask;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask)) return std::nullopt;
  return std::make_pair(x, y);
}

bool MovePointer(int x, int y) {
  Display* d = Dpy();
  if (!d) return false;
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
  Settle(d);
  return true;
}

bool ClickPointer() {
  Display* d = Dpy();
  const XTestApi* xtest = d ? XTestOn(d) : nullptr;
  if (!xtest) return false;
  xtest->fakeButton(d, 1, True, CurrentTime);
  xtest->fakeButton(d, 1, False, CurrentTime);
  Settle(d);
  return true;
}

bool SendClick(Handle w) {
  Display* d = Dpy();
  if (!d || !Exists(w)) return false;
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
  for (bool press : {true, false}) {
    XEvent ev{};
    ev.xbutton.type = press ? ButtonPress : ButtonRelease;
    ev.xbutton.display = d;
    ev.xbutton.window = w;
    ev.xbutton.root = DefaultRootWindow(d);
    ev.xbutton.time = CurrentTime;
    ev.xbutton.x_root = rx;
    ev.xbutton.y_root = ry;
    ev.xbutton.state = press ? 0 : Button1Mask;
    ev.xbutton.button = Button1;
    ev.xbutton.same_screen = True;
    XSendEvent(d, w, True, press ? ButtonPressMask : ButtonReleaseMask, &ev);
  }
  Settle(d);
  return true;
}

// ---- typing ----

namespace {

// The keyboard as this process types on it. Keysyms that no key carries are
// lent spare keycodes (ones with no keysym and no modifier role); a lent key
// keeps its keysym until the process ends, so a program reading its keys
// late still finds them, and is given back then (or when every spare key is
// lent and another one is needed).
struct Keyboard {
  Display* d = nullptr;
  int minCode = 0, maxCode = 0, perCode = 0;
  std::vector<KeySym> map;         // keysyms of every keycode, perCode each
  std::vector<KeyCode> spare;      // keycodes without any keysym
  std::map<KeySym, KeyCode> lent;  // keysyms put on spare keycodes
  KeyCode shift = 0;
  std::chrono::steady_clock::time_point lastStroke;

  ~Keyboard() {
    if (d == g_display && !g_lost) GiveBack(std::chrono::milliseconds(2000));
  }

  KeySym At(int code, int level) const { return map[static_cast<size_t>((code - minCode) * perCode + level)]; }

  // Reads the keyboard's mapping as it is now; false without XTest.
  bool Load(Display* display) {
    if (!XTestOn(display)) return false;
    if (d != display) lent.clear();  // a new connection: nothing is lent on it
    d = display;
    XDisplayKeycodes(d, &minCode, &maxCode);
    int count = maxCode - minCode + 1;
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(minCode), count, &perCode);
    if (!syms || perCode <= 0) {
      if (syms) XFree(syms);
      return false;
    }
    map.assign(syms, syms + count * perCode);
    XFree(syms);
    XModifierKeymap* mods = XGetModifierMapping(d);
    auto isModifier = [&](int code) {
      if (!mods) return false;
      for (int i = 0; i < 8 * mods->max_keypermod; ++i)
        if (mods->modifiermap[i] == code) return true;
      return false;
    };
    spare.clear();
    for (int code = maxCode; code >= minCode; --code) {
      bool empty = true;
      for (int level = 0; level < perCode && empty; ++level) empty = At(code, level) == NoSymbol;
      if (empty && !isModifier(code)) spare.push_back(static_cast<KeyCode>(code));
    }
    if (mods) XFreeModifiermap(mods);
    bool unused;
    shift = Find(XK_Shift_L, false, unused);
    return true;
  }

  // The keycode for a keysym and whether it needs SHIFT; 0 when none.
  KeyCode Find(KeySym ks, bool allowShift, bool& needShift) const {
    if (auto it = lent.find(ks); it != lent.end()) {
      needShift = false;
      return it->second;
    }
    for (int level = 0; level < std::min(perCode, allowShift ? 2 : 1); ++level)
      for (int code = minCode; code <= maxCode; ++code)
        if (At(code, level) == ks) {
          needShift = level == 1;
          return static_cast<KeyCode>(code);
        }
    return 0;
  }

  void SetKey(KeyCode code, KeySym ks) {
    std::vector<KeySym> syms(static_cast<size_t>(perCode), NoSymbol);
    if (ks != NoSymbol) std::fill(syms.begin(), syms.begin() + std::min(perCode, 2), ks);
    XChangeKeyboardMapping(d, code, perCode, syms.data(), 1);
    std::copy(syms.begin(), syms.end(), map.begin() + (code - minCode) * perCode);
  }

  // Gives the lent keys back once `grace` has passed since the last
  // keystroke, so that programs have read the mapping that typed them.
  void GiveBack(std::chrono::milliseconds grace) {
    if (lent.empty()) return;
    XSync(d, False);
    auto wait = lastStroke + grace - std::chrono::steady_clock::now();
    if (wait > wait.zero()) std::this_thread::sleep_for(wait);
    for (auto& [ks, code] : lent) {
      SetKey(code, NoSymbol);
      spare.push_back(code);
    }
    lent.clear();
    XSync(d, False);
  }

  KeyCode Lend(KeySym ks) {
    std::vector<KeyCode> free;
    for (KeyCode code : spare)
      if (At(code, 0) == NoSymbol) free.push_back(code);
    if (free.empty()) {
      GiveBack(std::chrono::milliseconds(500));
      for (KeyCode code : spare)
        if (At(code, 0) == NoSymbol) free.push_back(code);
    }
    if (free.empty()) return 0;
    KeyCode code = free.front();
    SetKey(code, ks);
    lent[ks] = code;
    XSync(d, False);
    return code;
  }

  KeyCode Key(KeySym ks, bool allowShift, bool& needShift) {
    needShift = false;
    if (KeyCode code = Find(ks, allowShift, needShift)) return code;
    return Lend(ks);
  }

  void Fake(KeyCode code, bool down) {
    XTest()->fakeKey(d, code, down ? True : False, CurrentTime);  // loaded by Load
    XFlush(d);
    lastStroke = std::chrono::steady_clock::now();
  }
};

Keyboard& TheKeyboard() {
  static Keyboard keyboard;
  return keyboard;
}

}  // namespace

struct Typist::State {
  Keyboard* k = nullptr;  // nothing when keys cannot be typed
};

Typist::Typist() : s_(new State) {
  Display* d = Dpy();
  if (d && TheKeyboard().Load(d)) s_->k = &TheKeyboard();
}

Typist::~Typist() {
  if (s_->k && !g_lost) XSync(s_->k->d, False);
  delete s_;
}

bool Typist::Press(uint32_t keysym) {
  if (!s_->k || g_lost) return false;
  bool needShift;
  KeyCode code = s_->k->Key(keysym, false, needShift);
  if (!code) return false;
  s_->k->Fake(code, true);
  return true;
}

bool Typist::Release(uint32_t keysym) {
  if (!s_->k || g_lost) return false;
  bool needShift;
  KeyCode code = s_->k->Key(keysym, false, needShift);
  if (!code) return false;
  s_->k->Fake(code, false);
  return true;
}

bool Typist::Type(uint32_t keysym, int64_t count, bool withShiftLevel, const std::function<bool()>& stop) {
  if (!s_->k || g_lost) return false;
  Keyboard& k = *s_->k;
  bool needShift = false;
  KeyCode code = k.Key(keysym, withShiftLevel, needShift);
  if (!code) return false;
  bool shift = needShift && k.shift;
  if (shift) k.Fake(k.shift, true);
  for (int64_t i = 0; i < count && !g_lost; ++i) {
    if ((i & 63) == 63 && stop && stop()) break;
    k.Fake(code, true);
    k.Fake(code, false);
  }
  if (shift) k.Fake(k.shift, false);
  XSync(k.d, False);
  return !g_lost;
}

uint32_t KeysymOfVirtualKey(uint8_t vk) {
  if (vk >= 0x70 && vk <= 0x7F) return XK_F1 + (vk - 0x70);
  switch (vk) {
    case 0x03: return XK_Break;
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0C: return XK_Clear;
    case 0x0D: return XK_Return;
    case 0x10: return XK_Shift_L;
    case 0x11: return XK_Control_L;
    case 0x12: return XK_Alt_L;
    case 0x14: return XK_Caps_Lock;
    case 0x19: return XK_Zenkaku_Hankaku;
    case 0x1B: return XK_Escape;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2C: return XK_Print;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x2F: return XK_Help;
    case 0x90: return XK_Num_Lock;
    case 0x91: return XK_Scroll_Lock;
    default: return 0;
  }
}

uint32_t KeysymOfCodepoint(uint32_t cp) {
  switch (cp) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0A:
    case 0x0D: return XK_Return;
    case 0x1B: return XK_Escape;
    default: break;
  }
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp > 0x10FFFF) return 0;
  if (cp < 0x100) return cp;
  return 0x01000000u | cp;
}

}  // namespace miro::xwin
