#!/usr/bin/env bash
# Times the same work in this runtime, Tcl 8.6, Lua 5.4 and Python 3, and
# prints a Markdown table: the best of RUNS wall-clock times for each, with
# each other language's time as a ratio to this runtime's.
#
#   bench/run.sh [workload...]        (default: every workload)
#
# MIROSOKA_BIN   a built runtime to time (default: build and use build/mirosoka)
# MIROSOKA_BEFORE another built runtime (an earlier commit's) timed in the same
#                run, in a column of its own after mirosoka's
# RUNS           runs per measurement, best one counts (default 3)
# BENCH_TIMEOUT  seconds one run may take (default 120)
set -euo pipefail
cd "$(dirname "$0")/.."
bench_dir=$PWD/bench

RUNS=${RUNS:-3}
BENCH_TIMEOUT=${BENCH_TIMEOUT:-120}
TIMEFORMAT=%3R

WORKLOADS=(startup straight concat loop call append strings table)
declare -A DESCRIPTION=(
  [startup]="start-up: one message"
  [straight]="straight-line: 100000 lines of arithmetic"
  [concat]="concatenation: 100000 lines of S=S&\"x\""
  [loop]="counted loop: 10^6 iterations of A=A+1"
  [call]="user function: 10^5 calls"
  [append]="appending in a loop: 2*10^5 times S=S&\"ab\""
  [strings]="string commands: 10^5 cuts, searches and replaces"
  [table]="table: 10^5 rows built, sorted and searched"
)
# What the runtime must support to run a workload; while it cannot, its
# failure is shown as this note rather than as an error.
declare -A NEEDS=(
  [loop]="needs loops"
  [call]="needs loops"
)

LANGS=(mirosoka tcl lua python)
declare -A EXT=([mirosoka]=mrk [before]=mrk [tcl]=tcl [lua]=lua [python]=py)

log() { echo "$*" >&2; }

if [[ -z ${MIROSOKA_BIN:-} ]]; then
  bash scripts/setup.sh >&2
  bash scripts/build.sh >&2
  MIROSOKA_BIN=$PWD/${BUILD_DIR:-build}/mirosoka
fi
MIROSOKA_BIN=$(realpath -e "$MIROSOKA_BIN")
if [[ -n ${MIROSOKA_BEFORE:-} ]]; then
  MIROSOKA_BEFORE=$(realpath -e "$MIROSOKA_BEFORE")
  LANGS=(mirosoka before tcl lua python)
fi
# The interpreter itself, not a wrapper script in front of it (pyenv's shim
# would add its own start-up time to every run).
PYTHON=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null || echo python3)

command_for() { # lang file; sets CMD
  case $1 in
    mirosoka) CMD=("$MIROSOKA_BIN" -console "$2") ;;
    before) CMD=("$MIROSOKA_BEFORE" -console "$2") ;;
    tcl) CMD=(tclsh8.6 "$2") ;;
    lua) CMD=(lua5.4 "$2") ;;
    python) CMD=("$PYTHON" "$2") ;;
  esac
}

version_of() {
  case $1 in
    mirosoka) echo mirosoka ;;
    before) echo "mirosoka before" ;;
    tcl) echo "tclsh $(echo 'puts [info patchlevel]' | tclsh8.6 2>/dev/null || echo '?')" ;;
    lua) lua5.4 -v 2>/dev/null | awk '{ print "lua " $2 }' || echo "lua ?" ;;
    python) "$PYTHON" --version 2>/dev/null | awk '{ print "python " $2 }' || echo "python ?" ;;
  esac
}

# Puts the workload's four programs and its expected output into folder $2;
# the .mrk program is converted to CP932.
prepare() { # workload dir
  local source=$bench_dir/$1
  if [[ -f $source/gen.sh ]]; then
    bash "$source/gen.sh" "$2"
  else
    cp "$source/$1".* "$source/expected" "$2/"
  fi
  iconv -f UTF-8 -t CP932 "$2/$1.mrk" >"$2/$1.cp932"
  mv "$2/$1.cp932" "$2/$1.mrk"
}

# Prints the best time in seconds, or "!" followed by why there is none.
measure() { # dir lang file
  local dir=$1 best="" status seconds i
  local -a CMD
  command_for "$2" "$3"
  if ! command -v "${CMD[0]}" >/dev/null; then
    echo "!not installed"
    return
  fi
  for ((i = 0; i < RUNS; i++)); do
    status=0
    {
      time (cd "$dir" && timeout -k 5 "$BENCH_TIMEOUT" "${CMD[@]}" \
        >"$dir/stdout" 2>"$dir/stderr" </dev/null)
    } 2>"$dir/time" || status=$?
    if ((status == 124)); then
      echo "!timed out"
      return
    elif ((status != 0)); then
      echo "!failed (status $status)"
      return
    elif ! tr -d '\r' <"$dir/stdout" | cmp -s - "$dir/expected"; then
      echo "!wrong output"
      return
    fi
    seconds=$(<"$dir/time")
    if [[ -z $best ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds
    fi
  done
  echo "$best"
}

cell() { # result mirosoka-result
  local result=$1 base=$2
  if [[ $result == !* ]]; then
    echo "${result#!}"
  elif [[ $base == !* || $base == mirosoka ]]; then
    echo "$result s"
  else
    awk -v t="$result" -v b="$base" \
      'BEGIN { if (b > 0) printf "%s s (%.2fx)", t, t / b; else printf "%s s", t }'
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

selected=("$@")
((${#selected[@]})) || selected=("${WORKLOADS[@]}")

header="| workload |"
rule="|---|"
for lang in "${LANGS[@]}"; do
  header+=" $(version_of "$lang") |"
  rule+="---:|"
done
rows=()
for workload in "${selected[@]}"; do
  [[ -n ${DESCRIPTION[$workload]:-} ]] || {
    log "unknown workload: $workload (known: ${WORKLOADS[*]})"
    exit 2
  }
  dir=$work/$workload
  mkdir -p "$dir"
  prepare "$workload" "$dir"
  base=""
  row="| ${DESCRIPTION[$workload]} |"
  for lang in "${LANGS[@]}"; do
    log "running $workload in $lang ..."
    result=$(measure "$dir" "$lang" "$workload.${EXT[$lang]}")
    if [[ $lang == mirosoka ]]; then
      if [[ $result == !* ]]; then
        log "  mirosoka: ${result#!}: $(head -c 300 "$dir/stderr")"
        [[ -n ${NEEDS[$workload]:-} ]] && result="!${NEEDS[$workload]}"
      fi
      base=$result
      row+=" $(cell "$result" mirosoka) |"
    else
      row+=" $(cell "$result" "$base") |"
    fi
  done
  rows+=("$row")
done

echo "Best of $RUNS runs, wall-clock seconds; (Nx) = that time / mirosoka's time."
echo
echo "$header"
echo "$rule"
printf '%s\n' "${rows[@]}"
