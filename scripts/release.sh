#!/usr/bin/env bash
# Builds every release artefact of this tree into dist/ and writes
# dist/SHA256SUMS:
#   the Debian packages (debian/, built with dpkg-buildpackage in a copy of
#   the tree under build/release/, checked with lintian: no errors), and the
#   Calc extension (.oxt) of that build;
#   the Python wheel, when the tree has a pyproject.toml;
#   the artefacts whose scripts are present, each given dist/ to write to:
#   scripts/windows_installer.sh (the Windows installer and zip) and
#   web/package.sh (the web page's zip).
# On a fresh Debian 12 machine, run as root, it installs what it needs.
#
#   scripts/release.sh            BELVANE_JOBS=N sets the build's parallel jobs
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ensure_packages build-essential debhelper dh-python dpkg-dev lintian man-db cmake g++ \
  libcli11-dev libfmt-dev libreoffice-dev pybind11-dev python3-dev

version=$(project_version)
[ -n "$version" ] || { echo "release: no version in CMakeLists.txt's project()" >&2; exit 1; }
major=${version%%.*}
# The runtime package is named by the library's SONAME, libbelvane.so.MAJOR.
if ! grep -qx "Package: libbelvane$major" debian/control; then
  echo "release: version $version makes libbelvane.so.$major, but debian/control names no" \
       "package libbelvane$major (rename the runtime package and its .install file)" >&2
  exit 1
fi
jobs=${BELVANE_JOBS:-$(nproc)}
root=$PWD
stage=$root/build/release
source_dir=$stage/belvane-$version

step "release $version: the source tree, copied to $source_dir"
rm -rf "$stage" dist
mkdir -p "$source_dir" dist
tar -c --exclude=./build --exclude=./dist --exclude=./.git --exclude=./fuzz/corpus-work \
  --exclude=./debian/changelog . | tar -x -C "$source_dir"

# debian/changelog, from the project's version: the date is the last
# commit's, so that the same commit gives the same packages.
when=$(git log -1 --format=%cD 2>/dev/null || date -R)
maintainer=$(sed -n 's/^Maintainer: //p' debian/control)
cat > "$source_dir/debian/changelog" <<EOF
belvane ($version) unstable; urgency=medium

  * Release $version, built by scripts/release.sh.

 -- $maintainer  $when
EOF

step "release $version: Debian packages"
(cd "$source_dir" && DEB_BUILD_OPTIONS="parallel=$jobs nocheck noautodbgsym" \
  dpkg-buildpackage -b -us -uc --no-sign)
changes=$(ls "$stage"/belvane_"$version"_*.changes)
# The packages carry the version the build itself took from project().
built=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$source_dir"/obj-*/CMakeCache.txt)
if [ "$built" != "$version" ]; then
  echo "release: the packages say $version, the build says ${built:-nothing}" >&2
  exit 1
fi
cp "$stage"/*.deb dist/
oxt=$(ls "$source_dir"/obj-*/calc/belvane.oxt)
cp "$oxt" "dist/belvane-$version-linux_$(uname -m).oxt"

step "release $version: lintian"
# Errors fail the release; the warnings kept, and why, are listed in the README.
lintian --fail-on error --info "$changes"

# The wheel, when the tree has a pyproject.toml and no script of its own
# for it: built from a clean copy, so that the backend's build folders stay
# out of the tree.
if [ -f pyproject.toml ] && [ ! -x scripts/wheel.sh ]; then
  step "release $version: the wheel"
  ensure_packages python3-build python3-setuptools python3-wheel
  mkdir -p "$stage/wheel"
  tar -c --exclude=./build --exclude=./dist --exclude=./.git --exclude=./fuzz/corpus-work . \
    | tar -x -C "$stage/wheel"
  (cd "$stage/wheel" && /usr/bin/python3 -m build --wheel --no-isolation --outdir "$root/dist" .)
fi

# The other artefacts, each from its own script, when this tree has it.
for script in scripts/wheel.sh scripts/windows_installer.sh web/package.sh; do
  if [ -x "$script" ]; then
    [ "$script" != web/package.sh ] || ensure_packages emscripten
    step "release $version: $script"
    "$script" "$root/dist"
  fi
done

(cd dist && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort \
  | xargs sha256sum > SHA256SUMS)
step "release $version: dist/"
cat dist/SHA256SUMS
