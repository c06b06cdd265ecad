"""Nothing is lost without a word, no line is forged, and every run ends:
directories whose names Windows cannot spell, a write cut short by a full
disk, a directory that can be read but not entered, a long or deleted
current directory, a read error in the middle of a directory, names that
hold line ends, escape sequences or backslashes or end in blanks, links
above the base and lattices of links, one argument holding quotes, a
search file too long to match, and a last-write time near the largest one
a file system takes.

Each case ends in one of three ways: the files are listed, or a notice on
standard error names the directory that could not be read (exit code 0),
or the run ends with the report (exit code 1) or exit code 99. Never with
a listing that looks complete and is not.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness
from harness import (DEFAULT_TIME, JAPANESE, NATIVE,
                     TreeTestCase, command, environment, make_tree, run)

# The report's first line in code page 932, up to the address.
REPORT_HEAD = "EInOutError がモジュール dirsweep.exe の ".encode("cp932")
REPORT_TAIL = " で発生しました。".encode("cp932")

# Windows' error codes that the cases below expect in a notice.
ACCESS_DENIED = 5
NOT_READY = 21      # EIO, as Wine maps it
INVALID_NAME = 123  # what Wine's search says for a name Windows cannot spell

# The time column of a file that DEFAULT_TIME stamps, in JST-9.
DEFAULT_STAMP = b"2004/03/15 09:05:06"
NO_STAMP = b"----/--/-- --:--:--"


def notice(shown_directory, code, encoding="cp932"):
    """The line on standard error for a directory that cannot be searched,
    its path given as the program shows it (ASCII here, or bytes); in
    UTF-8 with /U, else in code page 932."""
    if isinstance(shown_directory, str):
        shown_directory = shown_directory.encode("ascii")
    return (shown_directory + " を検索できません。I/O エラー ({})."
            .format(code).encode(encoding) + b"\r\n")


def report_pattern(codes):
    """The failure report for an I/O error with one of |codes|."""
    seconds = b"|".join(re.escape(
        (("ディスクがいっぱいです" if code == 101 else
          "I/O エラー ({})".format(code)) + ".").encode("cp932"))
        for code in codes)
    return re.compile(re.escape(REPORT_HEAD) + rb"[0-9A-F]{8}"
                      + re.escape(REPORT_TAIL) + rb"\r\n(?:" + seconds
                      + rb")\r\n\r\n")


# Directories whose names Windows cannot spell, each holding in.txt, in the
# order of the listing (sorted by the upper-cased name), with the form in
# which the program shows each name, in the code page and with /U: a C0
# control character and a "\" inside a name read "?", the other characters
# Windows refuses in a name stay. 95 5C is 表 in Shift_JIS, but on a UTF-8
# disk 95 is no character ("?", or U+FFFD with /U) and 5C a real backslash.
HOSTILE_DIRECTORIES = [
    (b"back\\slash", b"back?slash", b"back?slash"),
    (b'dq"', b'dq"', b'dq"'),
    (b"esc\x1b[31m", b"esc?[31m", b"esc?[31m"),
    (b"gt>", b"gt>", b"gt>"),
    (b"lt<", b"lt<", b"lt<"),
    (b"nl\nhere", b"nl?here", b"nl?here"),
    (b"ordinary", None, None),  # listed by both builds today
    (b"pipe|", b"pipe|", b"pipe|"),
    (b"q?", b"q?", b"q?"),
    (b"star*", b"star*", b"star*"),
    (b"tab\there", b"tab?here", b"tab?here"),
    (b"\x95\x5c", b"??", "\ufffd?".encode()),
]


class HostileDirectoryNameTest(TreeTestCase):
    """Under Wine the search of such a directory fails, and so does the
    question whether it still exists: it gets the notice, as any directory
    that cannot be searched. The native build reaches it by its bytes and
    walks it."""

    def test_every_directory_is_listed_or_named_in_a_notice(self):
        make_tree(self.path("t"), [name + b"/in.txt"
                                   for name, _, _ in HOSTILE_DIRECTORIES])
        base = self.win("t").encode()
        for options, column, encoding in [([], 1, "cp932"),
                                          (["/U"], 2, "utf-8")]:
            with self.subTest(options=options):
                result = run(["/R", *options], cwd=self.path("t"),
                             locale=JAPANESE)
                if NATIVE:
                    expected = ([(entry[column] or entry[0]) + b"\\in.txt"
                                 for entry in HOSTILE_DIRECTORIES], b"")
                else:
                    expected = ([b"ordinary\\in.txt"], b"".join(
                        notice(base + b"\\" + entry[column] + b"\\",
                               INVALID_NAME, encoding)
                        for entry in HOSTILE_DIRECTORIES if entry[column]))
                # Wine's search says "invalid name" or "path not found",
                # depending on the character: either is the system's code.
                stderr = re.sub(rb" \(3\)\.\r\n", b" (%d).\r\n" % INVALID_NAME,
                                result.stderr)
                self.assertEqual((result.lines(), stderr, result.code),
                                 (*expected, 0))


# Files whose names would make a line of their own, or reach a terminal as
# escape sequences, or read as a path: each name as it is on the disk, and
# as the program shows it, in the order of the listing (sub's file first,
# then the base's files sorted by the upper-cased name).
FORGING_NAMES = [
    (b"sub/secret.txt", b"sub\\secret.txt"),
    (b"esc\x1b[31mred\x1b[0m.txt", b"esc?[31mred?[0m.txt"),
    (b"sub\\secret.txt", b"sub?secret.txt"),
    (b"tab\there.txt", b"tab?here.txt"),
    (b"x\r\nZ:\\windows\\forged.txt", b"x??Z:?windows?forged.txt"),
]


class ForgedLineTest(TreeTestCase):
    """No line holds a control character or a path separator that came
    from a name: each shows as "?", in every form of the line."""

    # The options, and how each turns the shown name into its line.
    FORMS = [
        ([], lambda shown: shown),
        (["/W"], lambda shown: b'"' + shown + b'"'),
        (["/U"], lambda shown: shown),
        (["/U", "/W"], lambda shown: b'"' + shown + b'"'),
        (["/S", "/T"],
         lambda shown: b"        0 " + DEFAULT_STAMP + b" " + shown),
    ]

    def test_names_cannot_forge_a_line(self):
        make_tree(self.path("t"), [name for name, _ in FORGING_NAMES])
        for options, line in self.FORMS:
            with self.subTest(options=options):
                result = run(["/R", *options], cwd=self.path("t"),
                             locale=JAPANESE)
                self.assertEqual(
                    (result.lines(), result.stderr, result.code),
                    ([line(shown) for _, shown in FORGING_NAMES], b"", 0))
                for listed in result.lines():
                    self.assertIsNone(re.search(rb"[\x00-\x1f]", listed),
                                      listed)


# Files whose names end in blanks, beside the names they would pose as if
# the line lost its blanks, in the order of the listing (sorted by the
# upper-cased name): " " would read as its directory's path (an empty line
# with /R), "x " as "x".
BLANK_NAMES = [b" ", b"x", b"x ", b"y  "]


class NameEndingInBlanksTest(TreeTestCase):
    """Only the blanks that fill the name column's width end a line
    trimmed: a name's own blanks stay, so no two files share a line and no
    name reads as its directory, in every form of the line."""

    # The options, and how each turns the base (as shown, ending in "\")
    # and a name into its line.
    FORMS = [
        ([], lambda base, name: base + name),
        (["/R"], lambda base, name: name),
        (["/W", "/R"], lambda base, name: b'"' + name + b'"'),
        (["*.*", ".", "/R"], lambda base, name: name),
        (["*.*", "."], lambda base, name: name.ljust(12) + b" " + base),
        (["/U", "/L20"], lambda base, name: base + name),
    ]

    def test_a_names_own_blanks_end_its_line(self):
        make_tree(self.path("t"), [name.decode() for name in BLANK_NAMES])
        base = self.win("t").encode() + b"\\"
        for options, line in self.FORMS:
            for readers in [{"DIRSWEEP_READERS": "0"},
                            {"DIRSWEEP_READERS": "4"}, {}]:
                with self.subTest(options=options, readers=readers):
                    result = run(options, cwd=self.path("t"),
                                 locale=JAPANESE, extra_env=readers)
                    self.assertEqual(
                        (result.lines(), result.stderr, result.code),
                        ([line(base, name) for name in BLANK_NAMES], b"", 0))


class FullDiskTest(TreeTestCase):
    """A listing appended to a file on a file system with room for only
    part of it: the part that fit is there, and the run ends with the
    report. Under Wine WriteFile then succeeds having taken fewer bytes;
    what is left is written again, and that write fails."""

    SIZE = 65536
    ROOM = 136  # bytes left in the listing file's last page
    PAGE = 4096

    def setUp(self):
        super().setUp()
        self.small = self.path("small")
        os.mkdir(self.small)
        try:
            mounted = subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=%dk" % (self.SIZE // 1024),
                 "tmpfs", self.small], stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                timeout=60).returncode == 0
        except OSError:
            mounted = False
        if not mounted:
            self.skipTest("mounting a small tmpfs is not permitted here")
        self.addCleanup(subprocess.run, ["umount", "-l", self.small],
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL, timeout=60)

    def fill_but_room(self, listing):
        """Writes |listing| with ROOM bytes left in its last page, and fills
        every other page of the file system; returns what it holds."""
        held = b"x" * (self.PAGE - self.ROOM)
        with open(listing, "wb") as out:
            out.write(held)
        filler = os.open(os.path.join(self.small, "filler"),
                         os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while os.write(filler, b"\0" * self.PAGE):
                pass
        except OSError:
            pass  # full
        finally:
            os.close(filler)
        return held

    def test_append_to_a_nearly_full_disk_ends_with_the_report(self):
        # Five lines of 35 bytes: a listing of 175 bytes, 39 more than fit.
        names = ["file%d-%s.txt" % (i, "x" * 23) for i in range(5)]
        make_tree(self.path("t"), names)
        listing = os.path.join(self.small, "listing.txt")
        held = self.fill_but_room(listing)
        with open(listing, "ab") as out:
            completed = subprocess.run(
                [*command(), "/R"], cwd=self.path("t"),
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
                env=environment(JAPANESE), timeout=harness.TIMEOUT)
        with open(listing, "rb") as written:
            content = written.read()
        whole = b"".join(name.encode() + b"\r\n" for name in names)
        self.assertEqual(len(whole), 175)
        self.assertEqual(content, held + whole[:self.ROOM])
        self.assertEqual(completed.returncode, 1, completed.stderr)
        # The write that fails gives its own code (ERROR_DISK_FULL); one
        # that takes nothing and says nothing gives 101, "disk full".
        self.assertIsNotNone(
            report_pattern([112, 101]).fullmatch(completed.stderr),
            completed.stderr)


class ReadableButNotEnterableTest(harness.OtherUserTestCase):

    PREFIX_NAME = "other-user-nothing-lost"

    """A directory of mode r--: its names can be read, but nothing about
    the files they name. With sizes or times asked for, its files are
    listed with what can be known, or the directory gets the notice;
    they never vanish in silence."""

    OTHERS = [b"open\\a.txt", b"top.txt"]

    def test_files_are_listed_or_the_directory_named(self):
        make_tree(self.path("t"), ["locked/secret.txt", "open/a.txt",
                                   "top.txt"])
        for folder in [self.root, self.path("t"), self.path("t", "open")]:
            os.chmod(folder, 0o755)
        os.chmod(self.path("t", "locked"), 0o444)
        self.addCleanup(os.chmod, self.path("t", "locked"), 0o755)
        columns = {"/S": b"        0 ", "/T": DEFAULT_STAMP + b" "}
        for options in [["/S"], ["/T"], ["/S", "/T"]]:
            with self.subTest(options=options):
                result = self.run_as_other_user(["/R", *options],
                                                self.path("t"))
                self.assertEqual(result.code, 0, result.stderr)
                prefix = b"".join(columns[option] for option in options)
                others = [prefix + path for path in self.OTHERS]
                lines = result.lines()
                if result.stderr:
                    self.assertEqual(
                        (lines, result.stderr),
                        (others, notice(self.win("t") + "\\locked\\",
                                        ACCESS_DENIED)))
                else:
                    self.assertEqual(len(lines), 3, lines)
                    self.assertTrue(
                        lines[0].endswith(b" locked\\secret.txt"), lines)
                    self.assertEqual(lines[1:], others)


class CurrentDirectoryTest(TreeTestCase):
    """The current directory is only the default base: any length of it
    works, an absolute base never needs it, and one that is gone is a
    missing base (exit code 99), never an empty success."""

    def setUp(self):
        super().setUp()
        if not NATIVE:
            self.skipTest("Wine starts a program whose current directory it "
                          "cannot open (longer than MAX_PATH, or gone) in "
                          "another folder: the program never sees it")

    def test_a_current_directory_of_any_length_is_listed(self):
        parts = ["level%d-%s" % (i, "y" * 60) for i in range(5)]
        long_dir = self.path("t", *parts)
        make_tree(long_dir, ["f.txt"])
        make_tree(self.path("other"), ["o.txt"])
        shown = harness.windows_path(long_dir)
        self.assertGreaterEqual(len(shown), 257)
        cases = [
            ([], [shown + "\\f.txt"]),
            (["."], [shown + "\\f.txt"]),
            ([shown], [shown + "\\f.txt"]),
            ([self.win("other")], [self.win("other") + "\\o.txt"]),
            (["/R"], ["f.txt"]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                result = run(args, cwd=long_dir, locale=JAPANESE)
                self.assertEqual(
                    (result.lines(), result.stderr, result.code),
                    ([line.encode() for line in expected], b"", 0))

    # Starts the command that follows in the directory the arguments name,
    # a folder and the names below it, entered one at a time: a path past
    # the system's limit cannot be entered whole.
    ENTER_IN_PIECES = (
        "import os, sys\n"
        "at = sys.argv.index('--')\n"
        "for name in sys.argv[1:at]:\n"
        "    os.chdir(name)\n"
        "os.execvp(sys.argv[at + 1], sys.argv[at + 1:])\n")

    def test_a_current_directory_past_the_systems_limit_is_listed(self):
        names = ["%02d-%s" % (i, "n" * 197) for i in range(22)]
        harness.make_chain(self.path("t"), names, "f.txt")
        shown = "\\".join([self.win("t"), *names])
        above = shown[:shown.rfind("\\")]
        self.assertGreater(len(shown), 4400)
        wrapper = ["python3", "-c", self.ENTER_IN_PIECES, self.path("t"),
                   *names, "--"]
        cases = [
            ([], [shown + "\\f.txt"]),
            (["."], [shown + "\\f.txt"]),
            (["/R"], ["f.txt"]),
            ([".", "/C", "/S"], ["f.txt                0"]),
            (["..", "/C"], ["f.txt", "..\\f.txt"]),
            (["..", "/R"], [names[-1] + "\\f.txt", "f.txt"]),
            ([above, "/C"], ["f.txt", "..\\f.txt"]),
            # Typed in another case: found ignoring case, and compared for
            # /C as the same directories, name by name.
            ([above.upper(), "/C"], ["f.txt", "..\\f.txt"]),
            ([shown.upper()], [shown.upper() + "\\f.txt"]),
        ]
        for readers in ["0", "4"]:
            for args, expected in cases:
                # The paths' ends: the rest is the same long chain.
                with self.subTest(args=[a[-40:] for a in args],
                                  readers=readers):
                    result = run(args, cwd=self.root, locale=JAPANESE,
                                 wrapper=wrapper,
                                 extra_env={"DIRSWEEP_READERS": readers})
                    self.assertEqual(
                        (result.lines(), result.stderr, result.code),
                        ([line.encode() for line in expected], b"", 0))

    def test_names_ending_in_dots_or_blanks_are_the_current_ones(self):
        # "." and ".." are the directories the system stands in, whatever
        # their names end in: not "dir" for "dir.", nor nothing for "b ".
        make_tree(self.path("T"), ["dir/in_dir", "dir./in_dirdot",
                                   "dir./sub/in_sub", "dot./in_dot",
                                   "b /in_b", "b /sub/in_bsub"])
        cases = [
            ("dir.", ["/R"], ["sub\\in_sub", "in_dirdot"]),
            ("dir.", [".", "/R"], ["sub\\in_sub", "in_dirdot"]),
            ("dir.", ["Z:", "/R"], ["sub\\in_sub", "in_dirdot"]),
            ("dir.", ["sub\\"], [self.win("T", "dir.", "sub", "in_sub")]),
            ("dir./sub", ["..", "/R"], ["sub\\in_sub", "in_dirdot"]),
            ("dot.", ["."], [self.win("T", "dot.", "in_dot")]),
            ("dot.", [".", "/C"], ["in_dot"]),
            ("b ", ["."], [self.win("T", "b ", "sub", "in_bsub"),
                           self.win("T", "b ", "in_b")]),
            ("b /sub", ["..", "/C"], ["in_bsub", "..\\in_b"]),
        ]
        for readers in ["0", "4"]:
            for below, args, expected in cases:
                with self.subTest(cwd=below, args=args, readers=readers):
                    result = run(args, cwd=self.path("T", *below.split("/")),
                                 locale=JAPANESE,
                                 extra_env={"DIRSWEEP_READERS": readers})
                    self.assertEqual(
                        (result.lines(), result.stderr, result.code),
                        ([line.encode() for line in expected], b"", 0))

    def test_a_deleted_current_directory_is_a_missing_base(self):
        make_tree(self.path("other"), ["o.txt"])
        cases = [
            ([], [], 99),
            (["."], [], 99),
            ([self.win("other")], [self.win("other") + "\\o.txt"], 0),
        ]
        for args, expected, code in cases:
            with self.subTest(args=args):
                gone = self.path("gone")
                os.mkdir(gone)
                # The shell enters it, removes it, and starts the program
                # there.
                wrapper = ["sh", "-c", 'cd "$0" && rmdir "$0" && exec "$@"',
                           gone]
                result = run(args, cwd=self.root, locale=JAPANESE,
                             wrapper=wrapper)
                self.assertFalse(os.path.exists(gone))
                self.assertEqual(
                    (result.lines(), result.stderr, result.code),
                    ([line.encode() for line in expected], b"", code))


# A library loaded before the C library's own: glibc's getdents64 fails
# with EIO on every call but the first of each opening of the folder that
# FAILING_FOLDER names, as a disk that cannot read past the first part of
# the directory. A fresh opening stands at position 0.
class ReadErrorTest(TreeTestCase):
    """A read that fails in the middle of a directory: the lines written
    are kept, and one notice names the directory where its files end;
    the walk goes on."""

    COUNT = 20000

    @classmethod
    def setUpClass(cls):
        if not NATIVE:
            raise unittest.SkipTest(
                "Wine's own Unix library reads directories by the "
                "getdents64 system call through syscall(), which a preloaded "
                "getdents64 does not reach")
        cls.shim = harness.failing_read_shim()

    def listing(self, extra_env=None):
        """Standard output and standard error in one stream, so that the
        notice's place among the lines shows."""
        completed = subprocess.run(
            [*command(), "/R"], cwd=self.path("t"), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            env=environment(JAPANESE, extra_env), timeout=harness.TIMEOUT)
        return completed.stdout, completed.returncode

    def test_notice_where_the_files_end_and_the_lines_kept(self):
        names = ["entry-%05d.txt" % i for i in range(self.COUNT)]
        make_tree(self.path("t"), ["a/first.txt", "after.txt"]
                  + ["big/" + name for name in names])
        whole = [b"a\\first.txt"] + [b"big\\" + name.encode()
                                     for name in names] + [b"after.txt"]
        self.assertEqual(self.listing(), (b"".join(
            line + b"\r\n" for line in whole), 0))

        output, code = self.listing(harness.failing_read_env(
            self.shim, self.path("t", "big")))
        self.assertEqual(code, 0, output[-300:])
        lines = output.split(b"\r\n")
        self.assertEqual(lines[-1], b"", output[-300:])
        lines = lines[:-1]
        self.assertLess(
            sum(line.startswith(b"big\\") for line in lines), self.COUNT,
            "every file was read: the preloaded getdents64 was never asked, "
            "so the native build no longer reads directories through it")
        the_notice = notice(self.win("t") + "\\big\\", NOT_READY)[:-2]
        self.assertEqual(lines.count(the_notice), 1, output[-300:])
        at = lines.index(the_notice)
        self.assertEqual((lines[0], lines[at + 1:]),
                         (b"a\\first.txt", [b"after.txt"]), output[-300:])
        # Before the notice: what could be read of big, in the listing's
        # order, none twice, and less than the whole.
        read = lines[1:at]
        self.assertLess(len(read), self.COUNT)
        self.assertEqual(read, [line for line in whole[1:-1]
                                if line in set(read)])


