#!/usr/bin/env bash
# Installs what is missing, builds the three programs (kly, kly-play, kly-pgn) into build/, and
# starts kly in its window in the folder for notebooks: $XDG_DATA_HOME/kly (~/.local/share/kly
# when XDG_DATA_HOME is not set), made on first run, or the folder given with --dir FOLDER. kly
# reads KLY.CFG from that folder and keeps its databases there.
# Usage: scripts/run.sh [--dir FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${XDG_DATA_HOME:-$HOME/.local/share}/kly"
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) [ $# -ge 2 ] || { echo "run.sh: --dir needs a folder" >&2; exit 2; }; dir="$2"; shift 2 ;;
    --dir=*) dir="${1#--dir=}"; shift ;;
    -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown argument $1 (scripts/run.sh [--dir FOLDER])" >&2; exit 2 ;;
  esac
done
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc)" --target kly kly-play kly-pgn kly_icon
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
echo "KLY's notebooks and KLY.CFG are in $dir"
echo "The programs are in $here/build/src/app (kly, kly-play, kly-pgn)"
cd "$dir"
exec "$here/build/src/app/kly"
