#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit tests and
# program tests) through CTest. Exits with CTest's status.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

# Program tests set their own 60 s limit; this one covers everything else.
exec ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j2 \
  --timeout 120 --no-tests=error
