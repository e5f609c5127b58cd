#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit tests and
# program tests) through CTest, then again under the sanitizers. Exits with CTest's
# status for every test but the sound tests, whose result is reported only.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

build_dir=${BUILD_DIR:-build}
# Program tests set their own 60 s limit; this one covers everything else.
# Tests labelled "sound" play into a PulseAudio null sink and depend on the
# machine's audio stack; they run afterwards and report their result without
# deciding the exit status. A test that fails is run once more and fails the
# run only when it fails again: the network tests bind fixed loopback ports
# and the browser and X server tests start heavy processes, and both have
# failed once under a loaded machine (CTest prints every failed try).
status=0
ctest --test-dir "$build_dir" --output-on-failure -j2 --repeat until-pass:2 \
  --timeout 120 --no-tests=error -LE '^sound$' || status=$?
if ! ctest --test-dir "$build_dir" --output-on-failure --timeout 120 -L '^sound$'; then
  echo "test.sh: the sound tests failed (not counted: they need a working audio stack)" >&2
fi

# Step "sanitizers": the AddressSanitizer + UndefinedBehaviorSanitizer build
# (build-asan/) and the tests scripts/sanitizer-tests.sh chooses under it;
# its failures decide the exit status as the suite's do.
# MIROSOKA_SANITIZERS=0 leaves it out.
if [[ ${MIROSOKA_SANITIZERS:-1} == 1 ]]; then
  echo "test.sh: step sanitizers" >&2
  SANITIZE=1 BUILD_DIR=build-asan bash scripts/build.sh
  bash scripts/sanitizer-tests.sh build-asan --repeat until-pass:2 || status=$?
fi
exit "$status"
