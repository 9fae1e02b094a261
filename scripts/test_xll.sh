#!/usr/bin/env bash
# The Windows add-in stage: cross-builds belvane.xll (32-bit) and
# belvane64.xll (64-bit), checks their exports and imports, and runs the
# Wine driver on each against the native library's results. Installs the
# cross compilers and Wine when they are missing (as root on Debian).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

# 1. Packages. wine32 is an i386 package, so that architecture comes first.
if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed' &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "wine32:i386 needs the i386 architecture (run as root to add it)" >&2
    exit 1
  fi
  step "adding the i386 architecture"
  dpkg --add-architecture i386
  apt-get update -qq
  BELVANE_APT_UPDATED=1
fi
ensure_packages cmake g++ make g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386

JOBS=$(nproc)

# 2. The native library's results for the corpus of calls.
NATIVE=${BELVANE_NATIVE_BUILD:-build/default}
step "corpus results from the native build in $NATIVE"
if [ "$NATIVE" = build/default ]; then
  cmake --preset default >/dev/null
else
  cmake -S . -B "$NATIVE" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$NATIVE" --target corpus_expected -j "$JOBS"
EXPECTED="$PWD/$NATIVE/tests/wine/corpus_expected.txt"

# 3. Both add-ins, each in its own build tree.
for preset in xll32 xll64; do
  step "cross build: $preset"
  cmake --preset "$preset" -DBELVANE_CORPUS_EXPECTED="$EXPECTED" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
done

# 4. One Wine prefix for both bitnesses, inside the build tree, made once.
#    The server and its services are started here with their output sent
#    away: started by a test, they would keep CTest's output open and CTest
#    would never finish.
export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  step "creating the Wine prefix $WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
fi
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

# 5. The tests of each tree: exports and imports, then the driver.
for preset in xll32 xll64; do
  step "test: $preset"
  ctest --preset "$preset" -j 2
done
