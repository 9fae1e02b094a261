#!/usr/bin/env bash
# The release stage of the test command: builds the release into dist/
# (scripts/release.sh, lintian included), installs the Debian packages the
# way a user does (apt-get install ./dist/*.deb) and checks each audience's
# use of them: the tool, its manual page, the Python package from /, a C
# program built against /usr, Calc with a brand-new profile. Then purges the
# packages, also when a check failed, and checks that purging left none of
# their files behind. Run as root (it installs packages).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
root=$PWD

if [ "$(id -u)" -ne 0 ]; then
  echo "test_release: installs packages, so it runs as root" >&2
  exit 1
fi
ensure_packages libreoffice-calc python3-numpy python3-pandas man-db gcc

scripts/release.sh

debs=(dist/*.deb)
packages=()
for deb in "${debs[@]}"; do packages+=("$(dpkg-deb -f "$deb" Package)"); done
apt_options=(-y -qq -o DPkg::Lock::Timeout=600)
export DEBIAN_FRONTEND=noninteractive

purge() {
  local installed=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' && installed+=("$p")
  done
  [ ${#installed[@]} -eq 0 ] || apt-get purge "${apt_options[@]}" "${installed[@]}" >/dev/null
}
# Packages of an earlier run would make their files look as if they came
# before this one.
purge

work=$(mktemp -d "${TMPDIR:-/tmp}/belvane-release.XXXXXX")
chmod 755 "$work"
# Every path the packages hold, and which of them the machine had before.
for deb in "${debs[@]}"; do
  dpkg-deb -c "$deb" | awk '{print $6}' | sed -e 's|^\./|/|' -e 's|/$||'
done | grep -v '^$' | LC_ALL=C sort -u > "$work/paths"
while read -r path; do
  [ ! -e "$path" ] && [ ! -L "$path" ] || echo "$path"
done < "$work/paths" > "$work/existing"

# What dpkg lists of the installed packages, the root left out.
listed() {
  local p
  for p in "${packages[@]}"; do dpkg -L "$p"; done | grep -vx '/\.\?' | LC_ALL=C sort -u \
    > "$work/listed"
}

failures=()
installed=no
check() {  # check WHAT COMMAND...: runs the command, records a failure
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    failures+=("$what")
  fi
}

finish() {
  local status=$?
  step "purging ${packages[*]}"
  listed 2>/dev/null || true
  purge || failures+=("apt-get purge")
  # Left behind: a path a package listed, there now, but not before.
  local left
  left=$(LC_ALL=C sort -u "$work/paths" "$work/listed" | while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then grep -qxF "$path" "$work/existing" || echo "$path"; fi
  done)
  if [ -n "$left" ]; then
    echo "FAILED: purging left files behind:" >&2
    echo "$left" >&2
    failures+=("purge leaves nothing behind")
  else
    echo "ok: purging left none of the packages' $(wc -l < "$work/paths") paths behind"
  fi
  # Without the packages, a new profile has no such function.
  no_price() { local b2; b2=$(calc_b2 purged) && echo "B2: $b2" && [ "$b2" != 104.845134523377 ]; }
  [ "$installed" != yes ] || check "after purging, a new Calc profile has no price in B2" no_price
  rm -rf "$work"
  if [ ${#failures[@]} -gt 0 ]; then
    echo "test_release: failed: ${failures[*]}" >&2
    exit 1
  fi
  [ "$status" -eq 0 ] || exit "$status"
  step "release stage passed"
}
trap finish EXIT

# dist/ holds one file of every artefact, each as SHA256SUMS says.
artefacts() {
  local version pattern
  version=$(project_version)
  for pattern in "belvane-$version-cp311-cp311-linux_x86_64.whl" "belvane-$version-linux_x86_64.oxt" \
      "belvane-$version-windows-setup.exe" "belvane-$version-windows.zip" "belvane-web-$version.zip" \
      "belvane_${version}_amd64.deb" "libbelvane-dev_${version}_amd64.deb" \
      "python3-belvane_${version}_amd64.deb" "libreoffice-belvane_${version}_amd64.deb"; do
    [ -f "dist/$pattern" ] || { echo "dist/ has no $pattern"; return 1; }
  done
  (cd dist && sha256sum --quiet -c SHA256SUMS)
}
check "dist/ holds every artefact, as SHA256SUMS says" artefacts

step "installing ${debs[*]}"
installed=yes
apt-get install "${apt_options[@]}" "${debs[@]/#/./}" >/dev/null
listed
unexpected=$(LC_ALL=C comm -13 "$work/paths" "$work/listed")
check "dpkg -L lists only the paths of the .deb files${unexpected:+ (also: $unexpected)}" \
  test -z "$unexpected"

# Each check first makes sure it meets the package's file, not another
# install's (cmake --install to /usr/local comes first on the search paths).
price() {
  [ "$(command -v belvane)" = /usr/bin/belvane ] || { echo "belvane is $(command -v belvane)"; return 1; }
  [ "$(cd / && belvane call KVB_YC_STRAIGHT 7 0 5 2000-03-15 2 6 2005-06-15 100 0)" \
    = 104.84513452337717 ]
}
check "belvane call prints the clean price 104.845134523377" price

# Debian's container images may keep manual pages out with a dpkg
# path-exclude; then no installed page can be found, and the page is
# checked inside the package instead, as man reads it.
if grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  echo "note: dpkg excludes /usr/share/man here ($(grep -ls '^path-exclude=/usr/share/man' \
    /etc/dpkg/dpkg.cfg.d/*)): the page is checked inside the package, not with man -w"
  page_in_package() {
    dpkg-deb -x dist/belvane_*.deb "$work/belvane-deb" &&
      man -l "$work/belvane-deb/usr/share/man/man1/belvane.1.gz" | grep -q 'belvane call'
  }
  check "belvane(1) in the package reads with man -l" page_in_package
else
  # The page holds every function the tool lists.
  manual() {
    [ "$(man -w belvane)" = /usr/share/man/man1/belvane.1.gz ] || return 1
    man belvane 2>/dev/null > "$work/page.txt"
    local name
    for name in $(belvane functions | sed -n 's/^\(KVB_[A-Z0-9_]*\)(.*/\1/p'); do
      grep -q "$name(" "$work/page.txt" || { echo "belvane(1) lacks $name"; return 1; }
    done
  }
  check "man -w belvane finds belvane(1), which lists every function" manual
