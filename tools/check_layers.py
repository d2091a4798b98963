#!/usr/bin/env python3
"""Checks the include graph: every file under src/ includes only files of its own layer and what its
row of the allowed-includes table in docs/architecture.md names, a lower layer or one header of it.
A layer is a folder of src/ (for src/platform, each of its subfolders). Prints every offending
include, not only the first, and exits 1 if there is any.

Usage: check_layers.py [TOP]   (TOP: the checkout, holding src/ and docs/; default: .)"""
import pathlib
import re
import sys

top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
doc = (top / "docs" / "architecture.md").read_text(encoding="utf-8")

# The table is the fenced block after the heading "## Allowed includes": one line per layer,
# "layer: what it may include" (layers, or single headers by path), "-" for nothing.
m = re.search(r"^## Allowed includes\n.*?^```[a-z]*\n(.*?)^```", doc, re.S | re.M)
if not m:
    sys.exit("check_layers: docs/architecture.md has no '## Allowed includes' block")
allowed = {}
for line in m.group(1).splitlines():
    line = line.split("#", 1)[0].strip()
    if not line:
        continue
    name, _, rest = line.partition(":")
    allowed[name.strip()] = {w for w in rest.split() if w != "-"}

def layer_of(rel):
    parts = rel.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
problems = []
src = top / "src"
for f in sorted(src.rglob("*")):
    if f.suffix not in (".h", ".cc", ".cpp", ".inc"):
        continue
    rel = f.relative_to(src).as_posix()
    mine = layer_of(rel)
    if mine not in allowed:
        problems.append(f"src/{rel}: layer '{mine}' has no row in the allowed-includes table")
        continue
    for n, text in enumerate(f.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        hit = include.match(text)
        if not hit:
            continue
        target = hit.group(1)
        if "/" not in target:
            continue  # a file of the same folder
        theirs = layer_of(target)
        if theirs == mine or theirs in allowed[mine] or target in allowed[mine]:
            continue
        problems.append(f"src/{rel}:{n}: layer '{mine}' includes \"{target}\" (layer '{theirs}'), "
                        f"which its row does not allow")
for p in problems:
    print(p)
print(f"check_layers: {len(problems)} problem(s)" if problems else "check_layers: every include allowed")
sys.exit(1 if problems else 0)
