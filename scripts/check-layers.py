#!/usr/bin/env python3
"""Fails when an include in src/ points up or sideways in the layer order.

The order is the README's line that begins "Layers, bottom first:": folders in
backticks, one layer after another separated by ";", folders of one layer by
",". A file may include its own folder and any folder of a lower layer; a
file directly in src/ (main.cpp) may include any folder.

    scripts/check-layers.py [REPO]    # REPO defaults to this script's repository
"""

import pathlib
import re
import sys

ORDER_LINE = "Layers, bottom first:"
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}


def read_layers(readme_text):
    """Folder name -> layer number (0 at the bottom), from the README's line."""
    for line in readme_text.splitlines():
        if line.startswith(ORDER_LINE):
            order = line[len(ORDER_LINE):].split(".")[0]
            layers = {}
            for rank, layer in enumerate(order.split(";")):
                for folder in re.findall(r"`([^`]+)`", layer):
                    layers[folder] = rank
            if layers:
                return layers
    raise ValueError(f'README.md has no line "{ORDER_LINE} ..."')


def violations(src, layers):
    """One text per include that the order forbids, in file order."""
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(src)
        folder = relative.parts[0] if len(relative.parts) > 1 else None
        if folder is not None and folder not in layers:
            found.append(f"{relative}: folder {folder}/ has no place in the layer order")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            parts = pathlib.PurePosixPath(target).parts
            if len(parts) < 2:
                found.append(f"{relative}:{line}: \"{target}\" names no folder")
                continue
            to = parts[0]
            if to not in layers:
                found.append(f"{relative}:{line}: \"{target}\": folder {to}/ has no place "
                             "in the layer order")
            elif folder is None or to == folder:
                continue
            elif layers[to] > layers[folder]:
                found.append(f"{relative}:{line}: \"{target}\" points up from {folder}/")
            elif layers[to] == layers[folder]:
                found.append(f"{relative}:{line}: \"{target}\" points sideways from {folder}/")
    return found


def main(argv):
    repo = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    try:
        layers = read_layers((repo / "README.md").read_text(encoding="utf-8"))
    except (OSError, ValueError) as e:
        print(f"check-layers: {e}", file=sys.stderr)
        return 2
    found = violations(repo / "src", layers)
    for v in found:
        print(v, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
