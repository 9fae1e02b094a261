#!/usr/bin/env bash
# Writes the generated reference pages, docs/reference/functions.md and
# codes.md, and the Python stubs python/belvane/codes.pyi, from the tool's
# registration and code tables. Run it after a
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
# The Python package's stubs of its code classes, from the same tables.
if [ -d build/default/python/belvane ]; then
  PYTHONPATH=build/default/python /usr/bin/python3 scripts/code_stubs.py
fi
