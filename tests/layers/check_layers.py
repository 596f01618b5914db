#!/usr/bin/env python3
"""Fails when a folder of src/ (or python/) includes a header of a layer above it.

Each folder may include its own headers and those of the folders listed for
it: the layers below it. docs/ARCHITECTURE.md draws the same table.
"""
import pathlib
import re
import sys

CORE = {"api", "catalogue", "recognizer", "zorvek"}
ALLOWED = {
    # The library: the catalogue, the recognizer and the public API over them.
    "catalogue": {"zorvek"},
    "recognizer": {"catalogue", "zorvek"},
    "api": CORE,
    "platform": CORE,
    "frontend": CORE | {"platform"},
    "io": set(),
    "inside": CORE | {"io"},
    "verify": CORE | {"io", "inside"},
    "records": CORE | {"io", "verify"},
    "report": CORE | {"io", "verify", "records"},
    "scan": CORE | {"io", "inside", "verify", "records"},
    "tools": CORE | {"io", "platform", "frontend", "inside", "verify", "records", "report", "scan"},
    "python": CORE | {"io", "inside", "verify", "records", "scan"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)


def main(root: pathlib.Path) -> int:
    faults = []
    folders = [p for p in (root / "src").iterdir() if p.is_dir()] + [root / "python"]
    for folder in folders:
        layer = folder.name
        if layer not in ALLOWED:
            faults.append(f"src/{layer}/: a folder with no place in the layers")
            continue
        allowed = ALLOWED[layer] | {layer}
        for source in sorted(folder.rglob("*")):
            if source.suffix not in (".h", ".cc"):
                continue
            for match in INCLUDE.finditer(source.read_text(errors="replace")):
                if match.group(1) not in allowed:
                    line = source.read_text(errors="replace")[: match.start()].count("\n") + 1
                    faults.append(f"{source.relative_to(root)}:{line}: {layer}/ includes {match.group(1)}/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()))
