#!/usr/bin/env bash
# The Python wheel as its users install it: builds the wheel from a clean
# copy of the sources (python3 -m build --wheel --no-isolation), installs it
# into a fresh virtual environment that sees Debian's numpy, pandas and Dask
# (--system-site-packages; pip offline, the wheel alone), and runs the
# package's pytest suite and doctests from outside the source tree against
# the installed package.
#
#   scripts/test_wheel.sh [--build BUILD] WORKDIR   (WORKDIR: new, empty or an earlier scratch folder, emptied first)
#
# BUILD (default build/default) provides the tests' oracles: the native
# libbelvane.so and the belvane tool.
set -euo pipefail
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
source "$SOURCE_DIR/scripts/lib.sh"
BUILD=$SOURCE_DIR/build/default
if [ "${1:-}" = --build ]; then BUILD=$(realpath "$2"); shift 2; fi
[ $# -eq 1 ] || { sed -n '2,12p' "$0" >&2; exit 2; }
WORK=$(realpath -m "$1")
PYTHON=/usr/bin/python3
VERSION=$(project_version)
scratch_dir "$WORK"
mkdir -p "$WORK/source"

# 1. A clean copy of the sources (what git tracks, and new files not yet
#    added), so that nothing of a build tree goes into the wheel.
if git -C "$SOURCE_DIR" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$SOURCE_DIR" && git ls-files -z --cached --others --exclude-standard |
     xargs -0 -I{} sh -c '[ -e "{}" ] && printf "%s\0" "{}"' |
     tar --null -T - -cf -) | tar -xf - -C "$WORK/source"
else
  tar -C "$SOURCE_DIR" --exclude=./build --exclude=./dist -cf - . | tar -xf - -C "$WORK/source"
fi

# 2. The wheel.
(cd "$WORK/source" && BELVANE_JOBS=${BELVANE_JOBS:-2} \
  "$PYTHON" -m build --wheel --no-isolation --outdir "$WORK/dist" >"$WORK/build.log" 2>&1) ||
  { tail -40 "$WORK/build.log" >&2; exit 1; }
WHEEL=$(ls "$WORK"/dist/*.whl)
TAG=$("$PYTHON" -c 'import sys; print(f"cp{sys.version_info.major}{sys.version_info.minor}")')
case $(basename "$WHEEL") in
  "belvane-$VERSION-$TAG-$TAG-linux_"*.whl) echo "wheel: $(basename "$WHEEL")" ;;
  *) echo "unexpected wheel name $(basename "$WHEEL") (version $VERSION, $TAG)" >&2; exit 1 ;;
esac
contents=$("$PYTHON" -m zipfile -l "$WHEEL")
for member in "belvane/__init__.py" "belvane/_belvane.cpython-" "belvane/py.typed" "belvane/codes.pyi"; do
  grep -q "$member" <<<"$contents" || { echo "the wheel lacks $member" >&2; exit 1; }
done

# 3. A fresh environment, the wheel installed offline.
"$PYTHON" -m venv --system-site-packages "$WORK/venv"
"$WORK/venv/bin/python" -m pip install --quiet --no-index --no-deps "$WHEEL"

# 4. From outside the source tree: the package is the venv's, with the
#    project's version in both its text and its metadata.
mkdir "$WORK/run"
cd "$WORK/run"
unset PYTHONPATH
"$WORK/venv/bin/python" - "$WORK/venv" "$VERSION" <<'PYTHON'
import importlib.metadata, pathlib, sys
import belvane
venv, version = pathlib.Path(sys.argv[1]).resolve(), sys.argv[2]
where = pathlib.Path(belvane.__file__).resolve()
assert where.is_relative_to(venv), f"belvane imported from {where}, not from {venv}"
assert belvane.__version__ == importlib.metadata.version("belvane") == version, \
    (belvane.__version__, importlib.metadata.version("belvane"), version)
print(f"installed: belvane {belvane.__version__} from {where.parent}")
PYTHON

# 5. pip install of the source folder works as well, in an environment of
#    its own (offline: the build requirements are Debian's; the CMake build
#    of step 2 is reused).
"$PYTHON" -m venv --system-site-packages "$WORK/venv-pip"
"$WORK/venv-pip/bin/python" -m pip install --quiet --no-build-isolation --no-index --no-deps \
  "$WORK/source" >"$WORK/pip.log" 2>&1 || { tail -40 "$WORK/pip.log" >&2; exit 1; }
(cd / && "$WORK/venv-pip/bin/python" -c '
import belvane, sys
assert belvane.__file__.startswith(sys.argv[1]), belvane.__file__
assert belvane.__version__ == sys.argv[2], belvane.__version__
print("pip install of the sources:", belvane.__version__, belvane.yc_straight(7, 0, 5, "2000-03-15", 2, 6, "2005-06-15", 100, 0))
' "$WORK/venv-pip" "$VERSION")

# 6. The suite and the doctests against the installed package. The test of
#    a Dask worker that lacks the package is left out: in this environment
#    every worker has it.
PACKAGE=$("$WORK/venv/bin/python" -c 'import belvane, os; print(os.path.dirname(belvane.__file__))')
export BELVANE_PACKAGE_PREFIX=$WORK/venv BELVANE_LIBRARY=$BUILD/libbelvane.so \
  BELVANE_CLI=$BUILD/cli/belvane MPLBACKEND=Agg PYTHONDONTWRITEBYTECODE=1
"$WORK/venv/bin/python" "$SOURCE_DIR/python/tests/run_pytest.py" -q -p no:cacheprovider \
  -k "not test_a_worker_without_the_package" \
  "$SOURCE_DIR/python/tests"
"$WORK/venv/bin/python" "$SOURCE_DIR/python/tests/run_pytest.py" -q -p no:cacheprovider \
  --doctest-modules "$PACKAGE"
