#!/usr/bin/env bash
# Makes the Debian package of KLY (kly_VERSION_ARCH.deb) from a plain Release build of its own:
# no tests, benchmarks or fuzzers are built. The programs go to /usr/games, as Debian keeps games;
# cpack strips them. The package is checked with lintian when lintian is installed.
# Usage: scripts/package.sh [BUILD_DIR]     (default: build-release beside build/)
# The path of the .deb is the last line printed.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-release}

launchers=()
command -v ccache >/dev/null && launchers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKLY_TESTS=OFF -DKLY_BENCH=OFF \
  -DKLY_FUZZ=OFF -DKLY_SANITIZE=OFF -DKLY_SDL=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_BINDIR=games "${launchers[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/kly_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/kly_*.deb)
if command -v lintian >/dev/null; then
  status=0
  report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
  # (lintian warns when run as root, which is no fault of the package)
  grep -v '^running with root privileges' <<<"$report" >&2 || true
  [ "$status" -eq 0 ] || { echo "package.sh: lintian found errors in $deb" >&2; exit 1; }
else
  echo "package.sh: lintian is not installed; the package was not checked" >&2
fi
echo "$deb"
