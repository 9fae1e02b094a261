#!/usr/bin/env bash
# Takes calc/doc/function_wizard.png: the example workbook in Calc, with the
# Function Wizard open on Portfolio!B2, on a virtual screen (Xvfb), using a
# throw-away profile with the freshly built extension.
#
#   calc/doc/screenshot.sh [BUILD_DIR]     (default build/default)
# Needs xvfb, imagemagick and python3-uno besides Calc.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
work=$(mktemp -d "${TMPDIR:-/tmp}/belvane-shot.XXXXXX")
trap 'kill "${xvfb:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$build/calc/belvane.oxt" "$root/examples/calc/bonds.fods" "$root/calc/doc/open_wizard.py" "$work/"
source "$root/calc/doc/throw_away_office.sh"
throw_away_office "$work" "$work/belvane.oxt"
# No first-start dialogs in the picture.
mkdir -p "$work/profile/user"
cat > "$work/profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupInstCompleted" oor:op="fuse"><value>true</value></prop></item>
</oor:items>
XCU
[ "$(id -u)" -ne 0 ] || chown -R 65534:65534 "$work"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
timeout 120 "${run[@]}" DISPLAY="$display" /usr/bin/python3 "$work/open_wizard.py" "$profile" \
  "$work/bonds.fods" "$work/screen.png"
# The formula bar, the first rows and the wizard; few colours keep it small.
convert "$work/screen.png" -crop 970x560+0+76 +repage -colors 48 -strip \
  "png8:$root/calc/doc/function_wizard.png"
echo "wrote calc/doc/function_wizard.png"
