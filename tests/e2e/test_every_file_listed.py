"""Every file is listed, whatever its name or place: names the ANSI code
page lacks, names Win32 would take for a device or trim, paths far past
MAX_PATH, link loops, System32 under WoW64, directories that cannot be
searched, and a tree that changes while it is walked.

Under Wine the program shows names in the ANSI code page, converted
strictly: a character the page lacks becomes "?", one per UTF-16 unit,
never a look-alike ("¥" is not "\\", "＂" is not '"'). It runs under code
page 932 (ja_JP.UTF-8) and 1252 (C.UTF-8). The native build shows the
names' own UTF-8 in both locales, so it holds every name.
"""

import datetime
import os
import re
import shutil
import subprocess
import threading
import unittest

import harness
from harness import (DEFAULT_TIME, JAPANESE, NATIVE,
                     TreeTestCase, make_tree, run, windows_path)

WESTERN = "C.UTF-8"
PAGES = [(JAPANESE, "cp932"), (WESTERN, "cp1252")]

# Where Windows' own table for code page 932 and Python's codec part:
# U+FF02 has two codes in the page, and Windows writes the IBM extension's.
WINDOWS_CP932 = {"＂": b"\xfa\x57"}


def shown(text, page):
    """The bytes by which the program shows |text| under |page|."""
    if NATIVE:
        return text.encode("utf-8")
    out = b""
    for char in text:
        if page == "cp932" and char in WINDOWS_CP932:
            out += WINDOWS_CP932[char]
            continue
        try:
            out += char.encode(page)
        except UnicodeEncodeError:
            # One default character per UTF-16 unit: two for a character
            # outside the Basic Multilingual Plane.
            out += b"?" * (2 if ord(char) > 0xFFFF else 1)
    return out


def holds(text, page):
    """Whether |page| can spell |text| (the native build spells all)."""
    try:
        return NATIVE or bool(text.encode(page))
    except UnicodeEncodeError:
        return False


def local_stamp(unix_time):
    """The /T column of a Unix time in the tests' time zone, JST-9."""
    return (datetime.datetime(1970, 1, 1) + datetime.timedelta(
        seconds=unix_time + 9 * 3600)).strftime("%Y/%m/%d %H:%M:%S")


def notice(shown_directory, code):
    """The line on standard error for a directory that cannot be searched,
    its path given in the bytes the program shows it by."""
    return (shown_directory + " を検索できません。I/O エラー ({})."
            .format(code).encode("cp932") + b"\r\n")


# The tree, in the order of the listing: each directory's subdirectories
# before its files, each level sorted as Wine's search returns it, by the
# upper-cased name compared in UTF-16 units ("AUX.JPEG" before "A＂B.TXT";
# 日 U+65E5, 한 U+D55C, then 😀's high surrogate U+D83D). Every file has a
# size and a time of its own, so a column taken from the wrong file shows.
FILES = [
    "diré/inner.txt",
    "x/in-x.txt",
    "x./in-x-dot.txt",   # beside x, and not x: its own full stop kept
    "AUx.jpeg",          # a device name's start, but a file
    "a＂b.txt",
    "café.txt",
    "com1.log",
    "nul",               # a real file by a device's name
    "plain.txt",
    "x＼y.txt",
    "y¥.txt",
    "日本.txt",
    "한국.txt",
    "😀.txt",
]


def size_of(index):
    return 1 + index * 1111


def time_of(index):
    return DEFAULT_TIME + index * 90062  # a day, an hour, a minute, 2 s