def lattice(levels):
    """The tree and the links of L01 .. L<levels>, each directory with two
    links, x and y, to the next; the last holds f.txt. Followed blindly,
    every level doubles the ways to the file."""
    dirs = ["L%02d/" % i for i in range(1, levels + 1)]
    links = [("L%02d/%s" % (i, link), "../L%02d" % (i + 1))
             for i in range(1, levels) for link in "xy"]
    return dirs + ["L%02d/f.txt" % levels], links


class LinksTest(TreeTestCase):
    """Which links the walk enters: a link is passed over when its target
    is the base, one of the base's ancestors or a directory the walk is
    inside, when a link entered earlier led to the same directory, or
    when what it leads to cannot be told. A real directory is always
    entered. Each directory's subdirectories come before its files."""

    # (tree, links as (link, target), lines of the listing with /R).
    CASES = {
        "link beside its target": (
            ["a/f.txt"], [("b", "a")], ["a\\f.txt", "b\\f.txt"]),
        "second link to one target": (
            ["a/f.txt"], [("b", "a"), ("c", "a")],
            ["a\\f.txt", "b\\f.txt"]),
        "link before its target": (
            ["z/f.txt"], [("a", "z")], ["a\\f.txt", "z\\f.txt"]),
        "link to the base": (
            ["sub/", "f.txt"], [("sub/base", "..")], ["f.txt"]),
        "link to the base's parent": (
            ["sub/", "f.txt"], [("sub/top", "../..")], ["f.txt"]),
        "link to an ancestor from deeper down": (
            ["sub/deep/", "f.txt"], [("sub/deep/top", "../../..")],
            ["f.txt"]),
        "link to its own directory": (
            ["sub/", "f.txt"], [("sub/me", ".")], ["f.txt"]),
        # Each L is entered as itself and once through the first link that
        # leads to it (the x below L01): L13's file is listed twice, never
        # once per way through the lattice (4,096).
        "lattice of thirteen directories": (
            *lattice(13),
            ["L01\\" + "x\\" * 12 + "f.txt", "L13\\f.txt"]),
    }

    def test_links_entered(self):
        for name, (tree, links, expected) in self.CASES.items():
            with self.subTest(name):
                base = self.path(name.replace(" ", "-").replace("'", ""), "t")
                make_tree(base, tree)
                for link, target in links:
                    os.symlink(target, os.path.join(base, link))
                # The run's timeout ends a walk that does not end.
                result = run(["/R"], cwd=base, locale=JAPANESE)
                self.assertEqual(
                    (result.lines()[:20], len(result.lines()), result.stderr,
                     result.code),
                    ([line.encode() for line in expected], len(expected), b"",
                     0))

    def test_link_whose_target_cannot_be_told_apart_is_not_entered(self):
        # The root of a pseudo file system such as /dev/shm has the same
        # number as every other one (1, natively and under Wine), so
        # whether the walk has been there cannot be told.
        pseudo = "/dev/shm"
        if not os.path.isdir(pseudo) or os.stat(pseudo).st_ino != 1:
            self.skipTest("no pseudo file system's root at " + pseudo)
        # Something of this run's own in it, so that entering it shows.
        inside = tempfile.mkdtemp(prefix="dirsweep-e2e-", dir=pseudo)
        self.addCleanup(shutil.rmtree, inside, ignore_errors=True)
        make_tree(inside, ["f.txt"])
        make_tree(self.path("t"), ["own.txt"])
        os.symlink(pseudo, self.path("t", "p"))
        result = run(["/R"], cwd=self.path("t"), locale=JAPANESE)
        self.assertEqual((result.lines()[:20], result.stderr, result.code),
                         ([b"own.txt"], b"", 0))


