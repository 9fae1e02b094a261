#!/usr/bin/env bash
# The test command's benchmark stage: builds the benchmark program and runs each case once, briefly; nothing here is timed against a limit.
set -euo pipefail
cd "$(dirname "$0")/.."

# The test command has just configured and built this tree; reuse it.
BUILD=${BELVANE_BENCH_BUILD_DIR:-build/default}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  if [ "$BUILD" = build/default ]; then
    cmake --preset default >/dev/null
  else
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
fi
cmake --build "$BUILD" --target belvane_bench -j "$(nproc)"

BIN="$BUILD/bench/belvane_bench"
"$BIN" --benchmark_min_time=0.001
# The counting mode that bench/run.sh runs under callgrind, once per case,
# and the side-by-side results that show both libraries compute the same.
"$BIN" --instructions --calls=1 >/dev/null
"$BIN" --agreement
