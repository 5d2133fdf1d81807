#!/usr/bin/env bash
# Builds the Debian package skerryhollow_<version>_amd64.deb with Debian's
# own tools (dpkg-buildpackage, debhelper) from the debian/ folder, then
# checks it with lintian, which must report no errors.
#
# Usage: scripts/build-deb.sh [OUTPUT_DIR]
# The package (and lintian's report, lintian.txt) land in OUTPUT_DIR, by
# default build-deb/ in the source tree. The build runs in a copy of the
# source tree under a temporary folder, so nothing else of the tree changes.
# Needs: dpkg-dev, debhelper, cmake, g++, scid-data (for the book), lintian.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$src/build-deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for tool in dpkg-buildpackage dh lintian; do
  if ! command -v "$tool" > /dev/null 2>&1; then
    echo "build-deb.sh: $tool is not installed (bash scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/skerryhollow-$version
mkdir -p "$tree"
# The sources as they are (uncommitted changes included), without build folders.
tar -C "$src" --exclude='./.git' --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$tree" -xf -

jobs=${SKERRY_DEB_JOBS:-4}
echo "== dpkg-buildpackage (skerryhollow $version) =="
(cd "$tree" && DEB_BUILD_OPTIONS="noddebs parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -b -us -uc) > "$out/dpkg-buildpackage.log" 2>&1 || {
  tail -40 "$out/dpkg-buildpackage.log"
  echo "build-deb.sh: dpkg-buildpackage failed (whole log: $out/dpkg-buildpackage.log)" >&2
  exit 1
}

deb=skerryhollow_${version}_amd64.deb
if [[ ! -f $work/$deb ]]; then
  echo "build-deb.sh: dpkg-buildpackage made no $deb" >&2
  ls "$work" >&2
  exit 1
fi
cp "$work/$deb" "$out/$deb"

echo "== lintian =="
# Errors fail the build; warnings and notes are shown.
status=0
lintian --info --display-level '>=pedantic' --fail-on error "$out/$deb" > "$out/lintian.txt" 2>&1 || status=$?
cat "$out/lintian.txt"
if ((status != 0)); then
  echo "build-deb.sh: lintian reports errors" >&2
  exit 1
fi
echo "$out/$deb"
