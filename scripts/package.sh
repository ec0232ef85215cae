#!/usr/bin/env bash
# Builds the packages a user downloads, into dist/:
#   dist/tarno-dbtester_<version>_amd64.deb   Debian and Ubuntu, from build/
#   dist/tarno-dbtester-<version>-win64.zip   Windows, from build-win/
# The version is the project's, set in CMakeLists.txt. build/ and build-win/
# are the folders and settings of the test command, so the packages hold the
# programs that the tests ran (the .deb's stripped); only the programs and
# the package files are built here, not the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh all

mkdir -p build
cmake -S "$root" -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build.configure.log 2>&1 ||
  { cat build.configure.log; exit 1; }
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target tarno-dbtester tarno-dbcheck tarno-dbsalvage \
  tarno-dbsalvage-dialog \
  tarno_package_files
bash scripts/build-win.sh tarno-dbtester tarno-dbcheck tarno-dbsalvage tarno-dbsalvage-dialog

mkdir -p dist
rm -f dist/tarno-dbtester_*.deb dist/tarno-dbtester-*-win64.zip
pack() { # build folder, name of the package file (a pattern)
  rm -rf "$1/cpack"
  (cd "$1" && cpack -B cpack) >"$1.cpack.log" 2>&1 || { cat "$1.cpack.log"; exit 1; }
  cp "$1"/cpack/$2 dist/
}
pack build 'tarno-dbtester_*_amd64.deb'
pack build-win 'tarno-dbtester-*-win64.zip'
ls -l dist/tarno-dbtester*
