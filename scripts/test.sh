#!/usr/bin/env bash
# The one test command: installs what is missing (when run as root on
# Debian), then builds and tests every configuration of the project.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ensure_packages cmake g++ make libgtest-dev libcli11-dev libfmt-dev libbenchmark-dev libquantlib0-dev
# pkg-config: the downstream example is built through belvane.pc as well.
ensure_packages pkg-config
# LibreOffice Calc and its SDK: the default build makes belvane.oxt and tests it in a headless Calc.
ensure_packages libreoffice-calc libreoffice-dev python3-uno python3-openpyxl
# The Python package and its tests (built and run by CTest with the rest).
ensure_packages python3-dev pybind11-dev python3-numpy python3-pandas python3-dask \
  python3-distributed python3-pytest python3-matplotlib python3-psutil python3-mypy
# The wheel: built with setuptools driving CMake, installed in a venv.
ensure_packages python3-build python3-setuptools python3-wheel python3-venv

JOBS=$(nproc)
for preset in default asan; do
  step "configure and build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
  step "test: $preset"
  ctest --preset "$preset" -j "$JOBS"
done

# ThreadSanitizer: the library and the threaded tests only (CTest label
# "threads"), built with clang.
ensure_packages clang libclang-rt-14-dev
step "configure and build: tsan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$JOBS"
step "test: tsan"
ctest --preset tsan -j "$JOBS"

# Further stages, each a script of its own that installs what it needs:
# the Windows add-in and its installer under Wine, the fuzz smoke runs, the
# benchmark smoke run, the WebAssembly module and the page in headless chromium.
for stage in scripts/test_xll.sh scripts/test_installer.sh fuzz/smoke.sh bench/smoke.sh scripts/test_web.sh; do
  if [ -x "$stage" ]; then
    step "stage: $stage"
    "$stage"
  fi
done

# The release: the Debian packages built into dist/ (lintian: no errors),
# installed with apt-get, used as each audience uses them, and purged.
step "stage: scripts/test_release.sh"
scripts/test_release.sh

step "all tests passed"
