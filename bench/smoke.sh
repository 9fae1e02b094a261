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
# The performance page's writer and its check of the README's sentences, on
# a stand-in report in a scratch folder (bench/run.sh feeds it a real one).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'QuantLib A: a stand-in\n\n| case | ir |\n|---|--:|\n| row | 1 |\n' >"$scratch/report.md"
echo "A stand-in sentence about speed." >"$scratch/summary.md"
{ echo "# A stand-in README"; grep '^<!-- performance: ' README.md; echo '<!-- end of performance -->'; } >"$scratch/README.md"
/usr/bin/python3 bench/performance_page.py --report "$scratch/report.md" --summary "$scratch/summary.md" \
  --page "$scratch/performance.md" --readme "$scratch/README.md"
/usr/bin/python3 bench/performance_page.py --check --page "$scratch/performance.md" --readme "$scratch/README.md"
grep -q "A stand-in sentence about speed." "$scratch/README.md"
