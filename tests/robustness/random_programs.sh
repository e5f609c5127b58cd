#!/usr/bin/env bash
# Runs seeded random programs (fragments of the language mixed with stray
# bytes, zero bytes and cut-off characters) in console mode. Each must end by
# itself: status 0, or status 1 with a decorated message on standard error;
# never a crash or a hang.
set -u
bin=$1
count=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
for seed in $(seq 1 "$count"); do
  python3 "$here/random_program.py" "$seed" > "r$seed.mrk"
  env -u DISPLAY -u WAYLAND_DISPLAY MIROSOKA_CONSOLE=1 QT_QPA_PLATFORM=offscreen \
    timeout 20 "$bin" "r$seed.mrk" > out.txt 2> err.txt < /dev/null
  status=$?
  if [ "$status" -eq 0 ]; then continue; fi
  if [ "$status" -eq 1 ] && python3 -c '
import sys
first = open("err.txt", "rb").read().decode("utf-8", "replace")
sys.exit(0 if first.startswith(("[エラー]", "[注　意]")) else 1)'; then
    continue
  fi
  echo "seed $seed: status $status"
  head -c 300 err.txt
  echo
  failed=$((failed + 1))
done
echo "$((count - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
