#!/usr/bin/env bash
# The spreadsheet's paste reads the real clipboard: a private Xvfb server,
# xclip owning the clipboard with tab-separated Japanese text, and the
# runtime in GUI mode running paste.mrk, whose CSV result is compared.
#
#   paste_under_xvfb.sh <mirosoka binary>
set -uo pipefail

bin=$(realpath -e "$1") || exit 2
here=$(dirname "$(realpath -e "$0")")
for tool in Xvfb xclip iconv; do
  command -v $tool >/dev/null || { echo "paste_under_xvfb: $tool is missing (scripts/setup.sh)"; exit 1; }
done

root=$(mktemp -d "${TMPDIR:-/tmp}/mrk-paste.XXXXXXXX") || exit 2
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

exec 3>"$root/display"
Xvfb -displayfd 3 -noreset -screen 0 800x600x24 -nolisten tcp >"$root/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -s $root/display ]] && break; sleep 0.1; done
[[ -s $root/display ]] || { echo "Xvfb did not start"; cat "$root/xvfb.log"; exit 1; }
export DISPLAY=:$(head -1 "$root/display")

printf '品名\t値段\nりんご\t120\n' >"$root/clip.txt"
xclip -quiet -selection clipboard -i "$root/clip.txt" >/dev/null 2>&1 &
pids+=($!)
sleep 0.3

mkdir -p "$root/run" "$root/home"
iconv -f UTF-8 -t CP932 "$here/paste.mrk" >"$root/run/paste.mrk"
(cd "$root/run" && HOME="$root/home" XDG_CONFIG_HOME="$root/home" XDG_DATA_HOME="$root/home" \
  MIROSOKA_CONSOLE=0 MIROSOKA_CONFIRM=yes timeout -k 5 30 "$bin" paste.mrk) || { echo "the runtime failed: $?"; exit 1; }

printf ',,\r\n,品名,値段\r\n,りんご,120\r\n,,\r\n' | iconv -f UTF-8 -t CP932 >"$root/want.csv"
if ! cmp "$root/want.csv" "$root/run/貼り付け.csv"; then
  iconv -f CP932 -t UTF-8 "$root/run/貼り付け.csv" | od -c | head
  exit 1
fi
echo "paste: the clipboard reached the sheet"
