#!/usr/bin/env bash
# Makes DIR/belvane-web-<version>.zip: the page and its files in one folder,
# belvane-web-<version>/, whose index.html works opened from the unzipped
# folder with no network and no install. Builds the wasm preset first; the
# version is the project's, as the build read it. Prints the zip's path.
#
#   web/package.sh DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: web/package.sh DIR" >&2
  exit 2
fi
# DIR as the caller meant it, before moving to the project's root.
mkdir -p "$1"
DIR=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
if ! command -v emcc >/dev/null; then
  echo "web/package.sh: emscripten is not installed (Debian: emscripten)" >&2
  exit 1
fi

export NODE_PATH=/usr/share/nodejs
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target belvane_web -j "${BELVANE_JOBS:-4}" >/dev/null
SITE=build/wasm/web
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/wasm/CMakeCache.txt)
if [ -z "$VERSION" ]; then
  echo "web/package.sh: no project version in build/wasm/CMakeCache.txt" >&2
  exit 1
fi
NAME=belvane-web-$VERSION
ZIP=$DIR/$NAME.zip

# The same bytes for the same files: fixed times and order, no extra fields.
/usr/bin/python3 - "$SITE" "$NAME" "$ZIP" <<'PY'
import sys, zipfile
site, name, path = sys.argv[1:4]
files = ["index.html", "belvane_page.css", "belvane_page.js", "belvane_api.js", "belvane.js"]
with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED) as z:
    for f in files:
        info = zipfile.ZipInfo(f"{name}/{f}", date_time=(2000, 1, 1, 0, 0, 0))
        info.external_attr = 0o644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(f"{site}/{f}", "rb") as source:
            z.writestr(info, source.read())
PY
mv "$ZIP.part" "$ZIP"
echo "$ZIP"
