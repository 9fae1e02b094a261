#!/usr/bin/env bash
# Builds the release preset, times every benchmark case, counts its
# instructions under callgrind and prints one comparison table; then the
# row against the floor (bench/floor.cpp), the row shapes, one clean price,
# the like-for-like lead over QuantLib, the unsorted holiday list, and the
# command-line tool's batch throughput. Everything printed is also written
# to docs/performance.md, with the machine, the date, the compiler and the
# QuantLib builds, and the speed sentences of README.md (between its
# performance markers) are rewritten from the same figures.
#
# Usage: bench/run.sh [--quantlib-source] [--no-write]
#
# --no-write prints the report without writing docs/performance.md or
# README.md.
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
# (200000) rows for the batch throughput; BENCH_BUILD_JOBS (all cores)
# compile jobs; BELVANE_BENCH_BUILD_DIR to build in
# another tree than the preset's; BELVANE_BENCH_CLI to time another build of
# the command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

QUANTLIB_SOURCE=0
WRITE=1
for arg in "$@"; do
  case $arg in
    --quantlib-source) QUANTLIB_SOURCE=1 ;;
    --no-write) WRITE=0 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $arg (see --help)" >&2; exit 2 ;;
  esac
done

ensure_packages cmake g++ make libbenchmark-dev libquantlib0-dev valgrind

REPETITIONS=${BENCH_REPETITIONS:-5}
MIN_TIME=${BENCH_MIN_TIME:-0.2}
CALLS=${BENCH_CALLS:-20}
ROWS=${BENCH_ROWS:-200000}
BUILD_JOBS=${BENCH_BUILD_JOBS:-$(nproc)}

if [ -n "${BELVANE_BENCH_BUILD_DIR:-}" ]; then
  BUILD=$BELVANE_BENCH_BUILD_DIR
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
else
  BUILD=build/default
  cmake --preset default >/dev/null
fi
cmake --build "$BUILD" --target belvane_bench belvane_cli -j "$BUILD_JOBS" >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
STARTED=$(date +%s)

