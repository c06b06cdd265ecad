"""The shapes of tree people list, generated once into bench/cache/: a
source tree (about 16 files a directory, up to 11 levels), photo folders (a
few folders of 5,000 to 20,000 files each), a node_modules-like tree (3.7
files a directory, up to 28 levels deep), and a folder of nothing but empty
subdirectories (for the readers' memory). Each tree has a manifest: the
files' paths relative to its base, one a line."""

import os
import random
import time

from common import CACHE, log, made_before, mark_made

SHAPE_VERSION = "1"

# shape: (files a directory, deepest level), for the shapes built as trees.
SHAPES = {
    "source": (16.0, 11),
    "deep": (3.7, 28),
}
PHOTO_FOLDER_FILES = (5000, 20000)
SHAPE_NAMES = ("source", "photo", "deep")
SHAPE_TITLES = {"source": "source tree", "photo": "photo folders",
                "deep": "node_modules-like tree"}

STEMS = ["index", "main", "util", "test", "README", "package", "config",
         "types", "helpers", "core", "api", "model", "view", "LICENSE",
         "CHANGELOG", "server", "client", "parser", "lexer", "build"]
EXTENSIONS = [".c", ".h", ".cc", ".py", ".js", ".json", ".md", ".ts", ".d.ts",
              ".map", ".txt", ".yml", ""]
# 1995-01-01 to 2024-01-01, even seconds (the listing shows even ones).
FIRST, LAST = 788918400, 1704067200


def shape_label(shape, files):
    return "%s-%d" % (shape, files)


def shape_path(shape, files):
    return os.path.join(CACHE, "shape-" + shape_label(shape, files))


def _write_file(root, path, rng):
    full = os.path.join(root, path)
    fd = os.open(full, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    pick = rng.random()
    size = rng.randint(0, 4000) if pick < 0.7 else rng.randint(4000, 400000)
    if size:
        os.ftruncate(fd, size)  # sparse: no data blocks
    os.close(fd)
    mtime = rng.randrange(FIRST, LAST, 2)
    os.utime(full, (mtime, mtime))


def _directories(shape, files, rng):
    """Relative paths of the directories ("" the base), parents first."""
    per_directory, deepest = SHAPES[shape]
    count = max(1, round(files / per_directory))
    directories = [("", 0)]
    names = {"": set()}
    recent = 6 if shape == "deep" else 0  # nested packages: go deeper
    while len(directories) < count:
        if recent and rng.random() < 0.75:
            parent, depth = directories[-rng.randint(1, min(
                recent, len(directories)))]
        else:
            parent, depth = rng.choice(directories)
        if depth >= deepest:
            continue
        if shape == "deep" and depth % 2 == 0:
            name = "node_modules" if "node_modules" not in names[parent] \
                else "lib%d" % rng.randint(0, 99)
        else:
            name = "%s%d" % (rng.choice(STEMS).lower(), rng.randint(0, 999))
        if name.lower() in names[parent]:
            continue
        names[parent].add(name.lower())
        path = os.path.join(parent, name)
        names[path] = set()
        directories.append((path, depth + 1))
    return directories, names


def _generate(shape, files, root, rng):
    paths = []
    if shape == "photo":
        left, number = files, 0
        while left > 0:
            count = min(left, rng.randint(*PHOTO_FOLDER_FILES))
            folder = os.path.join("%d" % (2005 + number // 3),
                                  "event-%02d" % number)
            os.makedirs(os.path.join(root, folder))
            for index in range(count):
                path = os.path.join(folder, "IMG_%05d.JPG" % index)
                _write_file(root, path, rng)
                paths.append(path)
            left -= count
            number += 1
        return paths
    directories, names = _directories(shape, files, rng)
    for path, _ in directories[1:]:
        os.mkdir(os.path.join(root, path))
    for index in range(files):
        folder = rng.choice(directories)[0]
        while True:
            name = "%s-%d%s" % (rng.choice(STEMS), rng.randint(0, 99999),
                                rng.choice(EXTENSIONS))
            if name.lower() not in names[folder]:
                break
        names[folder].add(name.lower())
        path = os.path.join(folder, name)
        _write_file(root, path, rng)
        paths.append(path)
    return paths


def generate_shape(shape, files):
    """Makes the tree of SHAPE with FILES files once; returns its manifest
    {"files": [relative path, ...], "dirs": directories}."""
    label = shape_label(shape, files)
    root = shape_path(shape, files)
    manifest = os.path.join(CACHE, "shape-%s.manifest" % label)
    if made_before(root, SHAPE_VERSION):
        return read_manifest(manifest)
    started = time.monotonic()
    rng = random.Random("dirsweep-bench-shape-%s-%d" % (shape, files))
    paths = _generate(shape, files, root, rng)
    dirs = sum(len(d) for _, d, _ in os.walk(root)) + 1
    with open(manifest, "w") as out:
        out.write("%d\n" % dirs)
        out.writelines(path + "\n" for path in paths)
    mark_made(root, SHAPE_VERSION)
    log("  %d files in %d directories, %.0f s" % (
        len(paths), dirs, time.monotonic() - started))
    return read_manifest(manifest)


def read_manifest(manifest):
    with open(manifest) as source:
        dirs = int(source.readline())
        return {"dirs": dirs, "files": [line.rstrip("\n") for line in source]}


def generate_subdirectories(count):
    """A folder of COUNT empty subdirectories and one file; returns its
    path. The readers' pending directories show in its peak memory."""
    root = os.path.join(CACHE, "subdirectories-%d" % count)
    if made_before(root, SHAPE_VERSION):
        return root
    for index in range(count):
        os.mkdir(os.path.join(root, "d%06d" % index))
    open(os.path.join(root, "only.txt"), "w").close()
    mark_made(root, SHAPE_VERSION)
    return root
