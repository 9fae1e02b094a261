#!/bin/bash
# Runs two builds of the tool on the same portfolios and reports every
# difference in what they write: standard output, standard error and exit
# code of `belvane batch` on examples/portfolio.csv and on a generated
# portfolio (scripts/make_portfolio.py, failing and unreadable rows among
# them), in csv, json and table, at --jobs 1 and 8. For changes to the tool
# that must leave its output byte for byte as it was.
#
# usage: scripts/compare_batch_output.sh BEFORE AFTER [ROWS]
#   BEFORE, AFTER  two belvane programs; ROWS generated rows (default 20000)
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 BEFORE AFTER [ROWS]" >&2
  exit 2
fi
BEFORE=$1
AFTER=$2
ROWS=${3:-20000}
cd "$(dirname "$0")/.."
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
/usr/bin/python3 scripts/make_portfolio.py "$ROWS" "$WORK/generated.csv" || exit 2

cases=0
different=0
run_case() {  # name, then the arguments of `belvane batch`
  local name=$1
  shift
  local side
  for side in before after; do
    local program=$BEFORE
    [ "$side" = after ] && program=$AFTER
    # The input's name appears in messages: both read it from the same path.
    "$program" batch "$@" >"$WORK/$side.out" 2>"$WORK/$side.err" </dev/null
    echo "exit $?" >"$WORK/$side.code"
  done
  cases=$((cases + 1))
  local part
  for part in out err code; do
    if ! cmp -s "$WORK/before.$part" "$WORK/after.$part"; then
      echo "different: $name ($part)"
      different=$((different + 1))
      break
    fi
  done
}

for input in examples/portfolio.csv "$WORK/generated.csv"; do
  label=$(basename "$input")
  for format in csv json table; do
    for jobs in 1 8; do
      run_case "$label $format --jobs $jobs" --format "$format" --jobs "$jobs" --no-progress "$input"
    done
  done
done
# A few of the options that change the planning and the writing.
generated=$WORK/generated.csv
run_case "precision and serial dates" --precision 3 --serial --jobs 8 --no-progress "$generated"
run_case "chosen columns" --columns "ID,clean price,AIBD yield,status" --format table --no-progress "$generated"
run_case "unknown column" --columns "ID,no such result" --no-progress "$generated"
run_case "blanks as zero, raw text" --blanks zero --raw --format json --no-progress "$generated"
run_case "a default for a column" --default ACC_TYPE=0 --no-progress examples/portfolio.csv
run_case "date layout" --date-format %d/%m/%Y --format table --no-progress examples/portfolio.csv
echo "$cases cases, $different different"
[ "$different" -eq 0 ]
