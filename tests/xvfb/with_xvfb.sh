#!/usr/bin/env bash
# Runs a command under a private Xvfb with two test windows on it:
#
#   with_xvfb.sh [--wm] <testwin binary> <command...>
#
# With --wm a window manager (openbox) runs too, so the windows sit in
# frames; where openbox is missing the test reports itself skipped (77).
# The display's name goes to the command as MRK_DISPLAY (run_mrk.sh hands it
# to the program as DISPLAY); the windows' logs are "$MRK_TESTWIN_LOGS"/one.log
# and two.log (see testwin.c). Everything started here is stopped at the end.
set -uo pipefail

wm=
if [[ $1 == --wm ]]; then
  wm=openbox
  shift
  command -v openbox >/dev/null || { echo "with_xvfb: openbox is missing"; exit 77; }
fi
testwin=$1
shift
command -v Xvfb >/dev/null || { echo "with_xvfb: Xvfb is missing (scripts/setup.sh installs it)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXXXX") || exit 2
pids=()
# The windows first, then the server.
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number.
exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp +extension XTEST \
  >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || { echo "with_xvfb: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 2; }
export MRK_DISPLAY=":$(tr -d '\n' <"$work/display")"
export MRK_TESTWIN_LOGS=$work

if [[ -n $wm ]]; then
  mkdir -p "$work/home"
  DISPLAY=$MRK_DISPLAY HOME=$work/home openbox --sm-disable >"$work/wm.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    DISPLAY=$MRK_DISPLAY xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi

# One after the other, so that the second is in front.
show() { # name, then testwin's arguments after its log
  local log=$work/$1.log
  shift
  DISPLAY=$MRK_DISPLAY "$testwin" "$log" "$@" 2>>"$work/testwin.log" &
  pids+=($!)
  for _ in $(seq 200); do
    grep -qx ready "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "with_xvfb: window $log did not show" >&2
  cat "$work/testwin.log" "$work/wm.log" >&2 2>/dev/null
  exit 2
}
show one "テスト窓一" "MiroTestOne" 100 100 300 200
show two "テスト窓二" "MiroTestTwo" 500 300 200 150 4,4,24,4

"$@"
