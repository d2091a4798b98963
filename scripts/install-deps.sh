#!/usr/bin/env bash
# Installs, through apt-get, every Debian package that building, running and testing KLY needs.
# Packages already present are left alone; nothing is downloaded from anywhere else.
set -euo pipefail

pkgs=(
  cmake make g++ pkg-config
  libsdl2-dev libpng-dev
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-dev
  xvfb xdotool x11-utils
  x11-apps
  python3 python3-dbfread libdbd-xbase-perl
  libsqlite3-dev
)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
