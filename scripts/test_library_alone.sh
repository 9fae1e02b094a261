#!/usr/bin/env bash
# The library alone, as a packager or a C developer builds it: configures the
# project with every front end, the tests and the benchmarks off and every
# optional dependency hidden from CMake, builds it, installs it into a
# prefix of its own, checks that the install holds the library and its
# development files only, and builds the downstream example against it.
#
#   scripts/test_library_alone.sh WORKDIR     (a new, empty or earlier scratch folder, emptied first)
set -euo pipefail
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
source "$SOURCE_DIR/scripts/lib.sh"
[ $# -eq 1 ] || { sed -n '2,8p' "$0" >&2; exit 2; }
WORK=$(realpath -m "$1")
scratch_dir "$WORK"

hidden=()
for package in CLI11 fmt GTest Python3 pybind11 benchmark PkgConfig OpenMP; do
  hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=TRUE")
done
cmake -S "$SOURCE_DIR" -B "$WORK/build" -DCMAKE_BUILD_TYPE=Release \
  -DBELVANE_BUILD_TESTS=OFF -DBELVANE_BUILD_TOOL=OFF -DBELVANE_BUILD_PYTHON=OFF \
  -DBELVANE_BUILD_CALC=OFF -DBELVANE_BUILD_BENCH=OFF -DBELVANE_FUZZ=OFF \
  --no-warn-unused-cli "${hidden[@]}" >"$WORK/configure.log"
cmake --build "$WORK/build" -j "${BELVANE_JOBS:-2}" >"$WORK/build.log"
cmake --install "$WORK/build" --prefix "$WORK/prefix" >"$WORK/install.log"

# Only the library, its header, its CMake package and its .pc.
unexpected=$(cd "$WORK/prefix" && find . -type f -o -type l |
  grep -v -E '^\./include/belvane/belvane\.h$|^\./lib[^/]*/(libbelvane\.so(\.[0-9.]+)?|cmake/belvane/belvane[A-Za-z-]*\.cmake|pkgconfig/belvane\.pc)$' || true)
if [ -n "$unexpected" ]; then
  echo "the library-only install holds more than the library:" >&2
  echo "$unexpected" >&2
  exit 1
fi
echo "library alone: configured, built and installed with every option off"
"$SOURCE_DIR/scripts/test_downstream.sh" --installed "$WORK/prefix"

# The front ends left at their defaults, their dependencies still hidden:
# each is skipped with a message and the configuration succeeds.
cmake -S "$SOURCE_DIR" -B "$WORK/defaults" -DBELVANE_BUILD_TESTS=OFF \
  --no-warn-unused-cli "${hidden[@]}" >"$WORK/defaults.log"
for skipped in "command-line tool" "Python package" "Calc extension" "Benchmarks skipped"; do
  grep -q "$skipped" "$WORK/defaults.log" ||
    { echo "no message that the $skipped was skipped:" >&2; cat "$WORK/defaults.log" >&2; exit 1; }
done
echo "front ends at their defaults with their dependencies missing: skipped with a message"
