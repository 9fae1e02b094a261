#!/bin/sh
# A long comparison of the shortest double-to-text writer with std::to_chars:
# COUNT (default 1,000,000,000) random bit patterns besides the fixed cases
# of the test, about 100 s per 1,000,000,000 on one core.
# usage: scripts/shortest_long_check.sh [COUNT] [BUILD_DIR]
set -eu
count=${1:-1000000000}
build=${2:-build/default}
BELVANE_SHORTEST_VALUES=$count "$build/cli/belvane_cli_fast_format_test" \
  --gtest_filter=FastFormat.ShortestIsWhatToCharsWritesOnMillions
