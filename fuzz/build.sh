#!/usr/bin/env bash
# Builds the fuzz targets with clang and the sanitizers into build/clang-fuzz,
# a tree of its own: build/fuzz belongs to the plain build (cmake -B build),
# whose install would otherwise run this tree's install script.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
ensure_packages clang-14 libclang-rt-14-dev cmake
CC_BIN=$(command -v clang || command -v clang-14)
CXX_BIN=$(command -v clang++ || command -v clang++-14)
cmake -S . -B build/clang-fuzz -DCMAKE_C_COMPILER="$CC_BIN" -DCMAKE_CXX_COMPILER="$CXX_BIN" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBELVANE_SANITIZE=ON -DBELVANE_FUZZ=ON \
  -DBELVANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/clang-fuzz --target fuzz_all -j "$(nproc)"
