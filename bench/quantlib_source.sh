#!/usr/bin/env bash
# Builds QuantLib from Debian's source package with QuantLib's own default
# configuration and installs it under build/quantlib-source/install.
#
# Debian's binary package is configured with --enable-intraday (dates carry
# microseconds), --enable-openmp and -O2; QuantLib's default CMake build has
# none of these: whole-day dates, Release (-O3), no OpenMP. The build takes
# a while, so it is cached: a second call finds the installed library and
# returns at once. Not part of CI.
#
# Environment: QUANTLIB_SOURCE_JOBS (4) compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ROOT=$PWD/build/quantlib-source
PREFIX=$ROOT/install
JOBS=${QUANTLIB_SOURCE_JOBS:-4}

if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi

ensure_packages cmake g++ make dpkg-dev libboost-dev

mkdir -p "$ROOT"
if ! compgen -G "$ROOT/quantlib-*/CMakeLists.txt" >/dev/null; then
  # `apt-get source` needs a deb-src entry; add one beside Debian's own
  # entry when there is none (root only).
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "no deb-src entry in /etc/apt/sources.list.d: add one, or run as root" >&2
      exit 1
    fi
    step "enabling Debian's source packages"
    suites=$(awk '/^Suites:/{sub(/^Suites: */, ""); print; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
    cat >/etc/apt/sources.list.d/debian-src.sources <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${suites:-bookworm bookworm-updates}
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt-get update -qq
  fi
  step "fetching Debian's QuantLib source package"
  (cd "$ROOT" && apt-get source -qq quantlib)
fi
SRC_DIR=$(compgen -G "$ROOT/quantlib-*/CMakeLists.txt" | head -1)
SRC_DIR=${SRC_DIR%/CMakeLists.txt}

step "building $(basename "$SRC_DIR") with its default configuration ($JOBS jobs)"
# Only the library: the test suite, examples and benchmark do not change it.
cmake -S "$SRC_DIR" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DBUILD_SHARED_LIBS=ON -DQL_BUILD_TEST_SUITE=OFF -DQL_BUILD_EXAMPLES=OFF -DQL_BUILD_BENCHMARK=OFF \
  >"$ROOT/configure.log" 2>&1
cmake --build "$ROOT/build" -j "$JOBS" >"$ROOT/build.log" 2>&1
cmake --install "$ROOT/build" >"$ROOT/install.log"
touch "$PREFIX/.complete"
echo "$PREFIX"
