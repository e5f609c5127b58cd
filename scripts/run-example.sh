#!/usr/bin/env bash
# Builds the runtime and runs an example program in console mode.
# Usage: scripts/run-example.sh [program.mrk [arguments...]]
# Without arguments it runs examples/hello.mrk.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

if (($# == 0)); then
  set -- examples/hello.mrk
fi
exec "${BUILD_DIR:-build}/mirosoka" -console "$@"
