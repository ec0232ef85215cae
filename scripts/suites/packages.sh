#!/usr/bin/env bash
# The packages as a user gets them. Builds both with scripts/package.sh, then,
# without installing anything on this machine, unpacks them into
# build-packages/ and checks:
#   the .deb: its exact file list, no maintainer scripts; the unpacked tarno-dbcheck prints the
#     package's version and checks a sample installation exactly as the built
#     program does (status lines, messages, log bytes, exit status, databases
#     unchanged); the unpacked tarno-dbsalvage prints the version and
#     salvages the sample's damaged database exactly as the built one does
#     (report, exit status 1, the copy's bytes, the source unchanged); every
#     library the unpacked programs need resolves; the unpacked dialogs
#     (the tester, the salvage) start; their desktop entries are valid;
#     lintian reports no error and no warning;
#   the zip: its exact file list; README.txt has CR LF line ends and names
#     the salvage dialog; its programs
#     are byte for byte those in build-win/ that the tests under Wine run; the
#     unpacked tarno-dbcheck.exe and tarno-dbsalvage.exe print the version
#     under Wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
scratch=$root/build-packages

bash scripts/package.sh
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target tarno-make-sample

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb=dist/tarno-dbtester_${version}_amd64.deb
zip=dist/tarno-dbtester-${version}-win64.zip
status=0
fail() { echo "packages: FAILED: $*" >&2; status=1; }
same() { # what, expected, actual
  [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"
}

rm -rf "$scratch"
mkdir -p "$scratch"

echo "--- $deb ($(stat -c %s "$deb") bytes) ---"
same "files in the .deb" "./usr/bin/tarno-dbcheck
./usr/bin/tarno-dbsalvage
./usr/bin/tarno-dbsalvage-dialog
./usr/bin/tarno-dbtester
./usr/share/applications/tarno-dbsalvage-dialog.desktop
./usr/share/applications/tarno-dbtester.desktop
./usr/share/doc/tarno-dbtester/changelog.gz
./usr/share/doc/tarno-dbtester/copyright
./usr/share/icons/hicolor/scalable/apps/tarno-dbtester.svg
./usr/share/man/man1/tarno-dbcheck.1.gz
./usr/share/man/man1/tarno-dbsalvage-dialog.1.gz
./usr/share/man/man1/tarno-dbsalvage.1.gz
./usr/share/man/man1/tarno-dbtester.1.gz" "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)"
same "package version" "$version" "$(dpkg-deb -f "$deb" Version)"
# No maintainer scripts: installing and removing are dpkg's work alone.
same "control files" "control md5sums" "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed -n 's|^\./\(.\)|\1|p' | sort | xargs)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in *libqt6widgets6*libstdc++6*) ;; *) fail "Depends lacks the Qt 6 or C++ runtime: $depends" ;; esac

