#!/usr/bin/env bash
# Builds the release preset, times every benchmark case, counts its
# instructions under callgrind and prints one comparison table; then the
# command-line tool's batch throughput.
#
# Usage: bench/run.sh [--quantlib-source]
#
# QuantLib is measured as Debian ships it (libquantlib0-dev). With
# --quantlib-source its cases run a second time against QuantLib built from
# Debian's source package with QuantLib's own default configuration
# (bench/quantlib_source.sh; built once and cached under build/, which takes
# a while), and the table shows both.
#
# Environment: BENCH_REPETITIONS (5) and BENCH_MIN_TIME (0.2 s) for the
# timings, of which the median is shown; BENCH_CALLS (20) calls per case
# under callgrind, rounded up to whole passes over its inputs; BENCH_ROWS
# (200000) rows for the batch throughput; BELVANE_BENCH_BUILD_DIR to build in
# another tree than the preset's; BELVANE_BENCH_CLI to time another build of
# the command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

QUANTLIB_SOURCE=0
for arg in "$@"; do
  case $arg in
    --quantlib-source) QUANTLIB_SOURCE=1 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $arg (see --help)" >&2; exit 2 ;;
  esac
done

ensure_packages cmake g++ make libbenchmark-dev libquantlib0-dev valgrind

REPETITIONS=${BENCH_REPETITIONS:-5}
MIN_TIME=${BENCH_MIN_TIME:-0.2}
CALLS=${BENCH_CALLS:-20}
ROWS=${BENCH_ROWS:-200000}

if [ -n "${BELVANE_BENCH_BUILD_DIR:-}" ]; then
  BUILD=$BELVANE_BENCH_BUILD_DIR
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
else
  BUILD=build/default
  cmake --preset default >/dev/null
