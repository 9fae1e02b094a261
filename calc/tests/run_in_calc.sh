#!/usr/bin/env bash
# Runs one check of belvane.oxt inside a real, headless LibreOffice Calc:
# installs the extension with unopkg into a throw-away user profile, then
#   convert  converts the workbooks to CSV (one file a sheet), all in one
#            office run, and compares every formula cell with the library
#            (check_sheets.py);
#   wizard   compares Calc's function descriptions with the registration
#            table and the generated argument descriptions (check_wizard.py);
#   exchange saves the workbook as .xls and .xlsx, writes it as Excel writes
#            .xlsx, opens those in Calc, checks the names in Calc's .xlsx
#            against the Excel add-in's registrations, date texts and the
#            bond blotter against `belvane batch`, all in one
#            office run (check_exchange.py), then compares the reopened
#            workbooks with the library (check_sheets.py).
# Exits 77 (skipped) when LibreOffice is not installed; in CI (CI=true) fails.
#
#   run_in_calc.sh convert  OXT LIBRARY FUNCTIONS_TSV WORKBOOK...
#   run_in_calc.sh wizard   OXT FUNCTIONS_TSV WIZARD_TSV
#   run_in_calc.sh exchange OXT LIBRARY FUNCTIONS_TSV WORKBOOK PRINT_REGISTRATIONS \
#                           BLOTTER_ODS BLOTTER_XLSX BELVANE
set -euo pipefail
mode=$1 oxt=$2
here=$(cd "$(dirname "$0")" && pwd)

for tool in soffice unopkg; do
  if ! command -v "$tool" >/dev/null; then
    exec "$here/../../tests/missing_dependency.sh" \
      "LibreOffice Calc is not installed ($tool not found; Debian: libreoffice-calc)"
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/belvane-calc.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$oxt" "$work/belvane.oxt"
cp "$here"/check_*.py "$here"/office_bridge.py "$work/"
run=(env HOME="$work")
if [ "$(id -u)" -eq 0 ]; then
  # unopkg will not install into a user profile as root, so the office (and
  # what talks to it) runs as the unprivileged user here.
  run=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work")
fi
profile="file://$work/profile"
# Every office run is bounded, so that a hang fails the test instead of
# blocking it.
office() { timeout --kill-after=10 "$1" "${run[@]}" "${@:2}"; }

prepare() {
  [ "$(id -u)" -ne 0 ] || chown -R 65534:65534 "$work"
  office 120 unopkg add "-env:UserInstallation=$profile" "$work/belvane.oxt"
}

case "$mode" in
  convert)
    library=$3 table=$4
    shift 4
    names=()
    for workbook in "$@"; do
      cp "$workbook" "$work/"
      names+=("$work/$(basename "$workbook")")
    done
    prepare
    # Comma-separated UTF-8, full precision rather than as shown, every sheet
    # into a file of its own (the last field, -1).
    office 180 soffice --headless --norestore --nologo "-env:UserInstallation=$profile" \
      --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
      --outdir "$work/csv" "${names[@]}"
    status=0
    for name in "${names[@]}"; do
      echo "== $(basename "$name")"
      "${BELVANE_PYTHON:-python3}" "$work/check_sheets.py" "$name" "$work/csv" "$library" "$table" || status=1
    done
    exit $status
    ;;
  wizard)
    table=$3 wizard=$4
    cp "$table" "$work/functions.tsv"
    cp "$wizard" "$work/wizard.tsv"
    prepare
    office 180 /usr/bin/python3 "$work/check_wizard.py" "$profile" "$work/functions.tsv" \
      "$work/wizard.tsv"
    ;;
  exchange)
    library=$3 table=$4 workbook=$5 print_registrations=$6 belvane=$9
    stem=$(basename "$workbook" .fods)
    cp "$workbook" "$7" "$8" "$work/"
    # The names the Excel add-in registers, as the stand-in host records them.
    "$print_registrations" > "$work/registrations.tsv"
    prepare
    status=0
    office 240 /usr/bin/python3 "$work/check_exchange.py" "$profile" "$work" "$work/$stem.fods" \
      "$work/registrations.tsv" "$work/$(basename "$7")" "$work/$(basename "$8")" "$belvane" \
      || status=$?
    [ $status -ne 77 ] || exit 77
    for copy in xls xlsx; do
      echo "== $stem.fods through .$copy"
      [ -f "$work/$copy-$stem.fods" ] || { status=1; continue; }
      "${BELVANE_PYTHON:-python3}" "$work/check_sheets.py" "$work/$copy-$stem.fods" "$work" \
        "$library" "$table" || status=1
    done
    exit $status
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