class NamesInTheCodePageTest(TreeTestCase):

    def setUp(self):
        super().setUp()
        make_tree(self.path("t"), [(name, size_of(i), time_of(i))
                                   for i, name in enumerate(FILES)])

    def shown_path(self, name, page):
        return shown(self.win("t") + "\\" + name.replace("/", "\\"), page)

    def line(self, name, page):
        """The line of |name| under /S /T: its own size and time."""
        i = FILES.index(name)
        return ("%9s %s " % (format(size_of(i), ","), local_stamp(time_of(i)))
                ).encode() + self.shown_path(name, page)

    def listing(self, args, locale, cwd=None):
        result = run(args, cwd=cwd or self.path("t"), locale=locale)
        self.assertEqual((result.stderr, result.code), (b"", 0), args)
        return result.lines()

    def test_whole_tree_with_sizes_and_times_in_either_page(self):
        for locale, page in PAGES:
            with self.subTest(page=page):
                self.assertEqual(self.listing(["/S", "/T"], locale),
                                 [self.line(name, page) for name in FILES])

    def test_quotes_of_w_stay_the_only_quotes(self):
        # "＂" becomes "?" under 1252, never a quote that would end the
        # quoted path early.
        for locale, page in PAGES:
            with self.subTest(page=page):
                lines = self.listing(["/W"], locale)
                self.assertEqual(lines, [b'"' + self.shown_path(name, page)
                                         + b'"' for name in FILES])
                self.assertTrue(all(line.count(b'"') == 2 for line in lines))
        if not NATIVE:
            self.assertIn(b'"' + self.win("t").encode() + b'\\a?b.txt"',
                          self.listing(["/W"], WESTERN))

    def test_first_base_or_search_file_the_page_lacks_ends_with_99(self):
        # The program cannot name what it would look for: it writes nothing
        # and exits 99. Where the page holds the characters, the listing.
        # Later parameters of the same kind are ignored, and never give 99.
        cases = [
            # arguments, the files listed (relative to t) when they can be
            # spelt
            (["y¥.txt"], ["y¥.txt"]),
            (["x¥"], []),      # "¥" is no backslash: x is not the base
            (["x＼y.txt"], ["x＼y.txt"]),
            (["x＼"], []),     # nor is "＼": no base x either
            (["café.txt"], ["café.txt"]),
            (["diré\\"], ["diré/inner.txt"]),
            (["caf?.txt"], ["café.txt"]),   # a typed "?" is a wildcard
            (["plain.txt", "café.txt"], ["plain.txt"]),
            ([".\\", "diré\\", "*.log"], ["com1.log"]),
        ]
        for locale, page in PAGES:
            for args, files in cases:
                with self.subTest(page=page, args=args):
                    result = run(args + ["/R"], cwd=self.path("t"),
                                 locale=locale)
                    if not holds(args[0], page):
                        self.assertEqual(
                            (result.stdout, result.stderr, result.code),
                            (b"", b"", 99))
                        continue
                    base = args[0].rstrip("\\") if "\\" in args[0] else "."
                    self.assertEqual((result.lines(), result.stderr,
                                      result.code),
                                     ([shown(os.path.relpath(f, base)
                                             .replace("/", "\\"), page)
                                       for f in files], b"", 0))

    def test_search_files_win32_would_take_for_another_name(self):
        # A device name is a file's name here, and a search file is trimmed
        # as Win32 trims a path before it is joined to a "\\?\" path.
        txt = [name for name in FILES if name.endswith(".txt")]
        cases = [
            (["nul"], ["nul"]),          # the file, not a line per folder
            (["AUx.jpeg"], ["AUx.jpeg"]),  # with its own size and time
            (["com1.log"], ["com1.log"]),
            (["*.txt "], txt),
            (["*.txt."], txt),
        ]
        for args, names in cases:
            with self.subTest(args=args):
                self.assertEqual(self.listing(["/S", "/T"] + args, WESTERN),
                                 [self.line(name, "cp1252")
                                  for name in names])

    def test_relative_paths_tell_names_shown_alike_apart(self):
        # café and cafè are both "caf?" under 932: the program compares the
        # names themselves, so from café the path to cafè climbs out.
        make_tree(self.path("c"), ["café/here.txt", "cafè/there.txt"])
        for locale, page in PAGES:
            for base in [self.win("c"), "..\\cafè"]:
                if not holds(base, page):
                    continue
                with self.subTest(page=page, base=base):
                    expected = [shown("..\\cafè\\there.txt", page)]
                    if base == self.win("c"):
                        expected.append(b"here.txt")
                    self.assertEqual(
                        self.listing(["/C", base], locale,
                                     cwd=self.path("c", "café")), expected)


