#!/usr/bin/env bash
# SIGTERM ends a program whose message box is open, within a second.
source "$(dirname "$0")/lib.sh"
start_xvfb
start_program "$(dirname "$0")/sigterm_dialog.mrk"
find_window "しぐなる" >/dev/null
for _ in $(seq 50); do
  [[ $(xdotool search --onlyvisible --name . 2>/dev/null | wc -l) -ge 2 ]] && break
  sleep 0.1
done
sleep 0.3
kill -TERM "$run_pid"
wait_program 1
status=$?
[[ $status == 143 ]] || fail "exit status $status, expected 143; stderr: $(cat "$work/stderr")"
