#!/usr/bin/env bash
# Prints the parity table of docs/calc.md: BELVANE against Calc's own bond
# functions on random plain bonds (parity.py), in a headless Calc with the
# freshly built extension in a throw-away profile.
#
#   calc/doc/parity.sh [BUILD_DIR] [BONDS]     (default build/default, 400)
# Needs python3-uno besides Calc.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
work=$(mktemp -d "${TMPDIR:-/tmp}/belvane-parity.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$build/calc/belvane.oxt" "$root/calc/doc/parity.py" "$root/calc/tests/office_bridge.py" "$work/"
source "$root/calc/doc/throw_away_office.sh"
throw_away_office "$work" "$work/belvane.oxt"
timeout 600 "${run[@]}" /usr/bin/python3 "$work/parity.py" "$profile" "${2:-400}"
