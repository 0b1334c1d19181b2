#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the tests and the PC stand-in need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config lld
  libsdl2-dev libsdl2-ttf-dev libsdl2-gfx-dev
  zlib1g-dev libsqlite3-dev libavformat-dev libavcodec-dev libavutil-dev ffmpeg
  librubberband-dev libasound2-dev libxml2-dev uuid-dev libmhash-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format
  fonts-dejavu-core python3 python3-fonttools python3-pil
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
