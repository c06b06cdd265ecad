"""The native build against the Windows build under Wine: on the same trees
and the same command lines both must write the same bytes to standard
output and standard error and end with the same exit code.

Runs only when the program under test is the native one; the Windows
program is the one DIRSWEEP_WINDOWS_EXE names. Names are ASCII here: a
non-ASCII name is UTF-8 to the native build and code page 932 under Wine.

Search patterns stay clear of two things the native build does not copy
from Wine: Wine also matches a pattern against the 8.3 alias it makes up
for a long name (so "*.tex" finds x.text, and "*q*" may find anything
through the alias's hash letters), and Wine's matcher takes a "?" right
after a "*" for a literal character (so "*?b" finds nothing).
"""

import concurrent.futures
import os
import random
import re
import subprocess
import unittest

import harness
from harness import TreeTestCase, make_tree, set_hidden

# The failure report's address is where the failure was raised in the
# executable's own image, which differs between the two builds.
ADDRESS = re.compile(rb"( \x82\xcc )[0-9A-F]{8}( \x82\xc5)")

GIB = 1 << 30

# Moments in the test's time zone, JST (UTC+9), as Unix times.
JST = 9 * 3600
T_EARLY = 315500400           # 1980-01-01 00:00:00 JST, the first stamp
T_BEFORE = T_EARLY - 1        # 1979: no stamp
T_ODD = 1079309107            # 2004-03-15 09:05:07 JST, an odd second
T_LATE = 4354786800 - 1       # 2107-12-31 23:59:59 JST, the last stamp
T_AFTER = 4354786800          # 2108-01-01 00:00:00 JST: no stamp
T_SUMMER = 1215000000         # 2008-07-02, in summer time where there is one

PATTERNS = [
    "*.*", "*", "*.txt", "*.TXT", "*.c", "a*", "A*.*", "read*", "?.txt",
    "??.c", "file.txt", "README", "FILE.TXT", "*.", "x*", "*-*", "data.*",
    "nomatch*", "*.dat", "notes.md", "?", "b?.*", "*.txt.", "Makefile",
    # No name is spelt so: of the names equal but for case, the search
    # finds the first in its listing order.
    "File.Txt", "ReadMe", "b.TXT",
]


def windows_available():
    return (harness.NATIVE and os.path.isfile(harness.WINDOWS_EXE)
            and not harness.is_native(harness.WINDOWS_EXE))


def masked(stderr):
    return ADDRESS.sub(rb"\1########\2", stderr)


def run_both(args, cwd, locale="C", extra_env=None, to_file=False):
    """The results of the Windows and the native program on one case."""
    results = []
    for exe in (harness.WINDOWS_EXE, harness.EXE):
        if to_file:
            result = harness.run_to_file(args, cwd=cwd, locale=locale, exe=exe)
        else:
            result = harness.run(args, cwd=cwd, locale=locale, exe=exe,
                                 extra_env=extra_env)
        results.append((result.stdout, masked(result.stderr), result.code))
    return results


def run_with_stdout(stdout, args, cwd):
    """Both programs with |stdout| opened afresh for each by |stdout()|."""
    results = []
    for exe in (harness.WINDOWS_EXE, harness.EXE):
        with stdout() as out:
            completed = subprocess.run(
                [*harness.command(exe), *args], cwd=cwd,
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
                env=harness.environment(harness.JAPANESE),
                timeout=harness.TIMEOUT)
        results.append((masked(completed.stderr), completed.returncode))
    return results


class ClosedPipe:
    """A pipe whose reader has gone, as a context manager."""

    def __enter__(self):
        reader, self.writer = os.pipe()
        os.close(reader)
        return self.writer

    def __exit__(self, *exc):
        os.close(self.writer)


