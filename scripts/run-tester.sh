#!/usr/bin/env bash
# Sets everything up, builds the tester, makes a sample installation in
# _sample/ and starts the tester. Type the folder it prints into the
# "TARNO Directory" field and press "Start Test".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh native

# The same build folder and settings as the test command, so either command
# reuses what the other built.
cmake -S "$root" -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build.configure.log 2>&1 ||
  { cat build.configure.log; exit 1; }
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target tarno-dbtester tarno-dbcheck tarno-make-sample

build/testing/sqlite2_writer/tarno-make-sample "$root/_sample"

echo
echo "Sample installation: $root/_sample"
echo "  _database/ holds stock.db, customers.db and orders.db (sound), invoices.db"
echo "  (damaged on purpose), readme.db (text, not a database) and notes.txt."
echo "Type this folder into the \"TARNO Directory\" field and press \"Start Test\":"
echo "  $root/_sample"
echo

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display here, so the dialog cannot be shown. The same check"
  echo "from the console (tarno-dbcheck) on the sample installation:"
  echo
  status=0
  build/console/tarno-dbcheck "$root/_sample" || status=$?
  echo
  echo "(tarno-dbcheck exit status $status: 1 means findings, as expected for this sample.)"
  echo "To see the dialog, run this command again in a desktop session, or under a"
  echo "virtual display: xvfb-run -a build/ui/tarno-dbtester"
  exit 0
fi
exec build/ui/tarno-dbtester
