#!/usr/bin/env bash
# A first look at BELVANE: installs what is missing (when run as root on
# Debian), builds the release preset and prices the example portfolio.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ensure_packages cmake g++ make libgtest-dev libcli11-dev libfmt-dev

step "configure and build: default"
cmake --preset default >/dev/null
cmake --build --preset default --target belvane_cli -j "$(nproc)"

step "belvane batch examples/portfolio.csv --format table"
# The portfolio holds two rows with bad data on purpose, so the program
# exits with 1 ("some row failed"); anything else is a real failure.
status=0
build/default/cli/belvane batch examples/portfolio.csv --format table || status=$?
if [ "$status" -gt 1 ]; then
  exit "$status"
fi

step "the same, a few columns"
build/default/cli/belvane batch examples/portfolio.csv --format table --no-progress \
  --columns "ID,clean price,dirty price,AIBD yield,modified duration,next coupon date,status message" \
  2>/dev/null || true

step "next"
cat <<'TEXT'
The program is build/default/cli/belvane (docs/cli.md). Try:
  build/default/cli/belvane functions
  build/default/cli/belvane call KVB_YC_STR_RANGE 0 5 2000-03-15 2 6 2005-06-15 100 0
  build/default/cli/belvane batch examples/portfolio.csv --format json
TEXT
