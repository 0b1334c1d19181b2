#!/usr/bin/env bash
# Makes ROOT a root the console's programs and the demos can run on from the PC: the resources the
# build generates (the sprite atlas and the fonts, in <build>/res) go to ROOT/root/res, where a run
# looks for them, as they install to /root/res on the console. The build folder is the checkout's
# build, or $ODJ_BUILD_DIR. Whatever else the root holds (a library, settings) is left as it is.
#
#   scripts/prepare-root.sh ROOT
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: scripts/prepare-root.sh ROOT" >&2
  exit 2
fi
root="$1"
build="${ODJ_BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build}"

# Resources of an earlier build go, so that the root never mixes two builds' files.
mkdir -p "$root/root"
rm -rf "$root/root/res"
if [ ! -f "$build/res/oxel_atlas-32bit.bmp" ] || [ ! -d "$build/res/fonts" ]; then
  echo "prepare-root: no resources in $build/res (the build's target odj-res makes them)" >&2
  exit 1
fi
# Only the atlas and the fonts: the same folder holds CMake's own files.
mkdir -p "$root/root/res"
cp -r "$build/res/fonts" "$root/root/res/"
cp "$build/res/"*.bmp "$root/root/res/"
