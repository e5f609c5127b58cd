#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit tests and
# program tests) through CTest; then builds the sanitizer configuration
# (AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/) and runs
# the unit tests and program tests again under it (see docs/testing.md).
# Exits with CTest's status for every test but the sound tests, whose
# result is reported only. SANITIZER_RUN=0 skips the sanitizer run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

build_dir=${BUILD_DIR:-build}
# Program tests set their own 60 s limit; this one covers everything else.
# Tests labelled "sound" play into a PulseAudio null sink and depend on the
# machine's audio stack; they run afterwards and report their result without
# deciding the exit status.
status=0
ctest --test-dir "$build_dir" --output-on-failure -j2 \
  --timeout 120 --no-tests=error -LE '^sound$' || status=$?
if ! ctest --test-dir "$build_dir" --output-on-failure --timeout 120 -L '^sound$'; then
  echo "test.sh: the sound tests failed (not counted: they need a working audio stack)" >&2
fi

if [[ ${SANITIZER_RUN:-1} != 0 ]]; then
  asan_dir=${ASAN_BUILD_DIR:-build-asan}
  BUILD_DIR=$asan_dir SANITIZE=1 bash scripts/build.sh
  bash scripts/sanitizer-tests.sh "$asan_dir" || status=$?
fi
exit "$status"
