#!/usr/bin/env bash
# Regenerates the committed corpus baseline, tests/wine/corpus_baseline.txt,
# from the default build, and shows what moved against the baseline it
# replaces. Run it on purpose, only for a change meant to move results: read
# what moved, run tests/wine/check_baseline.py, and say in the commit why the
# values moved. With --diff it only shows what would move.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

BASELINE=tests/wine/corpus_baseline.txt
step "corpus results from the default build"
cmake --preset default >/dev/null
cmake --build --preset default --target corpus_generator -j "${BELVANE_JOBS:-6}"
fresh=$(mktemp)
trap 'rm -f "$fresh"' EXIT
build/default/tests/wine/corpus_generator "$fresh"

if [ -f "$BASELINE" ]; then
  step "what moved against the committed baseline"
  /usr/bin/python3 bench/corpus_diff.py "$BASELINE" "$fresh" || true
fi
if [ "${1:-}" = --diff ]; then
  exit 0
fi
cp "$fresh" "$BASELINE"
step "checking the new baseline against the direct sums"
/usr/bin/python3 tests/wine/check_baseline.py "$BASELINE"
step "$BASELINE regenerated: commit it with the reason the values moved"
