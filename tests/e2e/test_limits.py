"""The program held at the system's limits: the path limit, link loops,
long and double-byte names, huge widths, and hostile command lines."""

import os
import unittest

from harness import (JAPANESE, NATIVE, TreeTestCase, make_chain, make_tree,
                     name_bytes, run, run_raw, windows_path)

# MAX_PATH: the limit of Windows' ANSI functions, without room for the
# terminator. The wide functions on "\\?\" paths that the walk uses have
# none of it; the paths below pass it on purpose.
MAX_PATH = 260

# Wine turns a Windows path into a Unix one below the prefix's dosdevices
# folder, and a Unix path has at most PATH_MAX (4096) bytes: a directory
# whose path is longer is not reached by its path there, only from a
# directory above it that the walk holds open.
WINE_UNIX_PATH_LIMIT = 4096


class PathLimitTest(TreeTestCase):

    def test_deep_chain_past_the_unix_path_limit_is_listed_whole(self):
        # Twenty-five levels of 190 characters: a path of about 4,800
        # characters at the bottom, past what Wine can turn into a Unix
        # path. Each level holds a file, so the listing shows how deep the
        # walk went: each directory is opened from its parent's handle and
        # listed through its own, so every level is listed, without a
        # notice.
        if NATIVE:
            self.skipTest("native build: the limit is Wine's own, from the "
                          "Unix path below its prefix")
        parts, files = [], []
        for level in range(25):
            parts.append("d%02d" % level + "x" * 187)
            files.append("\\".join(parts) + "\\f.txt")
        make_chain(self.path("t"), parts, "f.txt")
        result = run(["/R"], cwd=self.path("t"), locale=JAPANESE)
        self.assertEqual((result.lines(), result.stderr, result.code),
                         ([f.encode() for f in reversed(files)], b"", 0))
        # Far past what a Unix path can hold.
        self.assertGreater(len(self.win("t") + "\\" + files[-1]),
                           WINE_UNIX_PATH_LIMIT)

    # A chain of 170 levels of 200 characters, a file in each: 34,000
    # characters at the bottom, past the 32,767 a Windows path may have.
    LONG_CHAIN = ["d%03d" % level + "x" * 196 for level in range(170)]

    def test_chain_past_the_windows_path_limit_is_listed_whole(self):
        # Each directory is reached from the deepest one the walk holds
        # open, never by its path: below the depth to which the walk holds
        # directories (32 levels) by the names from that one down.
        if NATIVE:
            self.skipTest("native build: the chain past 4,096 bytes is "
                          "tested on its own")
        make_chain(self.path("t"), self.LONG_CHAIN, "f.txt")
        files = ["\\".join(self.LONG_CHAIN[:level + 1]) + "\\f.txt"
                 for level in range(len(self.LONG_CHAIN))]
        self.assertGreater(len(self.win("t") + "\\" + files[-1]), 32767)
        base = self.win("t")
        expected = [(base + "\\" + f).encode() for f in reversed(files)]
        for readers in ["0", "4"]:
            for args in [[base], [base, "f.txt"]]:
                with self.subTest(args=args[1:], readers=readers):
                    result = run(args, extra_env={"DIRSWEEP_READERS":
                                                  readers})
                    self.assertEqual(
                        (len(result.lines()), result.stderr[-200:],
                         result.code), (len(expected), b"", 0))
                    self.assertEqual(result.lines(), expected)

    def test_link_back_to_the_parent_is_not_entered(self):
        # a/up leads back to t, which the walk is in: the loop is cut where
        # it closes, so a\x.txt is listed once and the run ends.
        make_tree(self.path("t"), ["a/x.txt"])
        os.symlink("..", self.path("t", "a", "up"))
        result = run(cwd=self.path("t"))
        self.assertEqual((result.lines(), result.stderr, result.code),
                         ([(self.win("t") + "\\a\\x.txt").encode()], b"", 0))

    def test_double_byte_path_longer_than_259_bytes_is_shown_whole(self):
        # Sixty double-byte characters a name: the path is well under the
        # limit in characters, but longer than 259 bytes in code page 932.
        name = "表" * 60
        make_tree(self.path("t"), [name + "/" + name + "/x.txt"])
        directory = name_bytes(self.win("t") + "\\" + name + "\\" + name
                               + "\\")
        self.assertGreater(len(directory), MAX_PATH)
        combined = run(cwd=self.path("t"), locale=JAPANESE)
        self.assertEqual((combined.lines(), combined.code),
                         ([directory + b"x.txt"], 0))
        separate = run(["*.*", self.win("t")], cwd=self.path("t"),
                       locale=JAPANESE)
        self.assertEqual((separate.lines(), separate.code),
                         ([b"x.txt" + b" " * 7 + b" " + directory], 0))

    def test_current_directory_longer_than_260_bytes_for_relative_paths(self):
        name = "表" * 60
        make_tree(self.path("t"), [name + "/" + name + "/x.txt", "top.txt"])
        deep = self.path("t", name, name)
        self.assertGreater(len(windows_path(deep).encode("cp932")), MAX_PATH)
        result = run(["/C", self.win("t")], cwd=deep, locale=JAPANESE)
        self.assertEqual(result.code, 0)
        self.assertEqual(result.lines(), [
            b"x.txt", b"..\\..\\top.txt"])


