#!/usr/bin/env bash
# The Windows build: every program and test cross-compiled with mingw-w64
# and the tests run under Wine on a virtual display (Xvfb), in build-win/.
# Wine gets its own prefix in build-win/wine, set up without prompts.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build-win

bash scripts/setup.sh all

jobs=$(nproc 2>/dev/null || echo 2)
bash scripts/build-win.sh
# The programs the tests below run (the same files go into the zip).
(cd "$dir" && sha256sum ui/tarno-dbtester.exe console/tarno-dbcheck.exe salvage/tarno-dbsalvage.exe \
  salvage_dialog/tarno-dbsalvage-dialog.exe)

source scripts/wine-env.sh

# One virtual display for the whole run, and one wineserver kept alive
# across the test programs (which spares each of them Wine's start-up).
"$wineserver" -p
status=0
# Wine now and then fails to start a test program at all (it ends within
# 20 ms, with no output and a failure status), so a test that fails is run
# once more; those that failed the first time are named at the end, so that
# a test that fails now and then on its own is still seen.
#
# Wine's own background programs are started first, with their output going
# nowhere: started by a test program, they would inherit its output pipe and
# CTest would wait for them to end.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1" wineboot >/dev/null 2>&1 </dev/null || true
  cd "$2" && ctest -j"$3" --output-on-failure --timeout 900 --repeat until-pass:2' _ "$wine" "$dir" "$jobs" \
  2>&1 | tee "$dir/ctest-wine.log" || status=$?
"$wineserver" -k 2>/dev/null || true
retried=$(grep -E '[*]{3}(Failed|Exception|Timeout)' "$dir/ctest-wine.log" | sed -E 's/^.*Test +#[0-9]+: ([^ ]+).*$/  \1/' || true)
if [ -n "$retried" ]; then
  echo "windows: failed on the first run under Wine:"
  echo "$retried"
fi
exit $status
