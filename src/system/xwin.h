// Other programs' windows, the keyboard and the mouse, on X11 (XWayland
// too): the one layer over Xlib and XTest.
//
// A window handle is an X window id. Top-level windows are the windows a
// user sees as programs' windows: under a window manager the client
// windows inside its frames (found by their WM_STATE), without one the
// children of the root. Titles are _NET_WM_NAME, else WM_NAME; class names
// the class part of WM_CLASS. Rectangles are outer ones: the window with
// the frame the window manager announces in _NET_FRAME_EXTENTS, in root
// coordinates, right and bottom one past the window.
//
// The display named by DISPLAY is opened on first use and kept; without
// one every query finds nothing and every action does nothing. X errors
// (a window that went away) never end the process: the request just
// fails; a lost connection is dropped and opened again on the next use.
// Texts are UTF-8.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace miro::xwin {

using Handle = uint64_t;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct WindowClass {
  std::string instance, name;  // the two parts of WM_CLASS
};

// True when a display can be reached.
bool Available();

Handle Root();
bool Exists(Handle w);

// Top-level windows, front to back (visible or not).
std::vector<Handle> TopLevels();
// The direct children of a window, or all its descendants (depth first),
// front to back.
std::vector<Handle> Children(Handle parent, bool all);

std::string Title(Handle w);
bool SetTitle(Handle w, const std::string& title);
WindowClass ClassOf(Handle w);
bool IsVisible(Handle w);

std::optional<Rect> OuterRect(Handle w);

// What a shown window's own area (no frame) holds on the screen, children
// included: 0xFFRRGGBB per pixel, rows from the top. The parts of it that
// lie off the screen are white (of a window of more than 2^26 pixels, only
// its part on the screen is taken). Nothing when it is not shown.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
};
std::optional<Pixels> Grab(Handle w);
// Moves the window's outer top-left corner to (x, y), and when a size is
// given makes its outer size that (frame included).
bool MoveWindow(Handle w, int x, int y, std::optional<std::pair<int, int>> outerSize);

// The top-level window at a root point, or 0; the direct child of parent
// at a point inside parent (the parent's own coordinates), or 0.
Handle TopLevelAt(int x, int y);
Handle ChildAt(Handle parent, int x, int y);

// Asks for the window to come to the front with the keyboard focus; false
// when it cannot (not shown, and not a window the window manager keeps).
bool RequestActivation(Handle w);
// The top-level window that has the keyboard focus, or 0.
Handle ActiveWindow();

// Turns one EWMH state of one of our own top-level windows on or off
// (such as "_NET_WM_STATE_SKIP_TASKBAR"), the other states kept: asked of
// the window manager when one keeps the states; written into the window's
// own _NET_WM_STATE when there is none, and for a window not mapped yet,
// whose states the window manager reads when it takes the window in.
bool SetWindowState(Handle w, const std::string& state, bool on);

std::optional<std::pair<int, int>> PointerPosition();
bool MovePointer(int x, int y);
// Button 1 pressed and released where the pointer is.
bool ClickPointer();
// A button-1 press and release sent to the window at its (0, 0).
bool SendClick(Handle w);

// One keyboard key for the strokes of key texts: a keysym pressed or let
// go, with SHIFT around it when its key needs it for this symbol. A
// keysym the keyboard has no key for is put on a spare key for the time
// of the typing. False when the display is gone or no key can carry it.
class Typist {
 public:
  Typist();
  ~Typist();  // gives the spare keys back
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;

  bool Press(uint32_t keysym);
  bool Release(uint32_t keysym);
  // Press and release, count times; stop() is asked between strokes.
  bool Type(uint32_t keysym, int64_t count, bool withShiftLevel, const std::function<bool()>& stop);

 private:
  struct State;
  State* s_;
};

// The keysym of a Windows virtual key (0 when none), and of a Unicode
// character.
uint32_t KeysymOfVirtualKey(uint8_t vk);
uint32_t KeysymOfCodepoint(uint32_t cp);

}  // namespace miro::xwin
