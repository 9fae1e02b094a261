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
run=(env HOME="$work")
if [ "$(id -u)" -eq 0 ]; then  # unopkg will not install into a user profile as root
  chown -R 65534:65534 "$work"
  run=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work")
fi
profile="file://$work/profile"
timeout 120 "${run[@]}" unopkg add "-env:UserInstallation=$profile" "$work/belvane.oxt"
timeout 600 "${run[@]}" /usr/bin/python3 "$work/parity.py" "$profile" "${2:-400}"
