#!/usr/bin/env bash
# A screenshot of the main window through the X server holds the image
# part's pixels exactly as the reviewed fixture image_widget.ppm has them
# (regenerate: MIROSOKA_SHOT_OUT=file.ppm writes the part's region).
source "$(dirname "$0")/lib.sh"
tools=$(dirname "$0")/../tools
start_xvfb
start_program "$(dirname "$0")/image_widget.mrk"
win=$(find_window "絵てすと")
for _ in $(seq 100); do
  [[ -s $work/run/out.txt ]] && break
  sleep 0.1
done
sleep 0.5
xwd -silent -id "$win" -out "$work/shot.xwd" || fail "xwd failed"
if [[ -n ${MIROSOKA_SHOT_OUT:-} ]]; then
  python3 "$tools/xwd_region.py" "$work/shot.xwd" "$MIROSOKA_SHOT_OUT" ${MIROSOKA_SHOT_REGION:-0 0 200 150}
fi
python3 "$tools/xwd_region.py" "$work/shot.xwd" "$(dirname "$0")/image_widget.ppm" ||
  fail "the image part differs from image_widget.ppm"