class QuotedArgumentTest(TreeTestCase):

    def test_each_argument_is_one_parameter(self):
        if not NATIVE:
            self.skipTest("the Windows build is given one command line, "
                          "which it splits by its own rules")
        make_tree(self.path("t"), ["a.txt", "a b.txt", "sub/b.txt"])
        cases = [
            # One search file that holds "/" (and quotes): a bad
            # parameter, never the options written inside it.
            ([self.win("t"), 'a.txt" /T /S "'], [], 99),
            (['a.txt"'], [], 99),
            # One search file that holds a blank.
            (["a b.txt", "/R"], [b"a b.txt"], 0),
        ]
        for args, lines, code in cases:
            with self.subTest(args=args):
                result = run(args, cwd=self.path("t"), locale=JAPANESE)
                self.assertEqual((result.lines(), result.stderr, result.code),
                                 (lines, b"", code))


class LongSearchFileTest(TreeTestCase):

    def test_a_name_longer_than_any_file_matches_nothing_in_silence(self):
        make_tree(self.path("t"), ["a.txt", "sub/b.txt", "sub/deep/c.txt"])
        for length in [255, 256, 300, 1000]:
            with self.subTest(length=length):
                result = run(["x" * length], cwd=self.path("t"),
                             locale=JAPANESE)
                self.assertEqual((result.stdout, result.stderr, result.code),
                                 (b"", b"", 0))