# Everything below prints the report; it runs in a pipe that keeps a copy.
report() {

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
DEB_VERSION=$(dpkg-query -W -f='${Version}' libquantlib0v5 2>/dev/null || echo '?')
LABEL_deb="QuantLib $DEB_VERSION (Debian's package: $(intraday "$DEB_INCLUDE"), OpenMP, -O2)"
SHORT_deb="QuantLib $DEB_VERSION as Debian ships it"

# 2. QuantLib 1.29 with its own defaults, when asked for.
if [ "$QUANTLIB_SOURCE" = 1 ]; then
  PREFIX=$(bench/quantlib_source.sh | tail -n 1)
  SRC_BUILD=build/bench-quantlib-source
  cmake -S . -B "$SRC_BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DBELVANE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$SRC_BUILD" --target belvane_bench -j "$BUILD_JOBS" >/dev/null
  SRC_INCLUDE=$(quantlib_include "$SRC_BUILD")
  if [ "$SRC_INCLUDE" != "$PREFIX/include" ]; then
    echo "$SRC_BUILD found QuantLib in $SRC_INCLUDE, not in $PREFIX" >&2
    exit 1
  fi
  measure "$SRC_BUILD/bench/belvane_bench" "^quantlib/" src
  BUILDS="deb src"
  SRC_VERSION=$(sed -n 's/^#define QL_VERSION "\(.*\)"/\1/p' "$SRC_INCLUDE/ql/version.hpp")
  LABEL_src="QuantLib $SRC_VERSION (built from Debian's source package: CMake Release, -O3, QuantLib's default options: $(intraday "$SRC_INCLUDE"), no OpenMP)"
  SHORT_src="QuantLib $SRC_VERSION built with its own defaults (-O3)"
fi

machine="$(nproc) cores, $(date -u +%Y-%m-%d)"
{
  for b in $BUILDS; do
    label_var=LABEL_$b
    short_var=SHORT_$b
    echo "label $b ${!label_var}"
    echo "short $b ${!short_var}"
  done
} >"$WORK/labels.txt"

awk -v machine="$machine" -v builds="$BUILDS" -v summary="$WORK/summary.md" '
  # labels.txt: "label <build> <text>".
  FILENAME ~ /labels.txt$/ && $1 == "short" { b = $2; sub(/^short [a-z]+ /, ""); short[b] = $0; next }
  FILENAME ~ /labels.txt$/ { b = $2; sub(/^label [a-z]+ /, ""); label[b] = $0; next }
  # times.<build>.csv: "name_median",iterations,real_time,cpu_time,time_unit,...
  # (split by hand: the other files are separated by spaces)
  # A single repetition has no aggregates: its one run stands for the median.
  FILENAME ~ /times\.[a-z]+\.csv$/ {
    if ($0 !~ /^"(belvane|quantlib|floor)\//) next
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
    extra_tables()
  }
  # The QuantLib build and solver with the fewest instructions for `base`:
  # sets best_ir, best_ns (that case'"'"'s time) and best_what.
  function best_quantlib(base,   i, b, q, v) {
    best_ir = ""; best_ns = ""; best_what = ""
    for (i = 1; i <= nb; ++i) {
      b = blist[i]; q = pick(b, base)
      if (q == "") continue
      v = per_call(b, q)
      if (v != "" && (best_ir == "" || v < best_ir)) {
        best_ir = v; best_ns = (b, q) in ns ? ns[b, q] : ""
        best_what = "QuantLib " (i == 1 ? "A" : "B") ", " solver_of(q)
        best_short = short[b] " with " (solver_of(q) == "brent" ? "Brent" : "NewtonSafe")
      }
    }
  }
  function ir_of(name) { return per_call("deb", name) }
  function ns_of(name) { return ("deb", name) in ns ? ns["deb", name] : "" }
  function verdict(x, goal) { return x == "" ? "-" : x <= goal ? "met" : "not met" }
  function extra_tables(   i, key, bir, fir, r, ref, names, nn, lkeys, nl, tir, tns, lir, lns, u, s) {
    ref = ir_of("belvane/row/cpa2")
    print ""
    print "Against the floor: bench/floor.cpp, a minimal implementation of the same 31 cells for the"
    print "regular bond (Newton to the same tolerances, the engine'"'"'s own series for log1p, exp and"
    print "expm1, -O3 with the library'"'"'s flags), checked against the library cell by cell (12"
    print "significant digits; the two convexities to the rounding of their prices)."
    print ""
    print "| case | BELVANE ir | floor ir | BELVANE / floor | goal | BELVANE ns | floor ns |"
    print "|---|--:|--:|--:|---|--:|--:|"
    for (i = 1; i <= n; ++i) {
      if (order[i] !~ /^floor\/(row|scaling)\//) continue
      key = substr(order[i], 7)
      bir = ir_of("belvane/" key); fir = ir_of(order[i])
      r = (bir != "" && fir != "") ? bir / fir : ""
      printf "| %s | %s | %s | %s | %s | %s | %s |\n", key, fmt_ir(bir), fmt_ir(fir),
        r == "" ? "-" : sprintf("%.2f", r), key == "row/cpa2" ? "1.5: " verdict(r, 1.5) : "",
        fmt_ns(ns_of("belvane/" key)), fmt_ns(ns_of(order[i]))
      if (key == "row/cpa2") { floor_ir = fir; floor_ratio = r }
    }
    print ""
    print "Row shapes against the 10-year semi-annual row (row/cpa2), by instructions; the goal is 1.2."
    print ""
    print "| shape | BELVANE ir | ÷ row/cpa2 | goal 1.2 | BELVANE ns |"
    print "|---|--:|--:|---|--:|"
    worst_shape = ""; worst_ratio = ""; step_from = ""
    for (i = 1; i <= n; ++i) {
      if (order[i] !~ /^belvane\/(row|scaling|shape)\//) continue
      key = substr(order[i], 9)
      bir = ir_of(order[i]); r = (bir != "" && ref != "") ? bir / ref : ""
      printf "| %s | %s | %s | %s | %s |\n", key, fmt_ir(bir), r == "" ? "-" : sprintf("%.2f", r),
        key == "row/cpa2" ? "-" : verdict(r, 1.2), fmt_ns(ns_of(order[i]))
      if (r != "" && (worst_ratio == "" || r > worst_ratio)) { worst_ratio = r; worst_shape = key }
    }
    # Where the cost of a longer bond steps up: the first scaling case
    # beyond 10 years above the 10-year one by more than 1 %.
    for (i = 1; i <= n; ++i) {
      if (order[i] !~ /^belvane\/scaling\//) continue
      key = substr(order[i], 17) + 0
      if (key > 10 && step_from == "" && ir_of(order[i]) > 1.01 * ir_of("belvane/scaling/10y")) step_from = key
    }
    print ""
    print "One clean price from the AIBD yield of the 10-year row (KVB_YC_STRAIGHT), against the floor'"'"'s one price."
    print ""
    print "| case | BELVANE ir | floor ir | ratio | BELVANE ns | floor ns |"
    print "|---|--:|--:|--:|--:|--:|"
    bir = ir_of("belvane/straight/price_from_yield"); fir = ir_of("floor/price_from_yield")
    printf "| straight/price_from_yield | %s | %s | %s | %s | %s |\n", fmt_ir(bir), fmt_ir(fir),
      (bir != "" && fir != "") ? sprintf("%.2f", bir / fir) : "-",
      fmt_ns(ns_of("belvane/straight/price_from_yield")), fmt_ns(ns_of("floor/price_from_yield"))
    print ""
    print "Like for like: QuantLib solving to BELVANE'"'"'s yield tolerance (accuracy 5e-9 as a decimal, BELVANE'"'"'s"
    print "5e-7 points of yield; QuantLib'"'"'s default is 1e-10) and forming the Macaulay duration from the"
    print "modified one, (1 + y/f) times it, as BELVANE does, instead of a second pass over the flows. It"
    print "still computes 7 numbers (yield, Macaulay and modified duration, convexity, accrued interest,"
    print "previous and next coupon dates) where BELVANE computes 31. The QuantLib column is the build and"
    print "solver with the fewest instructions; the lead is QuantLib / BELVANE."
    print ""
    print "| case | BELVANE ir | QuantLib ir (default way) | lead | QuantLib ir (like for like) | lead | QuantLib | BELVANE ns | QuantLib ns (like for like) | lead by time |"
    print "|---|--:|--:|--:|--:|--:|---|--:|--:|--:|"
    nl = split("row/cpa2 scaling/10y omn2_range_from_clean", lkeys, " ")
    for (i = 1; i <= nl; ++i) {
      key = lkeys[i]; bir = ir_of("belvane/" key)
      best_quantlib("quantlib/" key); tir = best_ir
      best_quantlib("quantlib/" key "@like_for_like"); lir = best_ir; lns = best_ns
      printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", key, fmt_ir(bir), fmt_ir(tir),
        (tir != "" && bir != "") ? fmt_ratio(tir / bir) : "-", fmt_ir(lir),
        (lir != "" && bir != "") ? fmt_ratio(lir / bir) : "-", best_what == "" ? "-" : best_what,
        fmt_ns(ns_of("belvane/" key)), fmt_ns(lns),
        (lns != "" && ns_of("belvane/" key) != "") ? fmt_ratio(lns / ns_of("belvane/" key)) : "-"
      if (key == "row/cpa2") {
        lfl_ir = lir; lfl_lead = (lir != "" && bir != "") ? lir / bir : ""; lfl_what = best_short
        today_lead = (tir != "" && bir != "") ? tir / bir : ""
        lfl_time_lead = (lns != "" && ns_of("belvane/" key) != "") ? lns / ns_of("belvane/" key) : ""
      }
    }
    print ""
    print "Holidays: KVB_TRUE_YIELD on the plain and callable bonds with 100,000 holiday cells; the goal"
    print "for the unsorted list is 1 ms a call."
    print ""
    print "| case | BELVANE µs | goal | BELVANE ir |"
    print "|---|--:|---|--:|"
    u = ns_of("belvane/true_yield_100000_unsorted_holidays")
    printf "| true_yield_100000_unsorted_holidays | %s | 1 ms: %s | %s |\n", u == "" ? "-" : sprintf("%.0f", u / 1000),
      u == "" ? "-" : verdict(u, 1e6), fmt_ir(ir_of("belvane/true_yield_100000_unsorted_holidays"))
    s = ns_of("belvane/true_yield_100000_holidays")
    printf "| true_yield_100000_holidays (sorted) | %s | | %s |\n", s == "" ? "-" : sprintf("%.0f", s / 1000),
      fmt_ir(ir_of("belvane/true_yield_100000_holidays"))

    # The speed sentences of README.md, from these figures: one a line.
    bir = ir_of("belvane/row/cpa2")
    printf "The full analytics row of the regular 10-year 4 %% 30/360 semi-annual bond from its clean price (`KVB_YC_OMN2_RANGE`, 31 results) takes %s instructions and %.2f µs in this run, %.2f times the %s of a minimal implementation of the same cells (`bench/floor.cpp`).\n", fmt_thousands(bir), ns_of("belvane/row/cpa2") / 1000, floor_ratio, fmt_thousands(floor_ir) > summary
    printf "Like for like (both solving to the same yield tolerance, the durations from one pass), %s takes %s times the instructions and %s times the time for 7 of those numbers; at its default tolerance and with two duration passes, %s times the instructions.\n", lfl_what, fmt_ratio(lfl_lead), fmt_ratio(lfl_time_lead), fmt_ratio(today_lead) > summary
    printf "The other row shapes measured (1, 4 and 12 coupons a year, 1 to 50 years, instalments, an annuity, a call, a floating-rate note) take up to %.2f times the instructions of that row (%s)", worst_ratio, worst_shape > summary
    if (step_from != "") printf "; a longer bond takes more from %d years on", step_from > summary
    printf ".\n" > summary
    printf "With 100,000 unsorted holiday cells a true yield takes %s µs.\n", u == "" ? "-" : fmt_thousands(u / 1000) > summary
  }
  function fmt_thousands(x,   s, out) {
    if (x == "") return "-"
    s = sprintf("%.0f", x); out = ""
    while (length(s) > 3) { out = "," substr(s, length(s) - 2) out; s = substr(s, 1, length(s) - 3) }
    return s out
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
awk -v f="$full" -v e="$empty" -v n="$CALLGRIND_ROWS" -v a="$one" -v b="$eight" -v r="$SCALE_ROWS" \
  -v summary="$WORK/summary.md" 'BEGIN {
  printf "| instructions per row, one job (callgrind, %d rows) | %.0f | 9,000 |\n", n, (f - e) / n
  printf "| rows/s, one job | %.0f | |\n", r / a
  printf "| rows/s, 8 jobs | %.0f | |\n", r / b
  printf "| 8 jobs over one | %.2f | 6 |\n", a / b
  printf "`belvane batch` prices %s generated rows a second on one job and %s on 8 jobs (%.2f times as many), at %s instructions a row.\n", th(r / a), th(r / b), a / b, th((f - e) / n) >> summary
}
function th(x,   s, out) {
  s = sprintf("%.0f", x); out = ""
  while (length(s) > 3) { out = "," substr(s, length(s) - 2) out; s = substr(s, 1, length(s) - 3) }
  return s out
}'

# 4. The Python package beside the batch on a million bonds, and the cost of
#    crossing from Python (bench/python_bench.py); skipped where it is not built.
PYTHON=$(sed -n 's/^_\{0,1\}Python3_EXECUTABLE:[A-Z]*=//p' "$BUILD/CMakeCache.txt" | head -n 1)
if [ -n "$PYTHON" ] && grep -q belvane_python.dir "$BUILD/CMakeFiles/TargetDirectories.txt"; then
  cmake --build "$BUILD" --target belvane_python belvane_cli -j "$BUILD_JOBS" >/dev/null
  echo "timing the Python package ..." >&2
  echo && "$PYTHON" bench/python_bench.py --build "$BUILD"
fi
}

report | tee "$WORK/report.md"

ELAPSED=$(( $(date +%s) - STARTED ))
echo
echo "bench/run.sh took $((ELAPSED / 60)) min $((ELAPSED % 60)) s."
if [ "$WRITE" = 1 ]; then
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
  compiler="$("$compiler" --version | head -n 1)"
  /usr/bin/python3 bench/performance_page.py --report "$WORK/report.md" --summary "$WORK/summary.md" \
    --machine "$(nproc) cores ($cpu), $(. /etc/os-release && echo "$PRETTY_NAME")" \
    --date "$(date -u +%Y-%m-%d)" --compiler "$compiler, CMake Release (-O3)" \
    --duration "$((ELAPSED / 60)) min" --command "bench/run.sh $*" \
    --page docs/performance.md --readme README.md
  echo "wrote docs/performance.md and the performance block of README.md"
fi
