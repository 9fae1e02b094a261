#!/usr/bin/env bash
# Builds the program of examples/downstream against an installed library
# twice, through the CMake package (find_package) and through pkg-config,
# runs both and checks the clean price they print.
#
#   scripts/test_downstream.sh [--build BUILD] PREFIX   installs the library and
#                                   its development files from BUILD (default
#                                   build/default) into PREFIX first; PREFIX must
#                                   be new, empty or a scratch prefix of this script
#   scripts/test_downstream.sh --installed PREFIX       PREFIX already holds them
#                                   (/usr after the Debian packages)
set -euo pipefail
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
source "$SOURCE_DIR/scripts/lib.sh"
BUILD=$SOURCE_DIR/build/default
INSTALL=yes
while [ $# -gt 1 ]; do
  case $1 in
    --build) BUILD=$2; shift 2 ;;
    --installed) INSTALL=no; shift ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
PREFIX=$(realpath -m "$1")
EXPECTED=104.84513452337717

if [ "$INSTALL" = yes ]; then
  # A scratch prefix of ours, never an existing one: installing there
  # would mix with, and emptying it would delete, what it holds.
  scratch_dir "$PREFIX"
  for component in runtime dev; do
    cmake --install "$BUILD" --prefix "$PREFIX" --component "$component" >/dev/null
  done
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$SOURCE_DIR"/examples/downstream/{CMakeLists.txt,Makefile,price.c} "$WORK"

check() {  # check HOW PROGRAM
  local printed
  printed=$("$2")
  if [ "$printed" != "$EXPECTED" ]; then
    echo "downstream program through $1 printed '$printed', not $EXPECTED" >&2
    exit 1
  fi
  echo "through $1: $printed"
}

# 1. find_package(belvane), the prefix given as CMAKE_PREFIX_PATH; the
#    build tree's RPATH finds the library.
cmake -S "$WORK" -B "$WORK/cmake-build" -DCMAKE_PREFIX_PATH="$PREFIX" >/dev/null
cmake --build "$WORK/cmake-build" >/dev/null
check find_package "$WORK/cmake-build/price"

# 2. pkg-config, the prefix's .pc on PKG_CONFIG_PATH; the library by the
#    libdir the .pc names, which must be the prefix's.
PC=$(find "$PREFIX"/lib* "$PREFIX"/share -maxdepth 3 -path '*/pkgconfig/belvane.pc' -print -quit)
[ -n "$PC" ] || { echo "no belvane.pc below $PREFIX" >&2; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$PC")${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
for variable in prefix libdir includedir; do
  value=$(pkg-config --variable=$variable belvane)
  case $value in
    "$PREFIX"|"$PREFIX"/*) [ -d "$value" ] || { echo "belvane.pc: $variable $value is missing" >&2; exit 1; } ;;
    *) echo "belvane.pc: $variable $value is outside $PREFIX" >&2; exit 1 ;;
  esac
done
mkdir "$WORK/make-build"
make -s -C "$WORK" BUILD="$WORK/make-build"
LIBDIR=$(pkg-config --variable=libdir belvane)
export LD_LIBRARY_PATH=$LIBDIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
check pkg-config "$WORK/make-build/price"

# 3. The installed interface is the public header alone: no internal
#    header, and no internal target named by the exported ones.
headers=$(cd "$PREFIX/include/belvane" && ls)
[ "$headers" = belvane.h ] || { echo "installed headers: $headers (only belvane.h belongs)" >&2; exit 1; }
if grep -l 'belvane_internal\|belvane_objects\|/src' "$LIBDIR"/cmake/belvane/*.cmake; then
  echo "the installed CMake package names internal targets or folders" >&2
  exit 1
fi
echo "installed interface: include/belvane/belvane.h and belvane::belvane only"
