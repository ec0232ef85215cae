#!/usr/bin/env bash
# Installs the .deb into a fresh Debian 12 and checks it as a user would:
#   1. a minimal Debian 12 root made by debootstrap in a scratch folder outside
#      the checkout (brought up to date, with man-db to look the page up) and
#      a sample installation checked there by the built tarno-dbcheck;
#   2. apt install ./tarno-dbtester_<version>_amd64.deb, which brings in the
#      package's dependencies (and what they recommend);
#   3. tarno-dbcheck --version; the installed tarno-dbcheck on the sample gives
#      the built program's status lines, messages, log and exit status; man
#      finds tarno-dbcheck(1); the desktop entry and icon are there; every
#      library resolves and the dialog starts (offscreen);
#   4. apt remove: no file of the package is left and dpkg no longer knows it;
#      installed and removed once more, with its dependencies in place, the
#      package leaves every path and every file under /usr and /etc as it was
#      (the package has no maintainer scripts, so only dpkg and the triggers
#      of man-db and the desktop caches act for it);
#   5. apt autoremove --purge takes away every package that came with it.
# Needs root (debootstrap, chroot, /proc mounted in the root) and a Debian
# mirror; takes 3 to 5 minutes here, most of it downloading. Makes the
# package first (scripts/package.sh) unless dist/ already has it.
#   scripts/check-deb-install.sh [SCRATCH]    default: a new folder in /var/tmp
# Environment: DEBIAN_MIRROR (default http://deb.debian.org/debian),
# KEEP_ROOT=1 keeps the root afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "check-deb-install: needs root (debootstrap, chroot): sudo bash $0" >&2
  exit 2
fi
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
scratch=${1:-$(mktemp -d /var/tmp/tarno-deb-check.XXXXXX)}
target=$scratch/bookworm
step() { echo; echo "=== $* ==="; }

if [ ! -f build/CMakeCache.txt ] || ! ls dist/tarno-dbtester_*_amd64.deb >/dev/null 2>&1; then
  bash scripts/package.sh
fi
cmake --build build --target tarno-make-sample tarno-dbcheck >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb=dist/tarno-dbtester_${version}_amd64.deb
package_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($NF, 2)}')

dpkg-query -W -f='${Status}' debootstrap 2>/dev/null | grep -q "install ok installed" ||
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null; }

