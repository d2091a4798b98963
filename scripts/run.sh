#!/usr/bin/env bash
# Installs what is missing, builds KLY and starts it in a window. Extra arguments go to kly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kly kly-play
exec ./build/src/app/kly "$@"
