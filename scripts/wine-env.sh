# Sourced by scripts that run the programs of build-win/ under Wine (run from
# the checkout's top folder, after scripts/build-win.sh): Wine with a prefix of
# its own in build-win/wine, set up without prompts on first use. Sets $wine
# (the 64-bit loader) and $wineserver.
export WINEPREFIX="$PWD/build-win/wine"
export WINEDEBUG=-all
# No Mono or Gecko downloads, no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
wine=$(grep '^TARNO_WINE:' build-win/CMakeCache.txt | cut -d= -f2)
wineserver=$(dirname "$wine")/wineserver
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Setting up the Wine prefix in $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1 || true
  # A crashing program must end with its exit code, not wait in a debugger.
  "$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true
  "$wineserver" -w || true
fi
