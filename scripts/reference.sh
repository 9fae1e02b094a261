#!/usr/bin/env bash
# Writes the generated reference pages, docs/reference/functions.md and
# codes.md, from the tool's registration and code tables. Run it after a
# change to either, and commit the pages: a CTest fails while they differ.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target belvane_cli -j "$(nproc)" >/dev/null
mkdir -p docs/reference
for page in functions codes; do
  build/default/cli/belvane "$page" --markdown > "docs/reference/$page.md"
done
echo "docs/reference/functions.md and codes.md written"
