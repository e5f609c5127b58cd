#!/usr/bin/env bash
# End to end under a real X server: a program asks with 尋ねる, xdotool
# types into the real input box and presses Return, and the program writes
# the answer with its type.
#
#   ask_dialog.sh <mirosoka binary> [screenshot.png folder]
set -uo pipefail

bin=$(realpath -e "$1") || exit 2
shots=${2:-}
root=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXXXX") || exit 2
xvfb_pid=
program_pid=
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

# A free display number: Xvfb picks it and writes it to a descriptor.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$root/display" >"$root/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 100); do
  display=$(tr -d '\n' <"$root/display")
  [[ -n $display ]] && break
  sleep 0.1
done
[[ -n $display ]] || { echo "Xvfb did not start"; cat "$root/xvfb.log"; exit 1; }
export DISPLAY=:$display

mkdir -p "$root/run"
iconv -f UTF-8 -t CP932 >"$root/run/ask.mrk" <<'PROGRAM'
ダイアログタイトル=「xvfb-ask」
「名前は？」と、尋ねる。
答え=それ
表示出力先は「answer.txt」
(答え&「:」&(「 」&答え=答え))を、表示。
おわり。
PROGRAM

(cd "$root/run" && exec env -u MIROSOKA_ANSWERS -u MIROSOKA_CONSOLE \
  HOME="$root" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
  XDG_RUNTIME_DIR="$root" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  timeout -k 5 30 "$bin" ask.mrk) &
program_pid=$!

window=$(timeout 15 xdotool search --sync --onlyvisible --name '^xvfb-ask$' | head -1)
[[ -n $window ]] || { echo "the input box did not appear"; exit 1; }
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool type --delay 20 'Taro 12'
[[ -n $shots ]] && sleep 0.5 && xwd -root -silent >"$shots/ask_dialog.xwd" 2>/dev/null
xdotool key Return

wait "$program_pid"
status=$?
program_pid=
[[ $status == 0 ]] || { echo "the program ended with status $status"; exit 1; }
expected=$'Taro 12:0\r'
actual=$(iconv -f CP932 -t UTF-8 "$root/run/answer.txt")
if [[ $actual != "$expected" ]]; then
  echo "answer.txt: expected '$expected', got '$actual'"
  exit 1
fi
echo "ok"
