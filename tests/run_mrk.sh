#!/usr/bin/env bash
# Runs one program test and compares what it did with what is expected.
#
#   run_mrk.sh <mirosoka binary> <tests/programs/family/name.mrk>
#
# The program is kept in UTF-8 and converted to CP932 into a private folder
# under the same file name, then run there in console mode. Files beside it:
#   name.out     expected standard output (required unless name.err exists)
#   name.err     expected standard error (not compared when absent)
#   name.status  expected exit status (default 0)
#   name.in      standard input (default: empty)
#   name.env     VAR=value lines exported for the run (LC_ALL, MIROSOKA_*...)
#   name.args    the command line, one argument per line; {prog} stands for
#                the program file (default: just the program file)
#   name.files/  copied as is into the run folder before the run
#   name.check   bash script run afterwards in the run folder with the
#                binary as $1 and the test's source folder as $2
#   name.log     expected dialog log (MIROSOKA_DIALOG_LOG): each dialog's kind,
#                prompt and answer, in both modes
# With MRK_GUI=1 the program runs in GUI mode on Qt's offscreen platform
# (MIROSOKA_CONSOLE=0), its real dialogs answered by MIROSOKA_ANSWERS; then
# only the dialog log and the exit status are compared.
# In .env and .args, {dir} stands for the run folder, {src} for the test's
# source folder, {bindir} for the binary's folder (where the build puts the
# test plug-ins), and in .env {nl} for a line break.
# Output is compared byte for byte: in console mode the runtime writes UTF-8.
set -uo pipefail

# The sanitizer run gives slower programs more time (MRK_RUN_SECONDS).
RUN_SECONDS=${MRK_RUN_SECONDS:-30}

die() {
  echo "run_mrk: $*" >&2
  exit 2
}

(($# == 2)) || die "usage: run_mrk.sh <mirosoka binary> <file.mrk>"
bin=$(realpath -e "$1") || die "no such binary: $1"
program=$(realpath -e "$2") || die "no such program: $2"
src_dir=$(dirname "$program")
name=$(basename "$program" .mrk)
stem=$src_dir/$name
[[ -f $stem.out || -f $stem.err ]] || die "$stem.out is missing"

root=$(mktemp -d "${TMPDIR:-/tmp}/mrk.XXXXXXXX") || die "mktemp failed"
trap 'rm -rf "$root"' EXIT
run_dir=$root/run
home=$root/home
mkdir -p "$run_dir" "$home/config" "$home/data" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"

if [[ -d $stem.files ]]; then
  cp -a "$stem.files/." "$run_dir/" || die "cannot copy $stem.files"
fi
iconv -f UTF-8 -t CP932 "$program" >"$run_dir/$name.mrk" ||
  die "$program cannot be converted from UTF-8 to CP932"

substitute() {
  local text=$1
  text=${text//\{dir\}/$run_dir}
  text=${text//\{src\}/$src_dir}
  text=${text//\{bindir\}/${bin%/*}}
  printf '%s' "$text"
}

# "de_DE.UTF-8" is listed by `locale -a` as "de_DE.utf8".
has_locale() {
  local want have
  want=${1,,}
  want=${want//-/}
  while read -r have; do
    have=${have,,}
    [[ ${have//-/} == "$want" ]] && return 0
  done < <(locale -a)
  return 1
}

# The run sees a fixed, private environment: its own home and XDG folders,
# the C.UTF-8 locale, UTC, and no MIROSOKA_* or display from the caller
# (only the private X server named by MRK_DISPLAY, for the tests of other
# programs' windows).
unset_vars=(-u DISPLAY -u WAYLAND_DISPLAY)
while read -r var; do
  unset_vars+=(-u "$var")
done < <(compgen -e | grep '^MIROSOKA_')
run_env=(
  MIROSOKA_CONSOLE=1 QT_QPA_PLATFORM=offscreen
  ${MRK_NO_PREPARE:+MIROSOKA_NO_PREPARE=1}
  ${MRK_DISPLAY:+DISPLAY=$MRK_DISPLAY}
  ${MRK_GUI:+MIROSOKA_CONSOLE=0 MIROSOKA_ANSWERS=}
  LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime"
)
if [[ -f $stem.env ]]; then
  while IFS= read -r line || [[ -n $line ]]; do
    line=${line%$'\r'}
    [[ -z $line || $line == \#* ]] && continue
    var=${line%%=*}
    [[ $line == *=* && $var =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] ||
      die "$stem.env: not a VAR=value line: $line"
    value=$(substitute "${line#*=}")
    value=${value//\{nl\}/$'\n'}
    if [[ $var == LC_* || $var == LANG ]] && ! has_locale "$value"; then
      die "$stem.env: locale $value is not installed (scripts/setup.sh makes it)"
    fi
    run_env+=("$var=$value")
  done <"$stem.env"
fi

if [[ -f $stem.log ]]; then
  run_env+=("MIROSOKA_DIALOG_LOG=$root/dialog.log")
fi

args=("$name.mrk")
if [[ -f $stem.args ]]; then
  args=()
  while IFS= read -r line || [[ -n $line ]]; do
    line=${line%$'\r'}
    line=${line//\{prog\}/$name.mrk}
    args+=("$(substitute "$line")")
  done <"$stem.args"
fi

stdin=/dev/null
[[ -f $stem.in ]] && stdin=$stem.in

(
  cd "$run_dir" &&
    exec env "${unset_vars[@]}" "${run_env[@]}" \
      timeout -k 5 "$RUN_SECONDS" "$bin" "${args[@]}"
) <"$stdin" >"$root/stdout" 2>"$root/stderr"
status=$?

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

compare() { # expected-file actual-file what
  [[ -f $1 ]] || return 0
  if ! cmp -s "$1" "$2"; then
    fail "$3 differs"
    diff -u -a --label "expected $(basename "$1")" --label "actual $3" "$1" "$2"
  fi
}

expected_status=0
if [[ -f $stem.status ]]; then
  expected_status=$(tr -d ' \t\r\n' <"$stem.status")
fi
if ((status == 124)); then
  fail "timed out after $RUN_SECONDS s"
elif [[ $status != "$expected_status" ]]; then
  fail "exit status $status, expected $expected_status"
fi
if [[ -z ${MRK_GUI:-} ]]; then
  compare "$stem.out" "$root/stdout" stdout
  compare "$stem.err" "$root/stderr" stderr
fi
if [[ -f $stem.log ]]; then
  touch "$root/dialog.log"
  compare "$stem.log" "$root/dialog.log" "dialog log"
fi
if ((failed)) && [[ ! -f $stem.err && -s $root/stderr ]]; then
  echo "--- stderr (not compared) ---"
  cat "$root/stderr"
fi

if [[ -f $stem.check ]]; then
  if ! (cd "$run_dir" && env "${unset_vars[@]}" "${run_env[@]}" \
    bash "$stem.check" "$bin" "$src_dir"); then
    fail "$name.check failed"
  fi
fi

exit "$failed"