dpkg-deb -x "$deb" "$scratch/deb"
bin=$scratch/deb/usr/bin
same "tarno-dbcheck --version" "tarno-dbcheck $version" "$("$bin/tarno-dbcheck" --version)"
same "tarno-dbsalvage --version" "tarno-dbsalvage $version" "$("$bin/tarno-dbsalvage" --version)"
for program in "$bin"/*; do
  file "$program" | grep -q ', stripped' || fail "$program is not stripped"
  missing=$(ldd "$program" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$(basename "$program") needs libraries that are not found: $missing"
done

# The packed console program against the built one, on the same sample
# installation (damaged on purpose: exit status 1).
sample=$scratch/sample
build/testing/sqlite2_writer/tarno-make-sample "$sample" >/dev/null
databases_before=$(cd "$sample" && sha256sum _database/*)
check() { # program, name of the result
  local s=0
  "$1" "$sample" >"$scratch/$2.out" 2>"$scratch/$2.err" || s=$?
  echo "$s" >"$scratch/$2.status"
  if [ -f "$sample/vorlan.log" ]; then cp "$sample/vorlan.log" "$scratch/$2.log"; fi
}
check build/console/tarno-dbcheck built
check "$bin/tarno-dbcheck" packed
for part in out err log status; do
  cmp -s "$scratch/built.$part" "$scratch/packed.$part" ||
    fail "the packed tarno-dbcheck's $part differs from the built one's (build-packages/{built,packed}.$part)"
done
same "exit status on the sample" 1 "$(cat "$scratch/packed.status")"
same "summary on the sample" \
  "summary: 5 databases examined, 2 with error lines, 4 log entries written to vorlan.log" \
  "$(tail -n 1 "$scratch/packed.out")"
[ -s "$scratch/packed.log" ] || fail "no check log written on the sample"
same "sample databases after both checks" "$databases_before" "$(cd "$sample" && sha256sum _database/*)"

# The packed salvage program against the built one, on the sample's damaged
# database: the same report, exit status 1, copies of the same bytes, the
# source unchanged.
damaged=$sample/_database/invoices.db
salvage() { # program, name of the result
  local s=0
  "$1" --json "$damaged" "$scratch/$2.copy.db" >"$scratch/$2.salvage.json" 2>"$scratch/$2.salvage.err" || s=$?
  echo "$s" >"$scratch/$2.salvage.status"
  sed -i "s|$scratch/$2.copy.db|COPY|" "$scratch/$2.salvage.json"
}
salvage build/salvage/tarno-dbsalvage built
salvage "$bin/tarno-dbsalvage" packed
for part in salvage.json salvage.err salvage.status copy.db; do
  cmp -s "$scratch/built.$part" "$scratch/packed.$part" ||
    fail "the packed tarno-dbsalvage's $part differs from the built one's (build-packages/{built,packed}.$part)"
done
same "tarno-dbsalvage's exit status on the damaged sample" 1 "$(cat "$scratch/packed.salvage.status")"
same "sample databases after the salvages" "$databases_before" "$(cd "$sample" && sha256sum _database/*)"

# The dialogs start with what the package depends on and wait for the user.
for dialog in tarno-dbtester tarno-dbsalvage-dialog; do
  started=0
  QT_QPA_PLATFORM=offscreen timeout 5 "$bin/$dialog" >"$scratch/$dialog.err" 2>&1 || started=$?
  [ "$started" -eq 124 ] || { cat "$scratch/$dialog.err"; fail "the unpacked $dialog ended by itself (status $started)"; }
  desktop-file-validate "$scratch/deb/usr/share/applications/$dialog.desktop" || fail "desktop entry $dialog not valid"
done
lintian_status=0
lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.txt" 2>&1 || lintian_status=$?
echo "lintian (status $lintian_status):"
grep -v '^running with root privileges' "$scratch/lintian.txt" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors or warnings"

echo "--- $zip ($(stat -c %s "$zip") bytes) ---"
same "files in the zip" "README.txt
tarno-dbcheck.exe
tarno-dbsalvage-dialog.exe
tarno-dbsalvage.exe
tarno-dbtester.exe" "$(unzip -Z1 "$zip" | sort)"
unzip -q "$zip" -d "$scratch/zip"
python3 - "$scratch/zip/README.txt" <<'PY' || fail "README.txt in the zip does not have CR LF line ends"
import sys
text = open(sys.argv[1], "rb").read()
sys.exit(0 if text.endswith(b"\r\n") and text.count(b"\n") == text.count(b"\r\n") else 1)
PY
# The files that the Windows suite's tests run (TARGET_FILE of each program).
same "tarno-dbtester.exe in the zip and in build-win/" \
  "$(sha256sum <build-win/ui/tarno-dbtester.exe)" "$(sha256sum <"$scratch/zip/tarno-dbtester.exe")"
same "tarno-dbcheck.exe in the zip and in build-win/" \
  "$(sha256sum <build-win/console/tarno-dbcheck.exe)" "$(sha256sum <"$scratch/zip/tarno-dbcheck.exe")"
same "tarno-dbsalvage.exe in the zip and in build-win/" \
  "$(sha256sum <build-win/salvage/tarno-dbsalvage.exe)" "$(sha256sum <"$scratch/zip/tarno-dbsalvage.exe")"
same "tarno-dbsalvage-dialog.exe in the zip and in build-win/" \
  "$(sha256sum <build-win/salvage_dialog/tarno-dbsalvage-dialog.exe)" \
  "$(sha256sum <"$scratch/zip/tarno-dbsalvage-dialog.exe")"
grep -q "tarno-dbsalvage-dialog.exe" "$scratch/zip/README.txt" || fail "README.txt does not name tarno-dbsalvage-dialog.exe"
(cd build-win && sha256sum ui/tarno-dbtester.exe console/tarno-dbcheck.exe salvage/tarno-dbsalvage.exe \
  salvage_dialog/tarno-dbsalvage-dialog.exe)

source scripts/wine-env.sh
same "tarno-dbcheck.exe --version under Wine" "tarno-dbcheck $version" \
  "$("$wine" "$scratch/zip/tarno-dbcheck.exe" --version </dev/null)"
same "tarno-dbsalvage.exe --version under Wine" "tarno-dbsalvage $version" \
  "$("$wine" "$scratch/zip/tarno-dbsalvage.exe" --version </dev/null)"
"$wineserver" -w || true

if [ $status -eq 0 ]; then echo "packages: all checks passed"; fi
exit $status
