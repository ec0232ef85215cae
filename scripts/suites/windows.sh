#!/usr/bin/env bash
# The Windows build: every program and test cross-compiled with mingw-w64
# and the tests run under Wine on a virtual display (Xvfb), in build-win/.
# Wine gets its own prefix in build-win/wine, set up without prompts.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
dir=build-win

bash scripts/setup.sh all

jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$dir"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >"$dir.configure.log" 2>&1 ||
  { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j"$jobs"

export WINEPREFIX="$root/$dir/wine"
export WINEDEBUG=-all
# No Mono or Gecko downloads, no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
wine=$(grep '^TARNO_WINE:' "$dir/CMakeCache.txt" | cut -d= -f2)
wineserver=$(dirname "$wine")/wineserver
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Setting up the Wine prefix in $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1 || true
  # A crashing test program must end with its exit code, not wait in a debugger.
  "$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true
  "$wineserver" -w || true
fi

# One virtual display for the whole run, and one wineserver kept alive
# across the test programs (which spares each of them Wine's start-up).
"$wineserver" -p
status=0
# Wine's own background programs are started first, with their output going
# nowhere: started by a test program, they would inherit its output pipe and
# CTest would wait for them to end.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1" wineboot >/dev/null 2>&1 </dev/null || true
  cd "$2" && ctest -j"$3" --output-on-failure --timeout 900' _ "$wine" "$dir" "$jobs" || status=$?
"$wineserver" -k 2>/dev/null || true
exit $status