cleanup() {
  umount "$target/dev/pts" "$target/proc" 2>/dev/null || true
  if [ "${KEEP_ROOT:-0}" = 1 ]; then echo "Root kept in $target"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

step "1. Fresh Debian 12 root in $target"
mkdir -p "$scratch"
debootstrap --variant=minbase bookworm "$target" "$mirror" >"$scratch/debootstrap.log" 2>&1 ||
  { tail -30 "$scratch/debootstrap.log"; exit 1; }
cat >"$target/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
cp /etc/resolv.conf "$target/etc/resolv.conf"
mount -t proc proc "$target/proc"
mount --bind /dev/pts "$target/dev/pts"
# Commands in the root, with a clean environment; HOME in /tmp so that what
# the programs cache for the user stays out of the comparison below.
in_root() {
  chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive bash -c "mkdir -p /tmp/home; $1"
}
in_root "apt-get update -qq && apt-get upgrade -y -qq >/dev/null && apt-get install -y -qq man-db >/dev/null" 2>&1 |
  grep -v '^debconf: delaying package configuration' || true
echo "$(in_root "dpkg-query -W | wc -l") packages: minbase, updates and man-db"

# The sample installation and the built program, checked before the install.
build/testing/sqlite2_writer/tarno-make-sample "$target/srv/tarno" >/dev/null
mkdir -p "$target/opt/built"
cp build/console/tarno-dbcheck "$target/opt/built/"
mkdir -p "$scratch/built" "$scratch/installed"
run_check() { # program in the root, result folder
  local s=0
  in_root "$1 /srv/tarno" >"$2/out" 2>"$2/err" || s=$?
  echo "$s" >"$2/status"
  cp "$target/srv/tarno/vorlan.log" "$2/log"
}
run_check /opt/built/tarno-dbcheck "$scratch/built"
echo "built tarno-dbcheck on /srv/tarno: exit status $(cat "$scratch/built/status"), $(wc -l <"$scratch/built/out") lines, log of $(stat -c %s "$scratch/built/log") bytes"

# What the root holds: every path, and the checksum of every file under
# /usr and /etc. Caches, logs, apt's lists and /tmp are left out.
snapshot() {
  in_root "find / -xdev \( -path /proc -o -path /dev -o -path /tmp -o -path /run -o -path /var/cache \
      -o -path /var/log -o -path /var/lib/apt/lists \) -prune -o -print | sort
    find /usr /etc -xdev -type f -print0 | sort -z | xargs -0 sha256sum"
}
in_root "dpkg-query -W" >"$scratch/packages-before.txt"

step "2. apt install ./$(basename "$deb")"
cp "$deb" "$target/tmp/"
in_root "apt-get install -y ./tmp/$(basename "$deb")" >"$scratch/install.log" 2>&1 ||
  { tail -30 "$scratch/install.log"; exit 1; }
grep -E '^[0-9]+ upgraded' "$scratch/install.log" || true
in_root "dpkg-query -W tarno-dbtester"

status=0
check() { # description, command (true when it holds)
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1" >&2; status=1; fi
}

step "3. The installed programs"
printed=$(in_root "tarno-dbcheck --version")
echo "tarno-dbcheck --version: $printed"
check "--version prints tarno-dbcheck $version" '[ "$printed" = "tarno-dbcheck $version" ]'
run_check tarno-dbcheck "$scratch/installed"
for part in out err log status; do
  check "installed tarno-dbcheck: same $part as the built one" \
    "cmp -s '$scratch/built/$part' '$scratch/installed/$part'"
done
tail -n 1 "$scratch/installed/out"
page=$(in_root "man -w tarno-dbcheck" || true)
echo "man -w tarno-dbcheck: $page"
check "man finds tarno-dbcheck(1)" '[ "$page" = /usr/share/man/man1/tarno-dbcheck.1.gz ]'
check "the page renders, with its exit statuses" \
  'in_root "MANPAGER=cat MANWIDTH=80 man tarno-dbcheck 2>&1" | grep -q "^EXIT STATUS"'
check "desktop entry installed" '[ -f "$target/usr/share/applications/tarno-dbtester.desktop" ]'
check "icon installed" '[ -f "$target/usr/share/icons/hicolor/scalable/apps/tarno-dbtester.svg" ]'
check "every library of both programs resolves" \
  '! in_root "ldd /usr/bin/tarno-dbtester /usr/bin/tarno-dbcheck" | grep "not found"'
started=0
in_root "QT_QPA_PLATFORM=offscreen timeout 5 tarno-dbtester" >"$scratch/dialog.log" 2>&1 || started=$?
check "the dialog starts and waits for the user (still running after 5 s)" '[ $started -eq 124 ]'

step "4. apt remove tarno-dbtester"
in_root "apt-get remove -y tarno-dbtester" >"$scratch/remove.log" 2>&1
grep -E '^[0-9]+ upgraded' "$scratch/remove.log" || true
left=""
for f in $package_files; do [ -e "$target$f" ] && left="$left $f"; done
check "no file of the package left" '[ -z "$left" ]'
check "dpkg no longer knows the package" '! in_root "dpkg-query -W tarno-dbtester" >/dev/null 2>&1'
snapshot >"$scratch/without.txt"
in_root "apt-get install -y ./tmp/$(basename "$deb") && apt-get remove -y tarno-dbtester" >"$scratch/again.log" 2>&1
grep -E '^[0-9]+ upgraded' "$scratch/again.log" || true
snapshot >"$scratch/again.txt"
check "installed and removed again: every path and file as before" \
  "diff '$scratch/without.txt' '$scratch/again.txt'"

step "5. apt autoremove --purge"
in_root "apt-get autoremove --purge -y -o APT::AutoRemove::RecommendsImportant=false \
  -o APT::AutoRemove::SuggestsImportant=false" >"$scratch/autoremove.log" 2>&1
grep -E '^[0-9]+ upgraded' "$scratch/autoremove.log" || true
in_root "dpkg-query -W" >"$scratch/packages-after.txt"
check "the same packages as before the install" "diff '$scratch/packages-before.txt' '$scratch/packages-after.txt'"

echo
if [ $status -eq 0 ]; then echo "check-deb-install: all checks passed"; else echo "check-deb-install: some check failed" >&2; fi
exit $status
