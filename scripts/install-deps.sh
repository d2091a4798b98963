#!/usr/bin/env bash
# Installs, through apt-get, every Debian package that building, running and testing KLY needs.
# Packages already present are left alone; nothing is downloaded from anywhere else.
set -euo pipefail

pkgs=(
  cmake make g++ pkg-config ccache
  libsdl2-dev libpng-dev
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-dev
  xvfb xdotool x11-utils x11-xserver-utils openbox
  x11-apps
  python3 python3-dbfread libdbd-xbase-perl
  libsqlite3-dev
  emscripten node-acorn chromium
  dpkg-dev desktop-file-utils
  polyglot stockfish pgn-extract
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

# npm packages the tests use as independent readers and drivers (puppeteer-core drives Debian's
# headless Chromium for the web page's tests), pinned, installed once into
# .deps/npm (ignored by git); tests find them through KLY_NPM_MODULES and report themselves
# skipped when a package is missing. Nothing is downloaded at test time.
npm_pkgs=(
  chess.js@1.4.0
  puppeteer-core@24.22.0
  @mliebelt/pgn-parser@1.4.19
)
npm_dir="$(cd "$(dirname "$0")/.." && pwd)/.deps/npm"
need_npm=0
for p in "${npm_pkgs[@]}"; do
  name=${p%@*}
  want=${p##*@}
  have=$(node -p "require('$npm_dir/node_modules/$name/package.json').version" 2>/dev/null || true)
  [ "$have" = "$want" ] || need_npm=1
done
if [ "$need_npm" -eq 1 ]; then
  mkdir -p "$npm_dir"
  [ -f "$npm_dir/package.json" ] || echo '{"name":"kly-test-deps","private":true}' >"$npm_dir/package.json"
  if ! (cd "$npm_dir" && timeout 600 npm install --no-audit --no-fund --silent --save-exact "${npm_pkgs[@]}"); then
    echo "install-deps: npm could not install ${npm_pkgs[*]}; the tests that need them will be skipped" >&2
  fi
fi
