#!/usr/bin/env bash
# The Windows build in build-win/: cross-compiled with mingw-w64, Release.
#   scripts/build-win.sh [TARGET...]    configure and build TARGETs (all when none)
# One place for its settings, so that the Windows suite and scripts/package.sh
# share one build and the zip holds the programs that the tests run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=build-win

mkdir -p "$dir"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >"$dir.configure.log" 2>&1 ||
  { cat "$dir.configure.log"; exit 1; }
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$dir" -j"$(nproc 2>/dev/null || echo 2)" "${targets[@]}"