fi
cmake --build "$BUILD" --target belvane_bench belvane_cli -j "$(nproc)" >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Times and instruction counts of the cases of one benchmark program whose
# names match $2 (a regular expression), into files named after $3.
measure() {
  local bin=$1 filter=$2 tag=$3
  "$bin" --benchmark_list_tests=true >"$WORK/cases.txt"
  echo "$tag: timing every case, $REPETITIONS repetitions of at least ${MIN_TIME} s ..." >&2
  # Repetitions of all cases interleaved at random, so that a slow spell of a
  # shared machine spreads over every case instead of landing on a few.
  "$bin" --benchmark_filter="$filter" --benchmark_repetitions="$REPETITIONS" \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
    --benchmark_min_time="$MIN_TIME" --benchmark_format=csv >"$WORK/times.$tag.csv" 2>"$WORK/times.$tag.log"
  echo "$tag: counting instructions under callgrind, $CALLS calls per case ..." >&2
  local substring=${filter#^}
  valgrind --tool=callgrind --callgrind-out-file="$WORK/cg.$tag.out" \
    "$bin" --instructions="$substring" --calls="$CALLS" >"$WORK/calls.$tag.txt" 2>"$WORK/valgrind.$tag.log"
  # One dump per case, named by the client request that wrote it.
  local f
  for f in "$WORK"/cg.$tag.out.*; do
    awk '/^desc: Trigger: Client Request: /{sub(/^desc: Trigger: Client Request: /, ""); name=$0}
         /^summary: /{print name, $2; exit}' "$f"
  done >"$WORK/instructions.$tag.txt"
  if [ ! -s "$WORK/instructions.$tag.txt" ]; then
    echo "no per-case counts: was $bin built without valgrind/callgrind.h?" >&2
    exit 1
  fi
}

# The QuantLib a benchmark tree was configured with: its include directory.
quantlib_include() { sed -n 's/^BELVANE_QUANTLIB_INCLUDE_DIR:PATH=//p' "$1/CMakeCache.txt"; }
# Whether that QuantLib's dates carry a time of day.
intraday() { grep -q '^#define QL_HIGH_RESOLUTION_DATE' "$1/ql/config.hpp" && echo "intraday dates" || echo "whole-day dates"; }

# 1. The library cases: BELVANE and QuantLib as Debian ships it.
measure "$BUILD/bench/belvane_bench" "" deb
BUILDS="deb"
DEB_INCLUDE=$(quantlib_include "$BUILD")
LABEL_deb="QuantLib $(dpkg-query -W -f='${Version}' libquantlib0v5 2>/dev/null || echo '?') (Debian's package: $(intraday "$DEB_INCLUDE"), OpenMP, -O2)"

# 2. QuantLib 1.29 with its own defaults, when asked for.
if [ "$QUANTLIB_SOURCE" = 1 ]; then
  PREFIX=$(bench/quantlib_source.sh | tail -n 1)
  SRC_BUILD=build/bench-quantlib-source
  cmake -S . -B "$SRC_BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DBELVANE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$SRC_BUILD" --target belvane_bench -j "$(nproc)" >/dev/null
  SRC_INCLUDE=$(quantlib_include "$SRC_BUILD")
  if [ "$SRC_INCLUDE" != "$PREFIX/include" ]; then
    echo "$SRC_BUILD found QuantLib in $SRC_INCLUDE, not in $PREFIX" >&2
    exit 1
  fi
  measure "$SRC_BUILD/bench/belvane_bench" "^quantlib/" src
  BUILDS="deb src"
  SRC_VERSION=$(sed -n 's/^#define QL_VERSION "\(.*\)"/\1/p' "$SRC_INCLUDE/ql/version.hpp")
  LABEL_src="QuantLib $SRC_VERSION (built from Debian's source package: CMake Release, -O3, QuantLib's default options: $(intraday "$SRC_INCLUDE"), no OpenMP)"
fi

machine="$(nproc) cores, $(date -u +%Y-%m-%d)"
{
  for b in $BUILDS; do
    label_var=LABEL_$b
    echo "label $b ${!label_var}"
  done
} >"$WORK/labels.txt"

awk -v machine="$machine" -v builds="$BUILDS" '
  # labels.txt: "label <build> <text>".
  FILENAME ~ /labels.txt$/ { b = $2; sub(/^label [a-z]+ /, ""); label[b] = $0; next }
  # times.<build>.csv: "name_median",iterations,real_time,cpu_time,time_unit,...
  # (split by hand: the other files are separated by spaces)
  # A single repetition has no aggregates: its one run stands for the median.
  FILENAME ~ /times\.[a-z]+\.csv$/ {
    if ($0 !~ /^"(belvane|quantlib)\//) next
    median = $0 ~ /_median"?,/
    if (!median && $0 ~ /_(mean|stddev|cv)"?,/) next
    b = FILENAME; sub(/.*times\./, "", b); sub(/\.csv$/, "", b)
    split($0, f, ",")
    name = f[1]; gsub(/"/, "", name); sub(/_median$/, "", name)
    if (!median && (b, name) in ns) next
    scale = f[5] == "us" ? 1e3 : f[5] == "ms" ? 1e6 : f[5] == "s" ? 1e9 : 1
    ns[b, name] = f[4] * scale
    next
  }
  # cases.txt: the cases in the order the program lists them.
  FILENAME ~ /cases.txt$/ { order[++n] = $1; next }
  FILENAME ~ /calls\.[a-z]+\.txt$/ { b = FILENAME; sub(/.*calls\./, "", b); sub(/\.txt$/, "", b); calls[b, $1] = $2; next }
  FILENAME ~ /instructions\.[a-z]+\.txt$/ {
    b = FILENAME; sub(/.*instructions\./, "", b); sub(/\.txt$/, "", b); ir[b, $1] = $2; next
  }
  function per_call(b, name) { return ((b, name) in ir) && calls[b, name] > 0 ? ir[b, name] / calls[b, name] : "" }
  function fmt_ns(x) { return x == "" ? "-" : x < 100 ? sprintf("%.1f", x) : sprintf("%.0f", x) }
  function fmt_ir(x) { return x == "" ? "-" : sprintf("%.0f", x) }
  function fmt_ratio(x) { return x == "" ? "-" : x < 10 ? sprintf("%.1f", x) : sprintf("%.0f", x) }
  # The QuantLib case that stands for `base` in build b: itself, or the one
  # of its solver alternatives "<base>#<solver>" with the fewest
  # instructions (the stable measure; the fastest time without counts).
  function pick(b, base,   j, nm, best, bestv, v) {
    if ((b, base) in ns || (b, base) in ir) return base
    best = ""
    for (j = 1; j <= n; ++j) {
      nm = order[j]
      if (index(nm, base "#") != 1) continue
      v = per_call(b, nm); if (v == "") v = (b, nm) in ns ? ns[b, nm] : ""
      if (v == "") continue
      if (best == "" || v < bestv) { best = nm; bestv = v }
    }
    return best
  }
  function solver_of(nm) { return index(nm, "#") ? substr(nm, index(nm, "#") + 1) : "" }
  function row(label, bv, base,   i, b, q, s, solvers, qns, qir, minns, minir, out, bns, bir) {
    bns = ("deb", bv) in ns ? ns["deb", bv] : ""
    bir = per_call("deb", bv)
    solvers = ""; minns = ""; minir = ""
    for (i = 1; i <= nb; ++i) {
      b = blist[i]; q = base == "" ? "" : pick(b, base)
      qns[i] = q != "" && ((b, q) in ns) ? ns[b, q] : ""
      qir[i] = q != "" ? per_call(b, q) : ""
      s = solver_of(q)
      if (s != "" && index(" " solvers " ", " " s " ") == 0) solvers = solvers == "" ? s : solvers " / " s
      if (qns[i] != "" && (minns == "" || qns[i] < minns)) minns = qns[i]
      if (qir[i] != "" && (minir == "" || qir[i] < minir)) minir = qir[i]
    }
    out = sprintf("| %-42s | %-10s | %10s |", label, solvers == "" ? "-" : solvers, fmt_ns(bns))
    for (i = 1; i <= nb; ++i) out = out sprintf(" %12s |", fmt_ns(qns[i]))
    out = out sprintf(" %7s | %10s |", (bns != "" && minns != "") ? fmt_ratio(minns / bns) : "-", fmt_ir(bir))
    for (i = 1; i <= nb; ++i) out = out sprintf(" %12s |", fmt_ir(qir[i]))
    out = out sprintf(" %7s |", (bir != "" && minir != "") ? fmt_ratio(minir / bir) : "-")
    print out
  }
  END {
    nb = split(builds, blist, " ")
    printf "Benchmarks, %s: ns per call, median of the repetitions; instructions per call counted by callgrind.\n", machine
    for (i = 1; i <= nb; ++i) printf "QuantLib %s: %s\n", i == 1 ? "A" : "B", label[blist[i]]
    printf "QuantLib solver: the faster of Brent and NewtonSafe (with a correct derivative) by instructions.\n"
    printf "ratio: QuantLib / BELVANE, against the faster QuantLib where two are shown.\n\n"
    head = sprintf("| %-42s | %-10s | %10s |", "case", "QL solver", "BELVANE ns")
    rule = "|--------------------------------------------|------------|-----------:|"
    for (i = 1; i <= nb; ++i) { head = head sprintf(" %12s |", "QuantLib " (i == 1 ? "A" : "B") " ns"); rule = rule "-------------:|" }
    head = head sprintf(" %7s | %10s |", "ratio", "BELVANE ir"); rule = rule "--------:|-----------:|"
    for (i = 1; i <= nb; ++i) { head = head sprintf(" %12s |", "QuantLib " (i == 1 ? "A" : "B") " ir"); rule = rule "-------------:|" }
    head = head sprintf(" %7s |", "ratio"); rule = rule "--------:|"
    print head; print rule
    for (i = 1; i <= n; ++i) {
      name = order[i]
      if (name !~ /^belvane\//) continue
      key = substr(name, 9)
      row(key, name, pick("deb", "quantlib/" key) == "" ? "" : "quantlib/" key)
      # Other ways of doing the same work on the QuantLib side, each once.
      delete seen
      for (j = 1; j <= n; ++j) {
        if (index(order[j], "quantlib/" key "@") != 1) continue
        variant = order[j]; sub(/#.*/, "", variant)
        if (variant in seen) continue
        seen[variant] = 1
        vlabel = substr(variant, length("quantlib/" key "@") + 1); gsub(/_/, " ", vlabel)
        row(key " (" vlabel ")", name, variant)
      }
    }
  }
' "$WORK/labels.txt" "$WORK"/times.*.csv "$WORK/cases.txt" "$WORK"/calls.*.txt "$WORK"/instructions.*.txt

# 3. The command-line tool: rows per second through `belvane batch`, with
#    one job and with several once the tool takes --jobs, on two files: the
#    example portfolio repeated (few, light rows over and over, where the
#    single reader sets the pace sooner) and a generated portfolio of many
#    shapes (scripts/make_portfolio.py, the same bytes every time).
CLI=${BELVANE_BENCH_CLI:-$BUILD/cli/belvane}
{
  head -n 1 examples/portfolio.csv
  rows=$(($(wc -l <examples/portfolio.csv) - 1))
  for ((k = 0; k < (ROWS + rows - 1) / rows; ++k)); do tail -n +2 examples/portfolio.csv; done | head -n "$ROWS"
} >"$WORK/repeated.csv"
python3 scripts/make_portfolio.py "$ROWS" "$WORK/generated.csv"  # standard library only
# Best of three runs, in seconds, of the tool on a file with extra options.
batch_seconds() {
  local file=$1; shift
  local best="" t0 t1 s i
  for i in 1 2 3; do
    t0=$(date +%s.%N)
    # Exit 1 only says that some row has a failure status.
    local rc=0
    "$CLI" batch "$@" --no-progress -o /dev/null "$file" >/dev/null 2>"$WORK/batch.err" || rc=$?
    if [ "$rc" -gt 1 ]; then
      echo "belvane batch $* failed (exit $rc): $(head -n 1 "$WORK/batch.err")" >&2
      return 1
    fi
    t1=$(date +%s.%N)
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v s="$s" -v b="$best" 'BEGIN { exit !(s < b) }'; then best=$s; fi
  done
  echo "$best"
}
batch_row() {
  local label=$1; shift
  local a b
  a=$(batch_seconds "$WORK/repeated.csv" "$@")
  b=$(batch_seconds "$WORK/generated.csv" "$@")
  awk -v l="$label" -v a="$a" -v b="$b" -v r="$ROWS" \
    'BEGIN { printf "| %-12s | %8.3f | %10.0f | %8.3f | %10.0f |\n", l, a, r / a, b, r / b }'
}
echo
echo "Batch throughput: belvane batch on $ROWS rows, CSV to /dev/null, best of 3 runs; $(nproc) cores."
echo "repeated: examples/portfolio.csv repeated; generated: scripts/make_portfolio.py $ROWS"
echo
echo "| jobs         | repeated s | rows/s | generated s | rows/s |"
echo "|--------------|---------:|-----------:|---------:|-----------:|"
if "$CLI" batch --help 2>/dev/null | grep -q -- '--jobs'; then
  for jobs in 1 2 4 8; do batch_row "$jobs" --jobs "$jobs"; done
  batch_row "all ($(nproc))" --jobs "$(nproc)"
else
  batch_row "1"
fi

# 3b. How the batch scales, on BENCH_SCALE_ROWS (1,000,000) generated rows:
#     rows per second at one job and at 8, and their ratio (the goal is 6 or
#     more); and the instructions one job spends per row in CSV (the goal is
#     9,000 or fewer), counted by callgrind as the difference between
#     BENCH_CALLGRIND_ROWS (50,000) rows and the header alone, so that
#     starting the program is not counted; with the engine's and the
#     shortest digits' shares of them, and the rows a second on all cores.
SCALE_ROWS=${BENCH_SCALE_ROWS:-1000000}
CALLGRIND_ROWS=${BENCH_CALLGRIND_ROWS:-50000}
python3 scripts/make_portfolio.py "$SCALE_ROWS" "$WORK/scale.csv"
head -n $((CALLGRIND_ROWS + 1)) "$WORK/scale.csv" >"$WORK/counted.csv"
head -n 1 "$WORK/scale.csv" >"$WORK/header.csv"
batch_instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$WORK/batch.cg" \
    "$CLI" batch --jobs 1 --no-progress -o /dev/null "$1" >/dev/null 2>"$WORK/batch.vg" || true
  awk '/^summary: /{print $2; exit}' "$WORK/batch.cg"
}
echo "counting the batch's instructions under callgrind ..." >&2
full=$(batch_instructions "$WORK/counted.csv")
# Where those instructions go: callgrind's inclusive counts of the pricing
# function (the engine) and of the shortest digits of the numbers written;
# the rest is reading, splitting, parsing and the other formatting.
callgrind_annotate --inclusive=yes --threshold=100 "$WORK/batch.cg" >"$WORK/batch.parts" 2>/dev/null || true
inclusive() { awk -v name=":$1" 'index($0, name) { gsub(/,/, "", $1); print $1; exit }' "$WORK/batch.parts"; }
engine=$(inclusive "KVB_YC_OMN2_RANGE ")
digits=$(inclusive "WriteShortest(")
empty=$(batch_instructions "$WORK/header.csv")
one=$(batch_seconds "$WORK/scale.csv" --jobs 1)
eight=$(batch_seconds "$WORK/scale.csv" --jobs 8)
all=$(batch_seconds "$WORK/scale.csv" --jobs "$(nproc)")
echo
echo "Batch instructions by part: one job, CSV, per row of $CALLGRIND_ROWS generated rows under callgrind."
echo
echo "| part | instructions per row | share |"
echo "|---|---:|---:|"
awk -v f="$full" -v e="$empty" -v n="$CALLGRIND_ROWS" -v g="${engine:-}" -v d="${digits:-}" 'BEGIN {
  t = (f - e) / n
  if (g == "" || d == "") { printf "| all | %.0f | 100 %% |\n", t; exit }
  printf "| the engine (KVB_YC_OMN2_RANGE) | %.0f | %.0f %% |\n", g / n, 100 * g / n / t
  printf "| the shortest digits (WriteShortest) | %.0f | %.0f %% |\n", d / n, 100 * d / n / t
  printf "| the rest: reading, splitting, parsing, other formatting | %.0f | %.0f %% |\n", t - (g + d) / n, 100 * (t - (g + d) / n) / t
}'
awk -v a="$one" -v c="$all" -v r="$SCALE_ROWS" -v j="$(nproc)" 'BEGIN {
  printf "\nOn all %d cores (--jobs %d): %.0f rows/s, %.2f times one job.\n", j, j, r / c, a / c
}'
echo
echo "Batch scaling: $SCALE_ROWS generated rows (scripts/make_portfolio.py), CSV to /dev/null, best of 3 runs."
echo
echo "| measure | value | goal |"
echo "|---|---:|---:|"
awk -v f="$full" -v e="$empty" -v n="$CALLGRIND_ROWS" -v a="$one" -v b="$eight" -v r="$SCALE_ROWS" 'BEGIN {
  printf "| instructions per row, one job (callgrind, %d rows) | %.0f | 9,000 |\n", n, (f - e) / n
  printf "| rows/s, one job | %.0f | |\n", r / a
  printf "| rows/s, 8 jobs | %.0f | |\n", r / b
  printf "| 8 jobs over one | %.2f | 6 |\n", a / b
}'

# 4. The Python package beside the batch on a million bonds, and the cost of
#    crossing from Python (bench/python_bench.py); skipped where it is not built.
PYTHON=$(sed -n 's/^_\{0,1\}Python3_EXECUTABLE:[A-Z]*=//p' "$BUILD/CMakeCache.txt" | head -n 1)
if [ -n "$PYTHON" ] && grep -q belvane_python.dir "$BUILD/CMakeFiles/TargetDirectories.txt"; then
  cmake --build "$BUILD" --target belvane_python belvane_cli -j "$(nproc)" >/dev/null
  echo "timing the Python package ..." >&2
  echo && "$PYTHON" bench/python_bench.py --build "$BUILD"
fi
