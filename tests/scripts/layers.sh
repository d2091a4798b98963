#!/usr/bin/env bash
# The include graph: every file of src/ includes only what the allowed-includes table of
# docs/architecture.md lets its layer include. The checker itself is tried first on a small tree
# with one upward include, which it must refuse by name.
set -euo pipefail
src_dir=$2
command -v python3 >/dev/null || { echo "no python3: skipped"; exit 77; }
checker=$src_dir/tools/check_layers.py

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs" "$work/src/chess" "$work/src/ui"
cat >"$work/docs/architecture.md" <<'DOC'
## Allowed includes
```
chess: -
ui:    chess
```
DOC
printf '#include "chess/board.h"\n' >"$work/src/ui/screen.cc"
printf '#include "chess/move.h"\n' >"$work/src/chess/board.h"
python3 "$checker" "$work" >/dev/null || { echo "the checker refused a tree that keeps the rules"; exit 1; }
printf '#include "ui/screen.h"\n' >>"$work/src/chess/board.h"
if out=$(python3 "$checker" "$work"); then
  echo "the checker let chess include ui:"; echo "$out"; exit 1
fi
grep -q 'src/chess/board.h:2: layer .chess. includes "ui/screen.h"' <<<"$out" ||
  { echo "the checker did not name the upward include:"; echo "$out"; exit 1; }

python3 "$checker" "$src_dir"
