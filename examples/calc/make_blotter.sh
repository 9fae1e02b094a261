#!/usr/bin/env bash
# Makes the bond blotter from examples/portfolio.csv: examples/blotter.xlsx
# (make_blotter.py, written the way Excel writes formulas) and
# examples/calc/blotter.ods (the same book opened in Calc with the freshly
# built extension, whose load job connects its calls, and saved), in a
# throw-away profile.
#
#   examples/calc/make_blotter.sh [BUILD_DIR]     (default build/default)
# Needs python3-openpyxl and LibreOffice Calc.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
gen=$build/calc/generated
work=$(mktemp -d "${TMPDIR:-/tmp}/belvane-blotter.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
"$build/calc/belvane_status_table" > "$work/status.tsv"
/usr/bin/python3 "$root/examples/calc/make_blotter.py" "$root/examples/portfolio.csv" \
  "$build/cli/belvane" "$work/status.tsv" "$gen/wizard.tsv" "$gen/codes.tsv" "$root/examples/blotter.xlsx"
cp "$build/calc/belvane.oxt" "$root/examples/blotter.xlsx" "$work/"
source "$root/calc/doc/throw_away_office.sh"
throw_away_office "$work" "$work/belvane.oxt"
timeout 120 "${run[@]}" soffice --headless --norestore --nologo "-env:UserInstallation=$profile" \
  --convert-to ods --outdir "$work/out" "$work/blotter.xlsx" >/dev/null
cp "$work/out/blotter.ods" "$root/examples/calc/blotter.ods"
echo "wrote examples/calc/blotter.ods"
