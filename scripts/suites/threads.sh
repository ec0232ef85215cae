#!/usr/bin/env bash
# Builds the engine, the check run, the console checker and the Linux dialog
# with ThreadSanitizer in build-tsan/ and runs all their tests there. The
# compiler is g++, as for the other Linux builds, so that whatever they build
# builds here too.
# A test fails on the first report of ThreadSanitizer (a data race, a lock
# order inversion, ...) in its process or in a program it starts.
#
#   build-tsan/                     g++ build with -DTARNO_TSAN=ON
#   scripts/suites/threads-suppressions.txt   what is not checked, and why
#
# Among the tests: the two-thread b-tree walk with the row key sums and the
# page hand-over (the engine tests' files on the paths from the first page
# on, one file at the usual paths' size of 4,096 pages, and the whole corpus
# on the forced paths), the fingerprint pass on two threads, and the dialog
# taking 20,000 lines from a run (Dialog.*) and from another thread while its
# own thread is busy (DialogQueue.*).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
dir=$root/build-tsan

mkdir -p "$dir"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNO_TSAN=ON -DTARNO_LINE_TABLES=ON >"$dir.configure.log" 2>&1 ||
  { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j2

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/scripts/suites/threads-suppressions.txt"
export QT_QPA_PLATFORM=offscreen

# This ThreadSanitizer runtime cannot map its shadow memory when the kernel
# places programs with more address randomness than it expects; then the
# tests run without address randomisation.
run=()
if "$dir/platform/tests/platform_tests" --gtest_list_tests 2>&1 | grep -q "unexpected memory mapping"; then
  echo "threads: running without address randomisation (setarch -R)"
  run=(setarch "$(uname -m)" -R)
fi

# The salvage's copies of the corpus and of the damaged benchmark variants
# start no thread (the salvage has none, and the engine checks files this
# small on one thread); they run in the Linux and ASan/UBSan suites (the
# corpus copies under Wine too). Here they took 149 s of the tests' 321 s.
# The engine's threads meet the corpus here in Conformance.CorpusOnForcedPaths.
cd "$dir"
"${run[@]}" ctest -j2 --output-on-failure --timeout 900 -E '^(CorpusCopy|SqlDump|SalvageBench)\.'
echo "threads: no ThreadSanitizer report"
