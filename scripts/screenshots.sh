#!/usr/bin/env bash
# Draws the README's screenshots again with kly-play (built in build/ first) and the KLY.CFG of
# docs/screenshots, into docs/screenshots: the first move prompt, the move list with a line and a
# note, the alternates screen with its help lines.
# Usage: scripts/screenshots.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
play="$here/build/src/app/kly-play"
out="$here/docs/screenshots"
[ -x "$play" ] || { echo "screenshots.sh: build kly-play first (scripts/run.sh builds it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$out/KLY.CFG" "$work/KLY.CFG"

line() { for m in "$@"; do printf 'Down "%s" Enter Enter ' "$m"; done; }
"$play" --dir "$work" --png "$out/first_move.png" '"openings"' Enter '"C"' Down Down
rm -f "$work"/openings.*
# shellcheck disable=SC2046
"$play" --dir "$work" --png "$out/move_list.png" '"openings"' Enter '"C"' Down \
  $(line P-K4 P-K4 N-KB3 N-QB3 B-N5) F8 '"The Spanish game."' Enter Enter \
  '"White attacks the knight"' Enter '"that defends e5."' Esc $(line P-QR3 B-R4 N-B3) Up Up Up
"$play" --dir "$work" --png "$out/alternates.png" '"openings"' End Enter Down Down Down Enter \
  Down '"N-KB3"' Enter F1
echo "screenshots written to $out"
