#!/usr/bin/env bash
# Runs the unit tests and the program tests of a sanitizer build
# (scripts/build.sh with SANITIZE=1) with the options they need:
#   scripts/sanitizer-tests.sh [BUILD_DIR] [ctest options...]
# The unit tests, the program tests (also those against loopback servers,
# without prepared statements, and in GUI mode offscreen) run; the heavy
# end-to-end suites (labels browser, xvfb, samba, database, package) and
# the sound tests stay with the normal build; tests labelled no_sanitizer
# are left out (each says why in tests/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-asan}
shift || true

# Leaks are reported (the libraries that keep caches for the life of the
# process are suppressed in tests/sanitizer/lsan.supp); any undefined
# behaviour fails the test that shows it. The runtime's own SIGSEGV and
# SIGFPE handlers (library calls that crash) take precedence over the
# sanitizer's.
supp=$PWD/tests/sanitizer
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allow_user_segv_handler=1:detect_stack_use_after_return=0:check_initialization_order=1:strict_init_order=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$supp/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp}
export MRK_RUN_SECONDS=${MRK_RUN_SECONDS:-90}
ctest --test-dir "$build_dir" --output-on-failure -j2 --timeout 300 --no-tests=error \
  -L '^(unit|program|net|unprepared|gui)$' -LE '^(sound|no_sanitizer)$' "$@"
