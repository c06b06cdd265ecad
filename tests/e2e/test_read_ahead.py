"""Directories read ahead on reader threads: whatever their number, the
program writes the bytes of the walk that reads every directory itself,
and a failed write stops the readers and ends the run with the report."""

import os
import subprocess
import unittest

import harness
from harness import (JAPANESE, NATIVE, TreeTestCase, command, environment,
                     make_tree, run, set_hidden)

# DIRSWEEP_READERS fixes the number of reader threads; unset, the program
# adapts it; 0 is the serial walk.
READER_COUNTS = ["1", "2", "32", None]


def readers_env(count):
    return {} if count is None else {"DIRSWEEP_READERS": count}


class ReadAheadTest(TreeTestCase):

    def make_trees(self):
        """Trees whose walk orders differ in what matters: depth, breadth,
        links, directories passed over, names outside the code page."""
        deep = "/".join("level%02d" % i for i in range(40))
        make_tree(self.path("deep"), [deep + "/bottom.txt", "level00/top.txt"] +
                  ["level00/level01/side%d/f.txt" % i for i in range(5)])
        make_tree(self.path("wide"), [
            ("d%03d/%s" % (d, name), d)
            for d in range(120) for name in ("b.txt", "a.log", "sub/c.txt")])
        # "star*dir" cannot be searched under Wine (a notice in its
        # place); the native build walks it.
        make_tree(self.path("mixed"), [
            "a/f.txt", "b/g.txt", "hidden/never.txt", "caf\u00e9/x.txt",
            "\u65e5\u672c/y.txt", "z/\u00e9t\u00e9.txt", "star*dir/s.txt",
            "top.txt"])
        set_hidden(self.path("mixed", "hidden"))
        os.symlink("../a", self.path("mixed", "b", "to-a"))
        os.symlink("..", self.path("mixed", "a", "up"))
        return ["deep", "wide", "mixed"]

    def test_every_reader_count_writes_the_serial_walks_bytes(self):
        trees = self.make_trees()
        options = [[], ["/S", "/T"], ["*.txt", "/R"], ["/C", "/W", "/L20"]]
        for locale in ("C", JAPANESE):
            for tree in trees:
                for extra in options:
                    args = [self.win(tree)] + extra
                    serial = run(args, locale=locale,
                                 extra_env=readers_env("0"))
                    self.assertEqual(serial.code, 0, (tree, extra))
                    self.assertNotEqual(serial.stdout, b"")
                    for count in READER_COUNTS:
                        with self.subTest(locale=locale, tree=tree,
                                          options=extra, readers=count):
                            threaded = run(args, locale=locale,
                                           extra_env=readers_env(count))
                            self.assertEqual(threaded, serial)

    def test_a_read_error_gives_the_serial_walks_bytes(self):
        if not NATIVE:
            self.skipTest("the failing read reaches only the native build's "
                          "reads (see test_nothing_lost)")
        make_tree(self.path("t"), ["a/first.txt", "z/last.txt"] +
                  ["big/entry-%05d.txt" % i for i in range(3000)] +
                  ["big/sub%d/f.txt" % i for i in range(20)])
        failing = harness.failing_read_env(harness.failing_read_shim(),
                                           self.path("t", "big"))
        serial = run([self.win("t")], extra_env={**failing,
                                                 "DIRSWEEP_READERS": "0"})
        self.assertIn(b"(21)", serial.stderr)
        for count in READER_COUNTS:
            with self.subTest(readers=count):
                self.assertEqual(run([self.win("t")], extra_env={
                    **failing, **readers_env(count)}), serial)

    def test_closed_pipe_in_the_middle_of_the_walk_stops_it_with_the_report(self):
        make_tree(self.path("t"), ["d%04d/sub/file-with-a-long-name-%d.txt"
                                   % (d, d) for d in range(1500)])
        for count in ("32", None):
            with self.subTest(readers=count):
                process = subprocess.Popen(
                    command() + [self.win("t")], stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    env=environment(JAPANESE, readers_env(count)))
                first = process.stdout.read(4096)
                process.stdout.close()
                stderr = process.stderr.read()
                process.stderr.close()
                code = process.wait(timeout=120)
                self.assertEqual(len(first), 4096)
                self.assertEqual(code, 1)
                self.assertTrue(stderr.endswith(
                    "I/O エラー (233).\r\n\r\n".encode("cp932")), stderr)


if __name__ == "__main__":
    unittest.main()