class LongPathsAndLoopsTest(TreeTestCase):

    def test_paths_past_260_and_850_characters_are_listed(self):
        name = "long-" + "n" * 95     # 100 characters a level
        make_tree(self.path("t"), [
            "/".join([name] * 3) + "/past-260.txt",
            "/".join([name] * 9) + "/past-850.txt",
        ])
        lines = self.listing_of(["/S"])
        self.assertEqual(lines, [
            b"        0 " + (self.win("t") + "\\"
                             + "\\".join([name] * n) + "\\" + f).encode()
            for n, f in [(9, "past-850.txt"), (3, "past-260.txt")]])
        self.assertGreater(len(lines[1]), 270)
        self.assertGreater(len(lines[0]), 860)

    def test_link_loops_are_cut_where_they_close(self):
        # a/up leads back to t, b to a: each directory is entered once on
        # any chain, so the walk ends, and f.txt shows by both of its
        # ways in, once each.
        make_tree(self.path("t"), ["a/f.txt"])
        os.symlink("..", self.path("t", "a", "up"))
        os.symlink("a", self.path("t", "b"))
        self.assertEqual(self.listing_of([]), [
            (self.win("t") + "\\a\\f.txt").encode(),
            (self.win("t") + "\\b\\f.txt").encode()])

    def listing_of(self, args):
        result = run(args, cwd=self.path("t"))
        self.assertEqual((result.stderr, result.code), (b"", 0))
        return result.lines()


class UnsearchableDirectoryTest(harness.OtherUserTestCase):
    """A directory of mode 000, for a user other than root: one notice,
    and the rest of the tree listed."""

    def test_notice_names_the_directory_and_the_run_goes_on(self):
        make_tree(self.path("t"), ["locked/secret.txt", "open/a.txt",
                                   "top.txt"])
        for folder in [self.root, self.path("t"), self.path("t", "open")]:
            os.chmod(folder, 0o755)
        os.chmod(self.path("t", "locked"), 0)
        self.addCleanup(os.chmod, self.path("t", "locked"), 0o755)
        result = self.run_as_other_user(["/R"], cwd=self.path("t"))
        access_denied = 5
        self.assertEqual(
            (result.lines(), result.stderr, result.code),
            ([b"open\\a.txt", b"top.txt"],
             notice((self.win("t") + "\\locked\\").encode(), access_denied),
             0))


class WoW64Test(TreeTestCase):
    """A 32-bit program in a 64-bit prefix sees the real System32, which
    under WoW64 it would be shown SysWOW64 for."""

    def setUp(self):
        super().setUp()
        drive_c = harness.wine_drive_c()
        if drive_c is None:
            self.skipTest("native build: no Windows folders"
                          if NATIVE else "no drive C: in the prefix")
        windows = os.path.join(drive_c, "windows")
        if not os.path.isdir(os.path.join(windows, "syswow64")):
            self.skipTest("not a 64-bit prefix: no SysWOW64")
        # Names of this run's own, for runs beside it on the same prefix.
        self.tag = "dirsweep-%d" % os.getpid()
        for folder, size in [("system32", 32), ("syswow64", 64)]:
            name = os.path.join(windows, folder, self.tag + "-" + folder)
            make_tree(os.path.dirname(name), [(os.path.basename(name), size)])
            self.addCleanup(os.remove, name)

    def test_system32_is_the_real_one(self):
        for base, name, lines in [
                ("C:\\windows\\system32", "system32",
                 ["C:\\windows\\system32\\{}-system32        32"]),
                ("C:\\windows\\system32", "syswow64", []),
                ("C:\\Windows\\Sysnative", "system32",
                 ["C:\\Windows\\Sysnative\\{}-system32        32"]),
                ("C:\\windows\\SysWOW64", "syswow64",
                 ["C:\\windows\\SysWOW64\\{}-syswow64        64"]),
        ]:
            with self.subTest(base=base, name=name):
                result = run([base, self.tag + "-" + name, "/S"])
                self.assertEqual(
                    (result.lines(), result.stderr, result.code),
                    ([line.format(self.tag).encode() for line in lines],
                     b"", 0))


