#!/usr/bin/env bash
# The task-tray icon on a real X server: while the icon shows in a tray the
# main window leaves the taskbar (_NET_WM_STATE_SKIP_TASKBAR); with no tray
# the icon's state is kept and the window keeps its button until a tray
# comes. Without a window manager the window's own property carries the
# state; under one (openbox) the window manager sets it when asked, or
# reads it when it maps the window.
source "$(dirname "$0")/lib.sh"
command -v trayer >/dev/null || fail "trayer is missing (scripts/setup.sh installs it)"
command -v openbox >/dev/null || fail "openbox is missing (scripts/setup.sh installs it)"
unset DBUS_SESSION_BUS_ADDRESS  # the icon goes to the X11 tray, not to a bus
start_xvfb
start_program "$(dirname "$0")/tray_taskbar.mrk"
win=$(find_window "とれいてすと")

tray_pid=
start_tray() {
  trayer --edge top --align right --widthtype pixel --width 64 --height 24 >>"$work/tray.log" 2>&1 &
  tray_pid=$!
}
stop_tray() {
  kill "$tray_pid" 2>/dev/null
  wait "$tray_pid" 2>/dev/null
  tray_pid=
}
wm_pid=
trap 'stop_tray; [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null; cleanup' EXIT

states() { xprop -id "$win" _NET_WM_STATE 2>/dev/null; }
# Waits up to 10 s for the window to be off the taskbar (yes) or on it (no).
expect_skip() {
  local i
  for i in $(seq 100); do
    if states | grep -q _NET_WM_STATE_SKIP_TASKBAR; then
      [[ $1 == yes ]] && return 0
    else
      [[ $1 == no ]] && return 0
    fi
    sleep 0.1
  done
  fail "$2: $(states)"
}
# Waits up to 10 s for the tray to hold the program's icon (a window of
# its class): the tray takes it in after the icon asked to be docked.
icon_in_tray() {
  local t
  for _ in $(seq 100); do
    for t in $(xdotool search --class trayer 2>/dev/null); do
      xwininfo -tree -id "$t" 2>/dev/null | grep -q '("mirosoka" "mirosoka")' && return 0
    done
    sleep 0.1
  done
  return 1
}

# No tray: the icon waits, the button stays.
sleep 1.5
expect_skip no "left the taskbar with no tray"
# A tray comes: the icon shows in it and the button goes.
start_tray
expect_skip yes "still on the taskbar with a tray"
icon_in_tray || fail "the icon is not in the tray"
# The tray goes: the button comes back; another tray takes the icon again.
stop_tray
expect_skip no "off the taskbar after the tray went"

# Under a window manager, which keeps the states of mapped windows.
openbox --sm-disable >"$work/wm.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
start_tray
expect_skip yes "still on the taskbar under the window manager"
icon_in_tray || fail "the icon is not in the second tray"
# The program turns the icon off: back on the taskbar.
xdotool mousemove --window "$win" 60 25 click 1
expect_skip no "off the taskbar after the icon was turned off"
xdotool mousemove --window "$win" 60 75 click 1
wait_program 10 || fail "exit status $?"

# With the tray there from the start, the window is off the taskbar from
# its first showing (the state is given before it is mapped).
start_program "$(dirname "$0")/tray_taskbar.mrk"
find_window "とれいてすと" >/dev/null
# The icon's window in the tray bears the same title: the main window is
# the wide one.
win=
for _ in $(seq 50); do
  for id in $(xdotool search --onlyvisible --name "^とれいてすと\$" 2>/dev/null); do
    (($(xwininfo -id "$id" | awk '/Width:/ {print $2}') > 100)) && win=$id
  done
  [[ -n $win ]] && break
  sleep 0.1
done
[[ -n $win ]] || fail "no main window in the second run"
expect_skip yes "on the taskbar when the tray was there from the start"
xdotool mousemove --window "$win" 60 75 click 1
wait_program 10 || fail "exit status $?"
