#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 60), all at once, starting
# from the committed seed corpus; new inputs go to build/clang-fuzz/corpus/.
# Prints the executions per target; exits non-zero when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
fuzz/build.sh
source fuzz/targets.sh
run_targets "-max_total_time=$seconds -timeout=1 -rss_limit_mb=2048"
