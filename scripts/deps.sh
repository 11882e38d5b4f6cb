#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the viewer need; does nothing when they
# are all present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libfmt-dev libspdlog-dev libglm-dev libsdl2-dev libepoxy-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool libx11-dev libgl1-mesa-dri libglx-mesa0 mesa-utils
  libpng-dev pngcheck libtinyobjloader-dev python3 strace
  clang clang-format libclang-rt-14-dev clang-16 libclang-rt-16-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