def fixed_tree(root):
    """A tree with one of each thing the two builds must treat alike."""
    make_tree(root, [
        # Letter case: sorted by the upper-cased name, then by the name.
        "A", "a", "B.txt", "b.txt", "FILE.TXT", "file.txt", "README",
        "readme", "Makefile", "_under", "[bracket]", "~tilde", "x-y.c",
        "a b.txt", "a+b.txt", "c:d", "trail.", "trail ", " lead", "x.y.z",
        "annual-report.txt", "notes.md", "data", "data.dat", "z1.c", "7",
        # Sizes: at the grouping steps, past the signed 32 bits, past 4 GiB.
        ("sizes/zero", 0), ("sizes/n999", 999), ("sizes/n1000", 1000),
        ("sizes/million", 1234567), ("sizes/three-gib.dat", 3 * GIB),
        ("sizes/five-gib.dat", 5 * GIB + 12345),
        # Times: the first and the last stamp, an odd second, and the
        # times outside the stamp's years.
        ("times/early.txt", 1, T_EARLY), ("times/odd.txt", 2, T_ODD),
        ("times/late.txt", 3, T_LATE), ("times/summer.txt", 4, T_SUMMER),
        ("times/before.txt", 5, T_BEFORE), ("times/after.txt", 6, T_AFTER),
        ("times/before-1970", 7, -86400 * 365),
        ("times/past-2400", 8, 15000000000),
        # Hidden and dotted: entered or not, listed or not.
        ".profile", ".git/config", "hidden-dir/inner.txt",
        "system-dir/inner.txt", "both-dir/inner.txt", "hidden-file.txt",
        "system-file.txt", "plain/inner.txt", "plain/.dot/deeper.txt",
        "other-bits.txt",
        # Device names: NUL, CON and the rest are devices to Windows in any
        # directory and with any extension, also when they are folders.
        ("devices/nul.txt", 7), ("devices/CON", 8), "devices/com1",
        "devices/aux.c", "devices/lpt1.log", "devices/com0",
        "devices/nul/inner.txt", "devices/x./inner.txt",
        # Mixed case directories and nesting; a base directory spelt in
        # neither case is the first of the two in the directory's own order.
        "Pair/one.txt", "pAIR/two.txt",
        "Sub/Deeper/x.txt", "Sub/deeper2/y.TXT", "sub2/Z.c", "empty/",
        "read-only.txt",
    ])
    set_hidden(os.path.join(root, "hidden-dir"))
    set_hidden(os.path.join(root, "system-dir"), hidden=False, system=True)
    set_hidden(os.path.join(root, "both-dir"), system=True)
    set_hidden(os.path.join(root, "hidden-file.txt"))
    set_hidden(os.path.join(root, "system-file.txt"), hidden=False,
               system=True)
    # Bits besides hidden and system mean nothing; a value that is not
    # "0x" and hexadecimal digits means nothing at all.
    os.setxattr(os.path.join(root, "other-bits.txt"), "user.DOSATTRIB", b"0x21")
    os.setxattr(os.path.join(root, "plain"), "user.DOSATTRIB", b"2")
    os.chmod(os.path.join(root, "read-only.txt"), 0o444)
    # Links: to a directory (entered), to a file (listed), to nothing and
    # to themselves (neither), and a loop that ends at the path limit.
    os.symlink("Sub", os.path.join(root, "link-to-dir"))
    os.symlink("notes.md", os.path.join(root, "link-to-file"))
    os.symlink("nowhere", os.path.join(root, "dangling"))
    os.symlink("self-loop", os.path.join(root, "self-loop"))
    os.symlink("..", os.path.join(root, "sub2", "up"))
    os.mkfifo(os.path.join(root, "fifo"))
    # Deep nesting, past the path limit.
    deep = os.path.join(root, "deep")
    for level in range(30):
        deep = os.path.join(deep, "level-%02d-abcdefgh" % level)
    make_tree(deep, ["bottom.txt"])
    for level in range(0, 30, 3):
        parts = ["level-%02d-abcdefgh" % i for i in range(level + 1)]
        make_tree(os.path.join(root, "deep", *parts), ["f%02d.txt" % level])


def random_tree(root, rng):
    """A generated tree: random names of mixed case, sizes and times."""
    bases = ["a", "A", "b", "readme", "README", "file", "FILE", "data", "x1",
             "notes", "Z", "q", "annual-report", "x-y", "mixedCase"]
    extensions = ["", ".txt", ".TXT", ".c", ".md", ".dat", ".log", ".Log"]
    entries = []

    def fill(directory, depth):
        for _ in range(rng.randint(0, 6)):
            name = rng.choice(bases) + rng.choice(extensions)
            if rng.random() < 0.1:
                name = "." + name
            size = rng.choice([0, 1, 999, 1000, 65536, 1234567])
            when = rng.randint(T_EARLY, 2000000000) | rng.randint(0, 1)
            entries.append((directory + name, size, when))
        if depth < 5:
            for _ in range(rng.randint(0, 3)):
                name = rng.choice(["sub", "Sub", "dir", "DIR", "x", ".hid",
                                   "Deep", "b.d", "Aa"])
                if rng.random() < 0.5:
                    name += str(rng.randint(0, 3))
                fill(directory + name + "/", depth + 1)

    fill("", 0)
    # Names that differ in case only may land on one file: fine, the tree
    # is whatever the disk holds.
    make_tree(root, entries)
    hidden = []
    for directory, subdirectories, files in os.walk(root):
        for name in subdirectories + files:
            if rng.random() < 0.08:
                hidden.append(os.path.join(directory, name))
    for path in hidden:
        set_hidden(path, hidden=rng.random() < 0.7, system=rng.random() < 0.3)


