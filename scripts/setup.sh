#!/usr/bin/env bash
# Installs the Debian packages Mirn builds and tests with; does nothing when all are present.
set -euo pipefail
packages=(
  cmake ninja-build g++ lld pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libgl-dev
  libsqlite3-dev libical-dev libxcb1-dev libjemalloc-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  fonts-inter fonts-ebgaramond fonts-gfs-didot
  # the desktop entry's and metadata's validators, and the package script's tools
  desktop-file-utils appstream dpkg-dev x11-utils file
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
