#!/usr/bin/env bash
# The Windows installer stage: builds the installer and the zip
# (scripts/windows_installer.sh) into build/windows-dist, then runs the
# installer silently under Wine in a throw-away prefix against three fake
# Excel registries (tests/installer/check_installer.py), loading the add-in
# each installation registers through the stand-in host. Runs after
# scripts/test_xll.sh, whose cross builds hold the Wine driver and the
# corpus it checks. Installs makensis and zip when they are missing (as
# root); without them or Wine, and not root, the stage is skipped with a
# message, and fails in CI (CI=true), where every dependency must be there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

skip() {
  if [ "${CI:-}" = true ]; then
    echo "$1: a missing dependency fails the run in CI" >&2
    exit 1
  fi
  echo "$1: the installer stage is skipped"
  exit 0
}
if [ "$(id -u)" -eq 0 ]; then
  ensure_packages nsis zip unzip
fi
for tool in makensis zip unzip wine winepath wineserver; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian: nsis, zip, unzip, wine)"
done

DIST=build/windows-dist
rm -rf "$DIST"
scripts/windows_installer.sh "$DIST"
SETUP=$(ls "$DIST"/belvane-*-windows-setup.exe)

# A prefix of its own, removed at the end, with its server kept running
# between the Wine programs the checks start (and its output sent away, as
# in scripts/test_xll.sh).
mkdir -p build
export WINEPREFIX
WINEPREFIX=$(mktemp -d "$PWD/build/installer-wine-prefix.XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
step "creating the throw-away Wine prefix $WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

step "test: the installer under Wine"
/usr/bin/python3 tests/installer/check_installer.py "$PWD/$SETUP" "$PWD/build/xll32" "$PWD/build/xll64"
