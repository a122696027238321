#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# only when one of them is missing, so repeated runs cost nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  ninja-build ccache lld
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-5compat-dev libgl-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  fonts-noto-cjk fonts-freefont-ttf fonts-dejavu-core fonts-unifont
  xvfb xauth imagemagick
  openbox libxcb1-dev
  adwaita-icon-theme hicolor-icon-theme
  xdg-utils
  python3 file dpkg-dev lintian desktop-file-utils appstream librsvg2-bin
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix ninja-build zip googletest
  wine64 wine socat
  lrzsz
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
