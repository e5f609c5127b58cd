#!/usr/bin/env bash
# Installs clang and its libFuzzer runtime from Debian (when missing) and
# configures the fuzzing build in build-fuzz/ (FUZZ_BUILD_DIR picks another
# folder): clang, -DMIROSOKA_FUZZ=ON, every library instrumented for
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
if [[ ! -f $build_dir/build.ninja ]]; then
  configure=(-S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIROSOKA_FUZZ=ON
             -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  if command -v ccache >/dev/null; then
    configure+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake "${configure[@]}"
fi
