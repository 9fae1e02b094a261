#!/usr/bin/env bash
# Runs one check of belvane.oxt inside a real, headless LibreOffice Calc:
# installs the extension with unopkg into a throw-away user profile, then
#   convert  converts the workbooks to CSV (one file a sheet), all in one
#            office run, and compares every formula cell with the library
#            (check_sheets.py);
#   wizard   compares Calc's function descriptions with the registration
#            table (check_wizard.py).
# Exits 77 (skipped) when LibreOffice is not installed; in CI (CI=true) fails.
#
#   run_in_calc.sh convert OXT LIBRARY FUNCTIONS_TSV WORKBOOK...
#   run_in_calc.sh wizard  OXT FUNCTIONS_TSV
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
cp "$here"/check_*.py "$work/"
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
    table=$3
    cp "$table" "$work/functions.tsv"
    prepare
    office 180 /usr/bin/python3 "$work/check_wizard.py" "$profile" "$work/functions.tsv"
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
