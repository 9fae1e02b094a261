#!/usr/bin/env bash
# Builds the release preset, times every benchmark case, counts its instructions under callgrind, and prints one comparison table.
#
# Environment: BENCH_REPETITIONS (5) and BENCH_MIN_TIME (0.2 s) for the
# timings, of which the median is shown; BENCH_CALLS (20) calls per case
# under callgrind, rounded up to whole passes over its inputs;
# BELVANE_BENCH_BUILD_DIR to build in another tree than the preset's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ensure_packages cmake g++ make libbenchmark-dev libquantlib0-dev valgrind

REPETITIONS=${BENCH_REPETITIONS:-5}
MIN_TIME=${BENCH_MIN_TIME:-0.2}
CALLS=${BENCH_CALLS:-20}

if [ -n "${BELVANE_BENCH_BUILD_DIR:-}" ]; then
  BUILD=$BELVANE_BENCH_BUILD_DIR
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
else
  BUILD=build/default
  cmake --preset default >/dev/null
fi
cmake --build "$BUILD" --target belvane_bench -j "$(nproc)" >/dev/null
BIN="$BUILD/bench/belvane_bench"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

"$BIN" --benchmark_list_tests=true >"$WORK/cases.txt"
echo "timing every case: $REPETITIONS repetitions of at least ${MIN_TIME} s ..." >&2
# Repetitions of all cases interleaved at random, so that a slow spell of a
# shared machine spreads over every case instead of landing on a few.
"$BIN" --benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true \
  --benchmark_min_time="$MIN_TIME" --benchmark_format=csv >"$WORK/times.csv" 2>"$WORK/times.log"

echo "counting instructions under callgrind: $CALLS calls per case ..." >&2
valgrind --tool=callgrind --callgrind-out-file="$WORK/cg.out" \
  "$BIN" --instructions --calls="$CALLS" >"$WORK/calls.txt" 2>"$WORK/valgrind.log"
# One dump per case, named by the client request that wrote it.
for f in "$WORK"/cg.out.*; do
  awk '/^desc: Trigger: Client Request: /{sub(/^desc: Trigger: Client Request: /, ""); name=$0}
       /^summary: /{print name, $2; exit}' "$f"
done >"$WORK/instructions.txt"
if [ ! -s "$WORK/instructions.txt" ]; then
  echo "no per-case counts: was $BIN built without valgrind/callgrind.h?" >&2
  exit 1
fi

awk -v machine="$(nproc) cores, $(date -u +%Y-%m-%d)" '
  # times.csv: "name_median",iterations,real_time,cpu_time,time_unit,...
  # (split by hand: the other files are separated by spaces)
  FILENAME ~ /times.csv$/ {
    if ($0 !~ /_median"?,/) next
    split($0, f, ",")
    name = f[1]; gsub(/"/, "", name); sub(/_median$/, "", name)
    scale = f[5] == "us" ? 1e3 : f[5] == "ms" ? 1e6 : f[5] == "s" ? 1e9 : 1
    ns[name] = f[4] * scale
    next
  }
  # cases.txt: the cases in the order the program lists them.
  FILENAME ~ /cases.txt$/ { order[++n] = $1; next }
  FILENAME ~ /calls.txt$/ { calls[$1] = $2; next }
  FILENAME ~ /instructions.txt$/ { ir[$1] = $2; next }
  function fmt_ns(x) { return x == "" ? "-" : x < 100 ? sprintf("%.1f", x) : sprintf("%.0f", x) }
  function per_call(name) { return (name in ir) && calls[name] > 0 ? sprintf("%.0f", ir[name] / calls[name]) : "-" }
  function row(label, b, q,   bn, qn, ratio) {
    bn = (b in ns) ? ns[b] : ""
    qn = (q in ns) ? ns[q] : ""
    ratio = (bn != "" && qn != "" && bn > 0) ? sprintf("%.1f", qn / bn) : "-"
    printf "| %-45s | %12s | %12s | %8s | %12s | %12s |\n", label, fmt_ns(bn), fmt_ns(qn), ratio, \
      (b in ns) ? per_call(b) : "-", (q in ns) ? per_call(q) : "-"
  }
  END {
    printf "Benchmarks, %s: ns per call, median of the repetitions; ratio = QuantLib ns / BELVANE ns;\n", machine
    printf "instructions per call counted by callgrind\n\n"
    printf "| %-45s | %12s | %12s | %8s | %12s | %12s |\n", "case", "BELVANE ns", "QuantLib ns", "ratio", \
      "BELVANE instr", "QuantLib instr"
    printf "|%s|%s|%s|%s|%s|%s|\n", "-----------------------------------------------", \
      "--------------:", "--------------:", "---------:", "--------------:", "--------------:"
    for (i = 1; i <= n; ++i) {
      name = order[i]
      if (name !~ /^belvane\//) continue
      key = substr(name, 9)
      row(key, name, "quantlib/" key)
      # Other ways of doing the same work on the QuantLib side.
      for (j = 1; j <= n; ++j)
        if (index(order[j], "quantlib/" key "@") == 1)
          row(key " (" substr(order[j], length("quantlib/" key "@") + 1) ")", name, order[j])
    }
  }
' "$WORK/times.csv" "$WORK/cases.txt" "$WORK/calls.txt" "$WORK/instructions.txt"

# The Python package beside the batch on a million bonds, and the cost of
# crossing from Python (bench/python_bench.py); skipped where it is not built.
PYTHON=$(sed -n 's/^_\{0,1\}Python3_EXECUTABLE:[A-Z]*=//p' "$BUILD/CMakeCache.txt" | head -n 1)
if [ -n "$PYTHON" ] && grep -q belvane_python.dir "$BUILD/CMakeFiles/TargetDirectories.txt"; then
  cmake --build "$BUILD" --target belvane_python belvane_cli -j "$(nproc)" >/dev/null
  echo "timing the Python package ..." >&2
  echo && "$PYTHON" bench/python_bench.py --build "$BUILD"
fi
