#!/usr/bin/env bash
# Configures (Ninja, RelWithDebInfo, ccache when present) and builds the
# project with two jobs. The build folder is ./build unless BUILD_DIR says
# otherwise; SANITIZE=1 builds with AddressSanitizer and
# UndefinedBehaviorSanitizer (MIROSOKA_SANITIZE).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
configure=(-S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ ${SANITIZE:-0} == 1 ]]; then
  # -O1 and line tables only: a faster build that still gives exact reports.
  configure+=(-DMIROSOKA_SANITIZE=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
              "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
fi
if command -v ccache >/dev/null; then
  configure+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake "${configure[@]}"
cmake --build "$build_dir" --parallel 2