class TreeChangingDuringTheWalkTest(TreeTestCase):
    """Files removed and renamed, folders renamed, while the program walks
    the tree: the run must not fail, and every line must be one that some
    state of the tree gives (the entry's own data: size and time)."""

    FOLDERS = 20
    FILES = 150
    SIZE = 7

    def test_no_crash_and_only_true_lines(self):
        names = ["d%02d/f%03d.txt" % (d, f) for d in range(self.FOLDERS)
                 for f in range(self.FILES)]
        # Files that nothing changes: they are listed whatever the timing.
        kept = ["keep/k%03d.txt" % f for f in range(10)]
        make_tree(self.path("t"), [(n, self.SIZE) for n in names + kept])
        stop = threading.Event()
        changes = []

        def change_the_tree():
            # Each round renames every folder and every other file to its
            # other spelling (d <-> e, f <-> g) and removes a few files for
            # good, until the program has ended.
            spelling = {"d": "e", "e": "d", "f": "g", "g": "f"}
            folders = {d: "d%02d" % d for d in range(self.FOLDERS)}
            while not stop.is_set():
                for d in range(self.FOLDERS):
                    old = self.path("t", folders[d])
                    folders[d] = spelling[folders[d][0]] + folders[d][1:]
                    try:
                        for entry in os.listdir(old)[::2]:
                            if entry.endswith("7.txt"):
                                os.remove(os.path.join(old, entry))
                            else:
                                os.rename(os.path.join(old, entry),
                                          os.path.join(old, spelling[entry[0]]
                                                       + entry[1:]))
                        os.rename(old, self.path("t", folders[d]))
                    except FileNotFoundError:
                        pass
                    changes.append(d)

        env = harness.environment(JAPANESE)
        program = subprocess.Popen(
            [*harness.command(), "/S", "/T", "/R"], cwd=self.path("t"),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=env)
        changer = threading.Thread(target=change_the_tree)
        changer.start()
        try:
            stdout, stderr = program.communicate(timeout=harness.TIMEOUT)
        finally:
            stop.set()
            changer.join()
        self.assertEqual(program.returncode, 0, stderr[:300])
        self.assertGreater(len(changes), 0)
        line = re.compile(rb"%9d %s ([de]\d\d\\[fg]|keep\\k)\d\d\d\.txt" % (
            self.SIZE, local_stamp(DEFAULT_TIME).encode()))
        lines = harness.Result(stdout, stderr, 0).lines()
        for name in kept:
            self.assertIn(b"%9d %s %s" % (
                self.SIZE, local_stamp(DEFAULT_TIME).encode(),
                name.replace("/", "\\").encode()), lines)
        for text in lines:
            self.assertIsNotNone(line.fullmatch(text), text)
        # A folder renamed away between its parent's search and its own is
        # a directory that cannot be searched: at most a notice for it.
        folder_notice = re.compile(
            re.escape(windows_path(self.path("t")).encode())
            + rb"\\[de]\d\d\\" + re.escape(notice(b"", 0)[:-len(b"0).\r\n")])
            + rb"\d+\)\.")
        for text in stderr.split(b"\r\n")[:-1]:
            self.assertIsNotNone(folder_notice.fullmatch(text), text)


if __name__ == "__main__":
    unittest.main()
