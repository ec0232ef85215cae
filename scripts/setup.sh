#!/usr/bin/env bash
# Installs what building and testing the tester needs on Debian 12, and
# nothing that is already there. Safe to run again: a second run only checks.
#   scripts/setup.sh            everything (native, dialog, Windows build, Wine,
#                               fuzzing, packaging, formatter)
#   scripts/setup.sh native     only what the Linux build and its tests need
#   scripts/setup.sh format     only clang-format (scripts/format.sh)
set -euo pipefail

native=(g++ cmake ninja-build make pkg-config libgtest-dev libgmock-dev python3 sqlite3
        qt6-base-dev qt6-qpa-plugins libgl-dev xvfb xauth fonts-dejavu-core)
windows=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest)
# The sanitizer builds: ThreadSanitizer's runtime for g++ (the threads
# suite); clang with its runtimes for the fuzz targets, and llvm for
# llvm-symbolizer, which puts function names and lines into their reports.
fuzzing=(libtsan2 clang libclang-rt-14-dev llvm)
# Making the packages (CPack's DEB generator calls file and dpkg-shlibdeps)
# and checking them.
packaging=(dpkg-dev file lintian desktop-file-utils unzip)
# The code style's formatter (.clang-format).
format=(clang-format)

case "${1:-all}" in
  native) wanted=("${native[@]}") ;;
  format) wanted=("${format[@]}") ;;
  all) wanted=("${native[@]}" "${windows[@]}" "${fuzzing[@]}" "${packaging[@]}" "${format[@]}") ;;
  *) echo "usage: $0 [native|format|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
