# expect_log NAME FILE: the log of test window NAME (after its "ready"
# line) must become FILE within 5 s.
expect_log() {
  local log=$MRK_TESTWIN_LOGS/$1.log i
  for i in $(seq 50); do
    tail -n +2 "$log" | cmp -s - "$2" && return 0
    sleep 0.1
  done
  diff -u --label "expected $1" --label "actual $1" "$2" <(tail -n +2 "$log")
  return 1
}
