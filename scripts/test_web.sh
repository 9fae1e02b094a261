#!/usr/bin/env bash
# The web stage: builds the WebAssembly module and the page (preset wasm),
# runs the Windows corpus through the module under Node against the native
# library's results, packs the release zip, and drives the unzipped page in
# headless chromium against the native tool. Installs emscripten, Node and
# chromium when they are missing (as root on Debian); where they cannot be
# had the stage is skipped with a message, and fails in CI (CI=true).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

skip() {
  if [ "${CI:-}" = true ]; then
    echo "web stage: $1: a missing dependency fails the run in CI" >&2
    exit 1
  fi
  echo "web stage skipped: $1"
  exit 0
}

ensure_packages emscripten nodejs chromium libfmt-dev cmake python3 unzip ||
  skip "emscripten, nodejs and chromium could not be installed"
for tool in emcc node chromium unzip; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
export NODE_PATH=/usr/share/nodejs  # Debian's emscripten finds its acorn there
JOBS=${BELVANE_JOBS:-$(nproc)}

step "native tool (default preset), for the page's comparisons"
cmake --preset default >/dev/null
cmake --build --preset default --target belvane_cli -j "$JOBS"

step "configure and build: wasm"
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$JOBS"

step "number texts: the WebAssembly build's std::to_chars and from_chars against the native ones"
checks=$(mktemp -d)
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic web/tests/charconv_check.cpp -o "$checks/charconv_check"
"$checks/charconv_check" > "$checks/native.txt"
node build/wasm/web/tools/charconv_check.js > "$checks/wasm.txt"
if ! cmp "$checks/native.txt" "$checks/wasm.txt"; then
  diff "$checks/native.txt" "$checks/wasm.txt" | head -20
  exit 1
fi
echo "$(wc -l < "$checks/native.txt") lines the same"
rm -rf "$checks"

step "the Windows corpus through the WebAssembly module, under Node"
node web/tests/corpus_test.js build/wasm/web tests/wine/corpus_baseline.txt

step "calls and code tables through belvane_api.js against the tool"
node web/tests/api_test.js build/wasm/web build/default/cli/belvane

step "portfolios through the module's batch against belvane batch"
dist=$(mktemp -d)
trap 'rm -rf "$dist"' EXIT
node web/tests/batch_test.js build/wasm/web build/default/cli/belvane examples/portfolio.csv
/usr/bin/python3 scripts/make_portfolio.py 20000 "$dist/generated.csv" >/dev/null
node web/tests/batch_test.js build/wasm/web build/default/cli/belvane "$dist/generated.csv"

step "the release zip, unzipped, in headless chromium"
zip=$(web/package.sh "$dist")
unzip -q "$zip" -d "$dist/unzipped"
site=$(echo "$dist"/unzipped/belvane-web-*)
node web/tests/page_test.js "$site" build/default/cli/belvane examples build/wasm/page.png
echo "screenshot in build/wasm/page.png (docs/web.png is a copy of it)"
