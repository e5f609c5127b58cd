#!/usr/bin/env bash
# The program's window, found by its title, is clicked and typed into from
# outside through a real X server.
source "$(dirname "$0")/lib.sh"
start_xvfb
start_program "$(dirname "$0")/click_and_type.mrk"
win=$(find_window "xvfbてすと")
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
xdotool mousemove --window "$win" 60 25 click 1
sleep 0.3
xdotool type --delay 30 "hello"
xdotool key Return
sleep 0.3
xdotool mousemove --window "$win" 40 70 click 1
wait_program 10 || fail "exit status $?"
expected=$'改行キー\r\n入力:hello\r\n30,10\r\n'
actual=$(iconv -f CP932 -t UTF-8 "$work/run/out.txt"; echo x)
[[ ${actual%x} == "$expected" ]] || fail "out.txt is $(printf %q "${actual%x}")"
