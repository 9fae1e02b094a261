#!/usr/bin/env bash
# The test command's fuzz stage: every target for a short, fixed number of
# runs from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz/build.sh
source fuzz/targets.sh
run_targets "-runs=4000 -timeout=1 -rss_limit_mb=2048"
