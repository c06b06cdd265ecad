"""Fails when a file under src/ includes a folder that stands above its own.

The folders stand in layers, lowest first; a file may include its own
folder and the ones below it, never one above. Inside listing, the source
of directories (listing/source/) stands below the walk: the walk and the
rest of listing see it only through its one header, and it sees of
listing only the reading of one directory.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "text", "run", "listing", "main"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/', re.MULTILINE)
LISTING_INCLUDE = re.compile(r'^\s*#\s*include\s+"listing/([^"]+)"',
                             re.MULTILINE)
# What of listing/source/ the rest of listing may include.
SOURCE_FACE = {"source/directory_source.h"}
# What of the rest of listing the source may include.
SOURCE_READS_WITH = {"directory_read.h", "held_files.h"}


def source_violations(path, relative, text):
    """The line between the walk and the source of its directories."""
    found = []
    in_source = relative.parts[:2] == ("listing", "source")
    for included in LISTING_INCLUDE.findall(text):
        from_source = included.startswith("source/")
        if in_source and not from_source and included not in SOURCE_READS_WITH:
            found.append(f"{path}: the source includes listing/{included},"
                         " which stands above it")
        elif not in_source and from_source and included not in SOURCE_FACE:
            found.append(f"{path}: includes listing/{included}, behind the"
                         " source's header")
    return found


def violations(source_root):
    found = []
    for path in sorted(source_root.rglob("*")):
        if path.suffix not in (".cc", ".h"):
            continue
        relative = path.relative_to(source_root)
        folder = relative.parts[0]
        if folder not in LAYERS:
            found.append(f"{path}: folder {folder} has no place in the layers")
            continue
        text = path.read_text(errors="replace")
        if folder == "listing":
            found.extend(source_violations(path, relative, text))
        for included in INCLUDE.findall(text):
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