class FarFutureTimeTest(TreeTestCase):
    """A last-write time past what the time column can show gives the
    dashes, never a date that wrapped around. Such times are set on a
    tmpfs, which takes any 64-bit time (ext4 stops in 2446)."""

    # Unix times: the largest one; one whose count of 100-nanosecond
    # ticks since 1601 wraps 64 bits to land on DEFAULT_TIME; one past the
    # largest time a FILETIME holds; and one past 2107 that fits.
    WRAPS_TO_DEFAULT = -(-2 ** 64 // 10 ** 7) + DEFAULT_TIME
    TIMES = [
        ("largest", 2 ** 63 - 1),
        ("wraps to 2004", WRAPS_TO_DEFAULT),
        ("past FILETIME", 10 ** 12),
        ("year 2200", 7258118400),
    ]

    def setUp(self):
        super().setUp()
        shm = "/dev/shm"
        if not os.path.isdir(shm) or not os.access(shm, os.W_OK):
            self.skipTest("no tmpfs at /dev/shm")
        self.tmpfs = tempfile.mkdtemp(prefix="dirsweep-e2e-", dir=shm)
        os.chmod(self.tmpfs, 0o755)
        self.addCleanup(shutil.rmtree, self.tmpfs, ignore_errors=True)

    def test_times_beyond_the_column_show_dashes(self):
        for label, when in self.TIMES:
            with self.subTest(label):
                if label == "wraps to 2004" and not NATIVE:
                    # Wine turns the Unix time into a FILETIME by the same
                    # arithmetic: the program is handed a time in 2004.
                    self.skipTest("Wine's own conversion wraps this time "
                                  "before the program sees it")
                folder = os.path.join(self.tmpfs, label.replace(" ", "-"))
                make_tree(folder, ["far.txt", "near.txt"])
                os.utime(os.path.join(folder, "far.txt"), (when, when))
                if os.stat(os.path.join(folder, "far.txt")).st_mtime_ns // 10 ** 9 != when:
                    self.skipTest("the file system does not take %d" % when)
                result = run(["/T", "/R"], cwd=folder, locale=JAPANESE)
                self.assertEqual(
                    (result.lines(), result.stderr, result.code),
                    ([NO_STAMP + b" far.txt", DEFAULT_STAMP + b" near.txt"],
                     b"", 0))


if __name__ == "__main__":
    unittest.main()
