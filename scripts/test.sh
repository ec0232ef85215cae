#!/usr/bin/env bash
# Sets everything up and runs the whole test suite:
#   1. the Linux build and its tests,
#   2. the same tests built with clang, AddressSanitizer and
#      UndefinedBehaviorSanitizer (so the tree is built by both compilers),
#   3. further suites that have their own scripts in scripts/suites/ (the
#      formatting check, ThreadSanitizer, the fuzzer, the packages, the
#      Windows build under Wine), each run when present.
# Exits non-zero when anything fails. Build folders: build/, build-asan/, ...
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh all

jobs=$(nproc 2>/dev/null || echo 2)
status=0

suite() { # name, build dir, extra cmake arguments...
  local name=$1 dir=$2
  shift 2
  echo "=== $name ==="
  cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j"$jobs" || return 1
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest -j"$jobs" --output-on-failure --timeout 900) || return 1
}

mkdir -p build build-asan
suite "Linux build" build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNO_LINE_TABLES=ON || status=1
suite "Linux build with clang, ASan and UBSan" build-asan -DCMAKE_BUILD_TYPE=Debug -DTARNO_SANITIZE=ON -DTARNO_LINE_TABLES=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ || status=1

for extra in scripts/suites/*.sh; do
  [ -e "$extra" ] || continue
  echo "=== $(basename "$extra" .sh) ==="
  bash "$extra" || status=1
done

if [ $status -eq 0 ]; then echo "All suites passed."; else echo "Some suite failed." >&2; fi
exit $status
