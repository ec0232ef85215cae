#!/usr/bin/env bash
# Fuzzes the version-2 engine with libFuzzer (clang, ASan, UBSan) for a
# bounded time and fails on any finding (crash, leak, hang, memory blow-up,
# undefined behaviour, a broken contract; for sqlite2-fuzz-paths and
# sqlite2-fuzz-damaged an answer of the faster paths that differs from the
# plain one; for sqlite2-fuzz-salvage a source that changed, a copy the
# check does not answer "ok" for, or a row a cursor reads of the source that
# is not in its table of the copy).
#
#   build-fuzz/                 clang build with -DTARNO_FUZZ=ON
#   build-fuzz/seeds/{check,journal}    starting inputs (writer files + corpus)
#   build-fuzz/seeds/damaged    damage to put into large images, each kind
#   build-fuzz/corpus/{check,paths,damaged,journal,salvage}   inputs the
#                               fuzzer found interesting (paths and salvage
#                               also read check's)
#   build-fuzz/findings/        crash-*, leak-*, timeout-*, oom-* inputs
#
# Environment: FUZZ_SECONDS (the fuzzing time of all targets together,
# default 300, a fifth for each target; two run at a time, so the suite
# fuzzes for three fifths of it by the clock),
# FUZZ_CORPUS (default ../shared/sqlite2/corpus; skipped when absent).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
dir=$root/build-fuzz
total=${FUZZ_SECONDS:-300}
corpus=${FUZZ_CORPUS:-$root/../shared/sqlite2/corpus}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found (scripts/setup.sh installs it)" >&2
  exit 1
fi

mkdir -p "$dir"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNO_FUZZ=ON -DTARNO_DIALOG=OFF -DTARNO_TESTS=ON -DTARNO_LINE_TABLES=ON >"$dir.configure.log" 2>&1 ||
  { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j2 --target sqlite2-fuzz-check sqlite2-fuzz-paths sqlite2-fuzz-damaged sqlite2-fuzz-journal \
  sqlite2-fuzz-salvage sqlite2-fuzz-seeds

rm -rf "$dir/seeds"
mkdir -p "$dir/seeds/check" "$dir/seeds/journal" "$dir/corpus/check" "$dir/corpus/paths" "$dir/corpus/damaged" \
  "$dir/corpus/journal" "$dir/corpus/salvage" "$dir/findings"
"$dir/fuzz/sqlite2-fuzz-seeds" --damaged "$dir/seeds/damaged"
if [ -d "$corpus" ]; then
  "$dir/fuzz/sqlite2-fuzz-seeds" "$dir/seeds/check" "$dir/seeds/journal" "$corpus"
else
  echo "fuzz: no corpus at $corpus, writer seeds only"
  "$dir/fuzz/sqlite2-fuzz-seeds" "$dir/seeds/check" "$dir/seeds/journal"
fi

status=0
started=()
# Starts a target in the background: target, seconds, input folders read
# besides its own corpus, then -- and libFuzzer options.
start() {
  local name=$1 secs=$2
  shift 2
  local inputs=() options=(-max_len=262144 -timeout=10)
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do inputs+=("$1"); shift; done
  if [ $# -gt 0 ]; then shift; options=("$@"); fi
  "$dir/fuzz/sqlite2-fuzz-$name" "$dir/corpus/$name" "${inputs[@]}" \
    -max_total_time="$secs" -rss_limit_mb=2048 "${options[@]}" \
    -print_final_stats=1 -artifact_prefix="$dir/findings/$name-" \
    >"$dir/fuzz-$name.log" 2>&1 &
  started+=("$name:$!:$secs")
}
# Waits for the started targets and prints what each did.
finish() {
  local entry name pid secs failed
  for entry in "${started[@]}"; do
    IFS=: read -r name pid secs <<<"$entry"
    failed=0
    wait "$pid" || failed=1
    echo "--- sqlite2-fuzz-$name for ${secs}s ---"
    grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|stat::' "$dir/fuzz-$name.log" || true
    if [ $failed -ne 0 ]; then status=1; tail -60 "$dir/fuzz-$name.log"; fi
  done
  started=()
}
# Two targets at a time (each runs on one processor); the targets that read
# check's corpus start after it is done.
each=$((total / 5))
start check $each "$dir/seeds/check"
# An input is at most 8 kinds of damage (66 bytes); a check of the large
# image takes about half a second here.
start damaged $each "$dir/seeds/damaged" -- -max_len=66 -len_control=0 -timeout=60
finish
start paths $each "$dir/corpus/check" "$dir/seeds/check"
start journal $each "$dir/seeds/journal"
finish
start salvage $((total - 4 * each)) "$dir/corpus/check" "$dir/seeds/check"
finish

found=$(find "$dir/findings" -type f -newer "$dir.configure.log" | wc -l)
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "fuzz: findings in $dir/findings:" >&2
  find "$dir/findings" -type f -newer "$dir.configure.log" >&2
  exit 1
fi
echo "fuzz: no findings"
