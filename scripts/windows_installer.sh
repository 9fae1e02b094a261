#!/usr/bin/env bash
# Builds the Windows downloads into DIR:
#   belvane-<version>-windows-setup.exe  the per-user installer (NSIS)
#   belvane-<version>-windows.zip        both add-ins and the read-me, for
#                                        installing by hand
# Both .xll are built first where they are missing or out of date: in the
# xll32 and xll64 preset trees when those exist, else in trees of their own
# without the tests (which need Wine). The version is the one CMake
# generated for those builds from project(). Installs makensis, zip and the
# cross compilers when they are missing (as root on Debian).
#
#   scripts/windows_installer.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
mkdir -p "$1"
OUT=$(cd "$1" && pwd)
ensure_packages cmake make g++-mingw-w64-i686 g++-mingw-w64-x86-64 nsis zip

# 1. The add-ins.
declare -A TREE
for bits in 32 64; do
  tree=build/xll$bits
  if [ ! -f "$tree/CMakeCache.txt" ]; then
    tree=build/xll$bits-dist
    if [ ! -f "$tree/CMakeCache.txt" ]; then
      step "configuring $tree"
      cmake -S . -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain_mingw$bits.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBELVANE_BUILD_TESTS=OFF >/dev/null
    fi
  fi
  step "building the $bits-bit add-in in $tree"
  cmake --build "$tree" --target belvane_xll -j 4
  TREE[$bits]=$tree
done
XLL32=${TREE[32]}/belvane.xll
XLL64=${TREE[64]}/belvane64.xll

# 2. The version, from the header both builds generated.
version_of() {
  sed -n 's/^#define BELVANE_VERSION_TEXT "\(.*\)"$/\1/p' "$1/generated/belvane_version.h"
}
VERSION=$(version_of "${TREE[32]}")
if [ -z "$VERSION" ] || [ "$VERSION" != "$(version_of "${TREE[64]}")" ]; then
  echo "the two add-in builds do not name one version (${TREE[32]}: '$VERSION')" >&2
  exit 1
fi

# 3. What both downloads carry, in a folder of their own.
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
NAME=belvane-$VERSION-windows
mkdir "$STAGE/$NAME"
cp "$XLL32" "$XLL64" "$STAGE/$NAME/"
LICENSE=
for candidate in LICENSE LICENSE.txt LICENSE.md COPYING; do
  if [ -f "$candidate" ]; then LICENSE=$candidate; break; fi
done
if [ -n "$LICENSE" ]; then
  cp "$LICENSE" "$STAGE/$NAME/LICENSE.txt"
  FILES="both add-ins, this file and the licence (LICENSE.txt)"
else
  echo "warning: the repository has no licence file (LICENSE): the downloads carry none" >&2
  FILES="both add-ins and this file"
fi
# Windows line ends, for every editor there.
sed -e "s/@VERSION@/$VERSION/g" -e "s/@FILES@/$FILES/" -e 's/$/\r/' windows/README.txt \
  >"$STAGE/$NAME/README.txt"
# One time stamp for every file, the last commit's, so that the zip of one
# commit is the same file whenever it is made.
EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
touch -d "@$EPOCH" "$STAGE/$NAME"/* "$STAGE/$NAME"
SIZE_KB=$(du -sk "$STAGE/$NAME" | cut -f1)

# 4. The installer.
SETUP=$OUT/$NAME-setup.exe
step "installer: $SETUP"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$VERSION" -DSTAGE="$STAGE/$NAME" \
  -DOUTFILE="$SETUP" -DSIZE_KB="$SIZE_KB" ${LICENSE:+-DLICENSE} windows/belvane.nsi

# 5. The zip: the same files in a folder named like it.
ZIP=$OUT/$NAME.zip
step "zip: $ZIP"
rm -f "$ZIP"
(cd "$STAGE" && LC_ALL=C TZ=UTC zip -q -X "$ZIP" "$NAME/" "$NAME"/*)
ls -l "$SETUP" "$ZIP"