class HugeWidthTest(TreeTestCase):

    def setUp(self):
        super().setUp()
        make_tree(self.path("t"), [("a.txt", 5)])

    def test_widest_name_column_last_costs_nothing(self):
        result = run(["/L2147483647"], cwd=self.path("t"))
        self.assertEqual((result.lines(), result.code),
                         ([(self.win("t") + "\\a.txt").encode()], 0))

    def test_wide_name_column_with_a_column_after_it_is_written_in_full(self):
        result = run(["*.txt", "/L1000000", "/S"], cwd=self.path("t"))
        self.assertEqual(result.code, 0)
        self.assertEqual(result.stdout,
                         (self.win("t") + "\\a.txt").encode()
                         + b" " * (1000000 - 5) + b" " + b"        5\r\n")


class HostileCommandLineTest(TreeTestCase):
    """Command lines no shell would type, passed to the program as bytes."""

    def setUp(self):
        super().setUp()
        make_tree(self.path("t"), ["a.txt", "sub/b.txt"])
        self.listing = run(["/R"], cwd=self.path("t")).lines()

    def run_bytes(self, command_line, locale="C"):
        return run_raw(b"dirsweep.exe " + command_line, cwd=self.path("t"),
                       locale=locale)

    def test_cases(self):
        cases = [
            # name, command line after the program's name, expected code,
            # whether the normal /R listing is expected.
            ("very long search file", b"/R " + b"a" * 30000, 0, False),
            ("very long option", b"/R /L" + b"9" * 20000, 1, False),
            ("thousands of parameters", b"/R" + b" /x" * 5000, 0, True),
            ("thousands of ignored search files", b"/R *.*" + b" a" * 5000, 0, True),
            ("unbalanced quote around the base", b'/R "' + self.win("t").encode() + b"\\", 0, True),
            ("quote left open after options", b'/R "/x', 0, True),
            ("control bytes between parameters", b"/R\x01\x02\x1f*.*\x7f", 0, False),
            ("only blanks and pairs of quotes", b'/R "" "" \t ""', 0, True),
            ("bad search file among many", b"/R" + b" /x" * 1000 + b" a|b", 99, False),
        ]
        for name, command_line, code, listing in cases:
            with self.subTest(name):
                result = self.run_bytes(command_line)
                self.assertEqual(result.code, code, result.stderr[:200])
                if listing:
                    self.assertEqual(result.lines(), self.listing)
                if code == 99:
                    self.assertEqual((result.stdout, result.stderr), (b"", b""))

    def test_lone_lead_bytes_at_the_end_of_parameters(self):
        # In code page 932, 0x81 begins a two-byte character; at the end of
        # a parameter it has no partner and must not swallow what follows.
        for command_line, code in [
                (b"/R \x81", 0),           # a search file that matches nothing
                (b"/R a\x81 *.*", 0),
                (b"/R \x81\\", 0),         # one character, no backslash: a search file
                (b"\x81 \\nosuch\\ /R", 99),  # the lone 0x81 then a missing base
                (b"/R /L\x81", 0),         # no digits: the width is unchanged
                (b'/R "\x81"', 0),
        ]:
            with self.subTest(command_line=command_line):
                result = self.run_bytes(command_line, locale=JAPANESE)
                self.assertEqual(result.code, code, result.stderr[:200])
                self.assertEqual(result.stderr, b"")


if __name__ == "__main__":
    unittest.main()