fi

python_from_root() {
  [ "$(cd / && env -u PYTHONPATH /usr/bin/python3 -c \
    'import belvane; assert belvane.__file__.startswith("/usr/lib/python3/dist-packages/belvane/"), belvane.__file__; print(repr(belvane.yc_straight(7, 0, 5, "2000-03-15", 2, 6, "2005-06-15", 100, 0)))')" \
    = 104.84513452337717 ]
}
check "python3 -c 'import belvane' from / (no PYTHONPATH) gives the clean price" python_from_root

c_program() {
  cat > "$work/price.c" <<'EOF'
#include <belvane/belvane.h>
#include <stdio.h>
int main(void) {
  printf("%.12f\n", KVB_YC_STRAIGHT(7, 0, 5.0, 36600, 2, 6.0, 38518, 100, 0));
  return KVB_LAST_STATUS() != 0;
}
EOF
  cc "$work/price.c" -lbelvane -o "$work/price" &&
    ldd "$work/price" | grep -Eq "libbelvane\.so\.[0-9]+ => (/usr)?/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/" &&
    [ "$("$work/price")" = 104.845134523377 ]
}
check "a C program builds against /usr (cc -lbelvane) and prints the price" c_program
if [ -x scripts/test_downstream.sh ]; then
  check "examples/downstream builds against /usr" scripts/test_downstream.sh --installed /usr
fi

# Calc as a user of the machine meets it: an unprivileged user, a profile
# that has never run, and no unopkg: the functions come from the bundled
# extension. Prints cell B2 of the converted workbook's first sheet.
calc_b2() {
  local run=$work/calc-$1
  mkdir -p "$run/home" "$run/csv"
  cp examples/calc/bonds.fods "$run/"
  chown -R 65534:65534 "$run"
  # Comma-separated UTF-8, full precision rather than as shown, first sheet.
  timeout --kill-after=10 180 setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$run/home" soffice --headless --norestore --nologo \
    "-env:UserInstallation=file://$run/home/profile" \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false' \
    --outdir "$run/csv" "$run/bonds.fods" >/dev/null &&
    /usr/bin/python3 -c 'import csv, sys; print(list(csv.reader(open(sys.argv[1])))[1][1])' \
      "$run/csv/bonds.csv"
}
calc_price() {
  local b2
  b2=$(calc_b2 installed) && echo "B2: $b2" &&
    /usr/bin/python3 -c 'import sys; sys.exit(abs(float(sys.argv[1]) - 104.84513452337717) > 1e-12 * 104.85)' "$b2"
}
check "headless Calc, a new profile, converts bonds.fods with the price in B2" calc_price