def option_combinations(rng, count):
    columns = [[], ["/S"], ["/T"], ["/S12", "/T"], ["/T", "/s0"], ["/S3"]]
    modes = [[], ["/R"], ["/C"], ["/R", "/C"], ["/c", "/r"]]
    quotes = [[], ["/W"]]
    widths = [[], ["/L0"], ["/L30"], ["/l5", "/L"]]
    combos = []
    for _ in range(count):
        pattern = [rng.choice(PATTERNS)] if rng.random() < 0.7 else []
        base = [rng.choice([".", ".\\", "sub2\\..", "Sub\\"])] \
            if rng.random() < 0.4 else []
        options = (rng.choice(columns) + rng.choice(modes) +
                   rng.choice(quotes) + rng.choice(widths))
        parameters = options + pattern + base
        rng.shuffle(parameters)
        combos.append(parameters)
    return combos


@unittest.skipUnless(windows_available(),
                     "needs the native build and the Windows build beside it")
class NativeMatchesWindowsTest(TreeTestCase):

    def setUp(self):
        super().setUp()
        self.tree = self.path("tree")
        fixed_tree(self.tree)

    def assertSameRuns(self, cases):
        """Runs every case, (args, cwd, locale, extra_env), on both builds,
        several at a time, and compares each pair."""
        def one(case):
            args, cwd, locale, extra_env = case
            return run_both(args, cwd, locale, extra_env)

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            outcomes = list(pool.map(one, cases))
        for case, (windows, native) in zip(cases, outcomes):
            with self.subTest(args=case[0], cwd=case[1], locale=case[2],
                              env=case[3]):
                self.assertEqual(native, windows)

    def test_parameters_on_the_fixed_tree(self):
        tree = self.tree
        win = harness.windows_path(tree)
        cases = []
        for pattern in PATTERNS:
            cases.append(([pattern, "/R"], tree, "C", None))
        for args in [
                [], ["/S", "/T"], ["/T", "/S12", "/R"], ["/W", "/L20"],
                ["*.*", win], ["*.txt", win, "/R"], [win, "/T", "*.c"],
                ["/S", win + "\\Sub", "/W"], ["/C", win + "\\sub"],
                [win.upper() + "\\SUB\\DEEPER"], ["/C", win.lower()],
                [".", "/R"], ["..", "/C"], ["Sub\\..\\Sub\\.\\", "/R"],
                ["Sub.\\", "/R"], ["Sub \\", "/R"], ["...", "/R"],
                ["Z:Sub", "/R"], ["z:", "/R"], [win[2:] + "\\Sub", "/C"],
                [win.replace("\\", "/") + "/Sub\\"], [win + "\\\\Sub\\\\\\"],
                ["nosuch\\"], ["README\\"], [win + "\\link-to-dir", "/R"],
                ["a/b"], ["x|y"], ["a,b"], ["*.txt", "a|b"],
                ["/L2147483647", "nomatch*"],
                ["help"], ["?"], ["??"], ["/?"], ["/??"], ["-help"],
                ["/x", "/", "-r", "/Size7"], ["\\\\server\\share\\"],
                ["NUL\\"], ["nul:"], [win + "\\deep", "/R", "/S"],
                [win + "\\devices", "/S", "/T", "/R"], ["nul.txt", "/S"],
                ["devices\\con"], ["CON", "/T", "/S"], ["PAIR\\", "/R"],
                ["/C", win + "\\pair"],
                # Arguments that the command line must quote or escape.
                ["a b.txt", "/R"], ["/R", ""], ['"', "/R"], ['x"y', "/R"],
                ['a\\"b', "/R"], [" ", "/R"], ["\t/R"],
                ['"a b.txt"', "/R"], ["Sub\\", "/R", 'tail\\']]:
            cases.append((args, tree, "C", None))
        # The same in the Japanese locale, with ASCII names only.
        cases += [(args, cwd, harness.JAPANESE, env)
                  for args, cwd, _, env in cases[::3]]
        # Failure reports, compared where the ANSI and the OEM code pages
        # are one: the native build has no OEM page to convert to.
        for args in [["/L2147483648"], ["/S99999999999", "/R"],
                     ["/R", "/L99999999999999999999"]]:
            cases.append((args, tree, harness.JAPANESE, None))
        # Other time zones: the offset in force now applies to every time.
        # (Zones without summer time, whose offset does not hang on the
        # day the test runs.)
        for zone in ["UTC", "ABC+3", "XYZ-5:30"]:
            cases.append((["/T", "/R", win + "\\times"], tree, "C",
                          {"TZ": zone}))
        self.assertSameRuns(cases)

    def test_an_argument_is_one_parameter_natively(self):
        # Wine quotes an argument for the Windows program's command line only
        # when it holds a blank or a tab: the Windows build splits "/R\n*.c"
        # at the newline into two parameters. The native build takes each
        # argument whole: the option /R, whatever follows its letter.
        tree = self.tree
        windows = [harness.run(args, cwd=tree, exe=harness.WINDOWS_EXE)
                   for args in (["/R\n*.c"], ["/R", "*.c"])]
        self.assertEqual(windows[0].stdout, windows[1].stdout)
        native = [harness.run(args, cwd=tree)
                  for args in (["/R\n*.c"], ["/R"])]
        self.assertEqual(native[0].stdout, native[1].stdout)
        self.assertEqual(native[0].code, 0)
        self.assertNotEqual(native[0].stdout, windows[0].stdout)

    def test_current_directory_in_every_place(self):
        tree = self.tree
        win = harness.windows_path(tree)
        cases = []
        for cwd in [tree, os.path.join(tree, "Sub", "Deeper"), "/",
                    os.path.dirname(tree), os.path.join(tree, "link-to-dir")]:
            for args in [["/C", win], ["/C", win + "\\Sub"],
                         ["*.txt", win.upper(), "/C"], ["/C", win + "\\deep"]]:
                cases.append((args, cwd, "C", None))
        for cwd in [os.path.join(tree, "Sub"), os.path.join(tree, "sub2")]:
            for args in [[], ["/R", "/C"], ["..", "/C"], ["/C", "Z:."]]:
                cases.append((args, cwd, "C", None))
        self.assertSameRuns(cases)

    def test_long_path_form_is_taken_literally(self):
        # After \\?\ nothing is collapsed or stripped: a trailing dot or
        # blank is the name's own, and ".", ".." or an empty name is none.
        tree = self.path("literal")
        make_tree(tree, ["dir/in_dir", "dir./in_dirdot", "dot./in_dot",
                         "b /in_b", "p/in_p", "p/q/in_q"])
        literal = "\\\\?\\" + harness.windows_path(tree)
        cases = []
        for readers in ["0", "4"]:
            env = {"DIRSWEEP_READERS": readers}
            for args in [
                    [literal + "\\dir."], [literal + "\\dot.", "/R"],
                    [literal + "\\b ", "/S"], [literal + "\\b \\"],
                    [literal + "\\DIR.", "/R"], [literal + "\\p\\.", "/R"],
                    [literal + "\\p\\..\\p"], [literal + "\\.\\p"],
                    [literal + "\\\\p"], [literal + "\\p\\\\"],
                    [literal + "/p"], [literal + "\\p..."], [literal, "/R"],
                    [literal + "\\p", "/C"],
                    ["\\\\.\\" + harness.windows_path(tree) + "\\dir."]]:
                cases.append((args, self.root, "C", env))
        self.assertSameRuns(cases)
        # The cases show what they are meant to: the name with its dot.
        result = harness.run([literal + "\\dot.", "/R"], cwd=self.root)
        self.assertEqual((result.lines(), result.code), ([b"in_dot"], 0))

    def test_option_combinations_on_generated_trees(self):
        rng = random.Random(20041)
        cases = []
        for number in range(3):
            root = self.path("generated-%d" % number)
            random_tree(root, rng)
            for args in option_combinations(rng, 40):
                cases.append((args, root, "C", None))
        self.assertSameRuns(cases)

    def test_output_to_a_file(self):
        for args in [["/S", "/T"], ["/W", "/R"], ["/L2147483648"]]:
            with self.subTest(args=args):
                windows, native = run_both(args, self.tree, harness.JAPANESE,
                                           to_file=True)
                self.assertEqual(native, windows)

    def test_output_that_fails(self):
        for name, stdout in [("closed pipe", ClosedPipe),
                             ("full disk", lambda: open("/dev/full", "wb"))]:
            for args in [["/R"], ["/R", "README"], ["/L2147483648"], ["/?"]]:
                with self.subTest(name, args=args):
                    windows, native = run_with_stdout(stdout, args, self.tree)
                    self.assertEqual(native, windows)


if __name__ == "__main__":
    unittest.main()
