# Helpers of the end-to-end tests: a private Xvfb server and the runtime
# started on it with a private home. Sourced by the tests; each test gets
# the runtime as $1 and leaves its temporary folder behind on failure only.
set -uo pipefail

bin=$(realpath -e "$1") || exit 2
work=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXXXX") || exit 2
xvfb_pid=
cleanup() {
  [[ -n ${run_pid:-} ]] && kill "$run_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Reports a failure with what the program wrote on standard error.
fail() {
  echo "FAIL: $*" >&2
  if [[ -s $work/stderr ]]; then
    echo "--- program stderr:" >&2
    head -c 3000 "$work/stderr" >&2
  fi
  exit 1
}

# Starts Xvfb on a display it picks itself and exports DISPLAY. -noreset:
# without it the server resets when its last client (the readiness probe)
# leaves, and a program connecting during the reset is refused.
start_xvfb() {
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  [[ -s $work/display ]] || fail "Xvfb did not start"
  export DISPLAY=":$(tr -d ' \n' <"$work/display")"
  for _ in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "no X server on $DISPLAY"
}

# Runs the program (UTF-8 text, converted) in GUI mode in the background.
start_program() {
  local source=$1
  mkdir -p "$work/run" "$work/home"
  iconv -f UTF-8 -t CP932 "$source" >"$work/run/prog.mrk" || fail "cannot convert $source"
  (
    cd "$work/run" &&
      exec env -u WAYLAND_DISPLAY -u MIROSOKA_CONSOLE -u MIROSOKA_EVENTS \
        HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
        XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home" LC_ALL=C.UTF-8 ${MIROSOKA_QT_DEBUG:+MIROSOKA_QT_DEBUG=1} \
        "$bin" prog.mrk
  ) >"$work/stdout" 2>"$work/stderr" &
  run_pid=$!
}

# The id of the first window whose title is given, waiting up to 10 s.
find_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [[ -n $id ]] && { echo "$id"; return 0; }
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "no window titled $1"
}

# Waits up to $2 seconds (default 10) for the program to end; its status.
wait_program() {
  local limit=${1:-10} i
  for i in $(seq $((limit * 10))); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$run_pid" 2>/dev/null; then
    fail "the program still runs after $limit s"
  fi
  wait "$run_pid"
  local status=$?
  run_pid=
  return $status
}
