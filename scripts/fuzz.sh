#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a name from fuzz/CMakeLists.txt (program_text, regex, ...);
# `scripts/fuzz.sh list` lists them. Builds the target in build-fuzz/ first
# (FUZZ_BUILD_DIR picks another folder). The corpus grows in
# build-fuzz/corpus/TARGET, seeded from the test files that fuzz/TARGET.seeds
# names and from fuzz/corpus/TARGET; findings land in
# build-fuzz/findings/TARGET/ and end the run with a non-zero status. Keep a
# finding's input in fuzz/corpus/TARGET/ and as a test once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s globstar nullglob

targets() { sed -n 's/^mirosoka_fuzz_target(\([a-z0-9_]*\) .*/\1/p' fuzz/CMakeLists.txt; }
if [[ ${1:-} == list ]]; then targets; exit 0; fi
if [[ $# -lt 2 ]]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]  (scripts/fuzz.sh list)" >&2
  exit 2
fi
target=$1 seconds=$2
shift 2
if ! targets | grep -qx "$target"; then
  echo "fuzz.sh: no target \"$target\" (see scripts/fuzz.sh list)" >&2
  exit 2
fi

build_dir=$(realpath -m "${FUZZ_BUILD_DIR:-build-fuzz}")
bash scripts/fuzz-setup.sh
# One build at a time in the folder: several targets may be started at once.
flock "$build_dir/.build.lock" cmake --build "$build_dir" --parallel "${FUZZ_JOBS:-2}" --target "fuzz_$target"

# Seeds from the tests, copied once (program texts as CP932, as the
# runtime reads them).
seeds=$build_dir/seeds/$target
if [[ ! -d $seeds ]]; then
  mkdir -p "$seeds.tmp"
  i=0
  if [[ -f fuzz/$target.seeds ]]; then
    while read -r pattern; do
      [[ -z $pattern || $pattern == \#* ]] && continue
      for file in $pattern; do
        [[ -f $file ]] || continue
        i=$((i + 1))
        out=$seeds.tmp/$i-$(basename "$file")
        if [[ $file == *.mrk ]] && iconv -f UTF-8 -t CP932 "$file" >"$out" 2>/dev/null; then continue; fi
        cp "$file" "$out"
      done
    done <"fuzz/$target.seeds"
  fi
  mv "$seeds.tmp" "$seeds"
fi

corpus=$build_dir/corpus/$target
findings=$build_dir/findings/$target
mkdir -p "$corpus" "$findings"
options=()
[[ -f fuzz/$target.options ]] && mapfile -t options < <(grep -v '^#' "fuzz/$target.options")
[[ -f fuzz/$target.dict ]] && options+=("-dict=$PWD/fuzz/$target.dict")
dirs=("$corpus" "$seeds")
[[ -d fuzz/corpus/$target ]] && dirs+=("$PWD/fuzz/corpus/$target")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec nice "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2560 \
  -malloc_limit_mb=1024 -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/" \
  "${options[@]}" "$@" "${dirs[@]}"
