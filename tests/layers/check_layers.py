"""Fails when a file under src/ includes a folder that stands above its own.

The folders stand in layers, lowest first; a file may include its own
folder and the ones below it, never one above.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "text", "run", "listing", "main"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/', re.MULTILINE)


def violations(source_root):
    found = []
    for path in sorted(source_root.rglob("*")):
        if path.suffix not in (".cc", ".h"):
            continue
        folder = path.relative_to(source_root).parts[0]
        if folder not in LAYERS:
            found.append(f"{path}: folder {folder} has no place in the layers")
            continue
        for included in INCLUDE.findall(path.read_text(errors="replace")):
            if included not in LAYERS:
                found.append(f"{path}: includes unknown folder {included}")
            elif LAYERS.index(included) > LAYERS.index(folder):
                found.append(f"{path}: {folder} includes {included}, above it")
    return found


if __name__ == "__main__":
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    problems = violations(root)
    for line in problems:
        print(line)
    print(f"include layers: {'broken' if problems else 'kept'}")
    sys.exit(1 if problems else 0)
