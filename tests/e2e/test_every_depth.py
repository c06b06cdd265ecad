"""Natively, every directory is opened from a descriptor of one above it,
so no depth is out of reach, and a link is decided on by the directory its
open led to: a chain far past the 4,096 bytes of a Unix path is listed
whole, and a directory swapped for a link to the base while the program
runs never lists the base again below it."""

import ctypes
import os
import subprocess
import sys
import unittest

from harness import NATIVE, TreeTestCase, make_chain, make_tree, run

# DIRSWEEP_READERS: the serial walk, a fixed number of readers, and the
# count the program chooses.
READER_COUNTS = ["0", "4", None]


def readers_env(count):
    return {} if count is None else {"DIRSWEEP_READERS": count}


def found_files(root):
    """The files below |root| as GNU find lists them, as Unix paths."""
    found = subprocess.run(["find", root, "-type", "f"], check=True,
                           stdout=subprocess.PIPE).stdout
    return [line.decode() for line in found.splitlines()]


def windows_bytes(unix_path):
    return ("Z:" + unix_path.replace("/", "\\")).encode()


@unittest.skipUnless(NATIVE, "the native build's descriptors; the Windows "
                     "build's handles are tried under Wine apart")
class DeepChainTest(TreeTestCase):
    """Forty levels of 200-byte names, a file in each: paths to about
    8,000 bytes, twice what the system takes as a path."""

    def setUp(self):
        super().setUp()
        self.names = ["%02d" % level + "n" * 198 for level in range(40)]
        make_chain(self.path("t"), self.names, "f.txt")

    def test_every_file_is_listed_as_find_finds_it(self):
        files = found_files(self.path("t"))
        self.assertEqual(len(files), 40)
        # A chain: each directory's subdirectory, then its own file.
        expected = [windows_bytes(path) for path in
                    sorted(files, key=lambda path: -path.count("/"))]
        self.assertGreater(len(expected[0]), 8000)
        for count in READER_COUNTS:
            result = run(cwd=self.path("t"), extra_env=readers_env(count))
            self.assertEqual((result.lines(), result.stderr, result.code),
                             (expected, b"", 0), count)

    def test_size_and_time_of_the_deepest_file(self):
        make_chain(self.path("shallow"), ["d"], "f.txt")
        shallow = run(["/S", "/T"], cwd=self.path("shallow")).lines()
        shallow_path = windows_bytes(self.path("shallow", "d", "f.txt"))
        self.assertEqual(len(shallow), 1)
        columns = shallow[0].replace(shallow_path, b"<path>")
        deepest = windows_bytes(self.path("t", *self.names, "f.txt"))
        for count in READER_COUNTS:
            result = run(["/S", "/T"], cwd=self.path("t"),
                         extra_env=readers_env(count))
            self.assertEqual((result.stderr, result.code), (b"", 0), count)
            self.assertEqual(result.lines()[0],
                             columns.replace(b"<path>", deepest), count)


# Swaps two names again and again with renameat2's RENAME_EXCHANGE, until
# killed: each name is, in turn, the directory and the link.
EXCHANGE_LOOP = """
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
pairs = [(a.encode(), b.encode()) for a, b in zip(sys.argv[1::2], sys.argv[2::2])]
sys.stdout.write("ready\\n")
sys.stdout.flush()
while True:
    for a, b in pairs:
        if libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0:
            sys.exit("renameat2: " + os.strerror(ctypes.get_errno()))
"""


def has_rename_exchange():
    return hasattr(ctypes.CDLL(None), "renameat2")


@unittest.skipUnless(NATIVE, "the native build's descriptors; the Windows "
                     "build's handles are tried under Wine apart")
class SwappedForALinkTest(TreeTestCase):
    """A directory and a link to the base swapped in a loop beside the
    runs, near the base and below the depth the walk holds directories
    open at: whichever the walk lists or opens, it never lists the base's
    files again below either name."""

    RUNS = 60  # for each reader count

    def test_the_base_is_never_listed_below_the_swapped_name(self):
        if not has_rename_exchange():
            self.skipTest("no renameat2 in this C library")
        base = self.path("t")
        deep = "/".join(["d"] * 34)
        make_tree(base, ["top-%d.txt" % i for i in range(3)] +
                  ["near/inside.txt", deep + "/far/inside.txt"])
        os.symlink(base, self.path("t", "near-link"))
        os.symlink(base, self.path("t", *deep.split("/"), "far-link"))
        # What a run may list: the base's own files, and the directory
        # behind either name (a link to it is entered, once).
        allowed = {windows_bytes(self.path("t", "top-%d.txt" % i))
                   for i in range(3)}
        for parent, name in [("", "near"), (deep, "far")]:
            for shown in [name, name + "-link"]:
                allowed.add(windows_bytes(
                    os.path.join(base, parent, shown, "inside.txt")))
        loop = subprocess.Popen(
            [sys.executable, "-c", EXCHANGE_LOOP,
             self.path("t", "near"), self.path("t", "near-link"),
             self.path("t", *deep.split("/"), "far"),
             self.path("t", *deep.split("/"), "far-link")],
            stdout=subprocess.PIPE)
        self.addCleanup(loop.stdout.close)
        self.addCleanup(loop.wait)
        self.addCleanup(loop.kill)
        self.assertEqual(loop.stdout.readline(), b"ready\n")
        for count in READER_COUNTS:
            for _ in range(self.RUNS):
                result = run(cwd=base, extra_env=readers_env(count))
                self.assertEqual(set(result.lines()) - allowed, set(),
                                 count)
        self.assertIsNone(loop.poll())


if __name__ == "__main__":
    unittest.main()
