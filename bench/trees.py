"""The deterministic trees the benchmark lists: generated once into
bench/cache/, each with a manifest of what it holds."""

import os
import random
import time

from common import CACHE, log, made_before, mark_made

# Bump when the generator changes, so cached trees are made anew.
TREE_VERSION = "3"
FILES_PER_DIRECTORY = 50
MAX_DEPTH = 6
HIDDEN_DIRECTORIES = 4
FILES_PER_HIDDEN_DIRECTORY = 10
HIDDEN_FILES = 5

NAME_CHARS = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz" \
             "ABCDEFGHIJKLMNOPQRSTUVWXYZ_-"
EXTENSIONS = ["", ".txt", ".c", ".h", ".cc", ".dat", ".jpeg", ".html", ".o",
              ".log", ".tar.gz", ".md", ".json", ".bin"]
DEVICE_NAMES = {"con", "prn", "aux", "nul", "clock$"} | \
    {"com%d" % i for i in range(10)} | {"lpt%d" % i for i in range(10)}


def random_name(rng, short, medium, long, extension):
    """A name of mixed length: mostly middling, some very short or long."""
    pick = rng.random()
    if pick < 0.3:
        length = rng.randint(*short)
    elif pick < 0.8:
        length = rng.randint(*medium)
    else:
        length = rng.randint(*long)
    stem = "".join(rng.choice(NAME_CHARS) for _ in range(length))
    return stem + (rng.choice(EXTENSIONS) if extension else "")


def unique_name(rng, taken, extension):
    while True:
        if extension:
            name = random_name(rng, (1, 8), (9, 20), (21, 40), True)
        else:
            name = random_name(rng, (1, 4), (5, 10), (11, 16), False)
        folded = name.lower()
        if folded in taken or folded.split(".")[0] in DEVICE_NAMES:
            continue
        taken.add(folded)
        return name


def set_hidden(path):
    os.setxattr(path, "user.DOSATTRIB", b"0x2")


def tree_name(files, flat=False):
    return ("flat-%d" if flat else "tree-%d") % files


def tree_path(files, flat=False):
    return os.path.join(CACHE, tree_name(files, flat))


def generate_tree(files, flat=False):
    """Makes tree-FILES (about FILES_PER_DIRECTORY files a directory) or
    flat-FILES (every file in the one folder) once; returns its manifest
    (see read_manifest)."""
    name = tree_name(files, flat)
    root = tree_path(files, flat)
    manifest = os.path.join(CACHE, "%s.manifest" % name)
    if made_before(root, TREE_VERSION):
        return read_manifest(manifest)
    started = time.monotonic()
    rng = random.Random(("dirsweep-bench-flat-%d" if flat else
                         "dirsweep-bench-%d") % files)

    # Directories: each below a random earlier one, at most MAX_DEPTH deep.
    directories = [("", 0)]
    taken = {"": set()}
    count = 1 if flat else max(1, files // FILES_PER_DIRECTORY)
    while len(directories) < count:
        parent, depth = rng.choice(directories)
        if depth >= MAX_DEPTH:
            continue
        name = unique_name(rng, taken[parent], False)
        path = os.path.join(parent, name)
        os.mkdir(os.path.join(root, path))
        directories.append((path, depth + 1))
        taken[path] = set()

    hidden_dirs = []
    for _ in range(0 if flat else HIDDEN_DIRECTORIES):
        parent, depth = rng.choice(directories)
        name = unique_name(rng, taken[parent], False)
        path = os.path.join(parent, name)
        os.mkdir(os.path.join(root, path))
        taken[path] = set()
        hidden_dirs.append(path)

    # 1995-01-01 to 2024-01-01, even seconds (the listing shows even ones).
    first, last = 788918400, 1704067200
    entries = []  # (relative path, size, mtime, listed)

    def make_file(directory, listed):
        name = unique_name(rng, taken[directory], True)
        path = os.path.join(directory, name)
        pick = rng.random()
        size = (rng.randint(0, 999) if pick < 0.5 else
                rng.randint(1000, 999999) if pick < 0.95 else
                rng.randint(1000000, 50000000))
        mtime = rng.randrange(first, last, 2)
        full = os.path.join(root, path)
        fd = os.open(full, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.ftruncate(fd, size)  # sparse: no data blocks
        os.close(fd)
        os.utime(full, (mtime, mtime))
        entries.append((path, size, mtime, listed))
        return full

    for _ in range(files):
        make_file(rng.choice(directories)[0], True)
    for _ in range(HIDDEN_FILES):
        set_hidden(make_file(rng.choice(directories)[0], True))
    for path in hidden_dirs:
        for _ in range(FILES_PER_HIDDEN_DIRECTORY):
            make_file(path, False)
        # Set last: the files' own creation changes nothing of it.
        set_hidden(os.path.join(root, path))

    with open(manifest, "w") as out:
        out.write("%d\t%d\n" % (len(directories), len(hidden_dirs)))
        for path, size, mtime, listed in entries:
            out.write("%s\t%d\t%d\t%d\n" % (path, size, mtime, listed))
    mark_made(root, TREE_VERSION)
    log("  %d files in %d directories, %.0f s" %
        (len(entries), len(directories) + len(hidden_dirs),
         time.monotonic() - started))
    return read_manifest(manifest)


def read_manifest(manifest):
    """{'dirs': directories entered, 'hidden': hidden directories,
    'files': {windows relative path: (size, mtime, listed)}}"""
    with open(manifest) as source:
        counts = source.readline().split("\t")
        dirs = int(counts[0])
        hidden = int(counts[1]) if len(counts) > 1 else HIDDEN_DIRECTORIES
        files = {}
        for line in source:
            path, size, mtime, listed = line.rstrip("\n").split("\t")
            files[path.replace("/", "\\")] = (int(size), int(mtime),
                                             listed == "1")
    return {"dirs": dirs, "hidden": hidden, "files": files}


def windows_path(unix_path):
    """The path as Wine shows it: the Unix root is drive Z:."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def nearest(sizes, wanted):
    return min(sizes, key=lambda files: abs(files - wanted))
