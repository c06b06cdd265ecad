"""The listing parameters from the outside: which parameter is a base
directory, a search file or an option, what each option does, and how the
order of the parameters decides the order of the columns.

Most cases run in the folder "work" of one small tree:

    work/a.txt                  1 byte
    work/sub/-r                 4,444 bytes
    work/sub/b-long-name.txt    22 bytes (longer than the name column)
    work/sub/sub                55,555 bytes (a file named like its folder)
    work/sub/deep/c.txt         333 bytes

All files share one time, shown as 2004/03/15 09:05:06. In the expected
lines {W} stands for work's Windows path.
"""

import os
import re
import shutil
import unittest

from harness import (EXE, JAPANESE, TreeTestCase, make_tree, name_bytes,
                     run, windows_path, wine_drive_c)

T0 = "2004/03/15 09:05:06"

ALL = [
    "{W}\\sub\\deep\\c.txt",
    "{W}\\sub\\-r",
    "{W}\\sub\\b-long-name.txt",
    "{W}\\sub\\sub",
    "{W}\\a.txt",
]
SUB_ONLY = ALL[:4]
TXT = ["{W}\\sub\\deep\\c.txt", "{W}\\sub\\b-long-name.txt", "{W}\\a.txt"]
SIZED_9 = [
    "      333 {W}\\sub\\deep\\c.txt",
    "    4,444 {W}\\sub\\-r",
    "       22 {W}\\sub\\b-long-name.txt",
    "   55,555 {W}\\sub\\sub",
    "        1 {W}\\a.txt",
]
NAME_THEN_DIR = [
    "c.txt        {W}\\sub\\deep\\",
    "b-long-name.txt {W}\\sub\\",
    "a.txt        {W}\\",
]
BAD = 99

# (what the case shows, parameters, folder below work to run in, expected
# lines or exit code). A bad parameter must end the run with nothing on
# either stream.
CASES = [
    ("no parameters: one column of absolute path and name",
     [], "", ALL),
    ("/S alone: the size column stands before the path",
     ["/S"], "", SIZED_9),
    ("/T then /S12: time, size twelve wide, then the path",
     ["/T", "/S12"], "", [
         T0 + "          333 {W}\\sub\\deep\\c.txt",
         T0 + "        4,444 {W}\\sub\\-r",
         T0 + "           22 {W}\\sub\\b-long-name.txt",
         T0 + "       55,555 {W}\\sub\\sub",
         T0 + "            1 {W}\\a.txt",
     ]),
    ("a relative base directory with a backslash",
     ["sub\\"], "", SUB_ONLY),
    ("a search file alone",
     ["*.txt"], "", TXT),
    ("base directory directly followed by search file: one column",
     ["sub\\", "*.txt"], "", TXT[:2]),
    ("/R between base directory and search file still gives one column",
     ["sub\\", "/R", "*.txt"], "", ["deep\\c.txt", "b-long-name.txt"]),
    ("search file before base directory: name column, then path column",
     ["*.txt", "sub\\"], "", NAME_THEN_DIR[:2]),
    ("/T between base directory and search file splits them",
     ["sub\\", "/T", "*.txt"], "", [
         "{W}\\sub\\deep\\ " + T0 + " c.txt",
         "{W}\\sub\\ " + T0 + " b-long-name.txt",
     ]),
    ("the joined column stands where the base directory stood",
     ["/T", "sub\\", "*.txt", "/S"], "", [
         T0 + " {W}\\sub\\deep\\c.txt              333",
         T0 + " {W}\\sub\\b-long-name.txt        22",
     ]),
    ("every column where its parameter stood",
     ["*.txt", "/S", "sub\\", "/T"], "", [
         "c.txt              333 {W}\\sub\\deep\\ " + T0,
         "b-long-name.txt        22 {W}\\sub\\ " + T0,
     ]),
    ("/S before a base directory: size, then the joined column",
     ["/S", "sub\\"], "", SIZED_9[:4]),
    ("a search file then /T: the time follows the padded name",
     ["*.txt", "/T"], "", [
         "{W}\\sub\\deep\\c.txt        " + T0,
         "{W}\\sub\\b-long-name.txt " + T0,
         "{W}\\a.txt        " + T0,
     ]),
    ("the first /S wins, its width included",
     ["/s5", "/S12"], "", [
         "  333 {W}\\sub\\deep\\c.txt",
         "4,444 {W}\\sub\\-r",
         "   22 {W}\\sub\\b-long-name.txt",
         "55,555 {W}\\sub\\sub",
         "    1 {W}\\a.txt",
     ]),
    ("the last /L with digits sets the name width",
     ["/L20", "/L30", "*.txt", "/T"], "", [
         "{W}\\sub\\deep\\c.txt" + " " * 26 + T0,
         "{W}\\sub\\b-long-name.txt" + " " * 16 + T0,
         "{W}\\a.txt" + " " * 26 + T0,
     ]),
    ("a bare /L keeps the width before it",
     ["/L20", "/L", "*.txt", "/T"], "", [
         "{W}\\sub\\deep\\c.txt" + " " * 16 + T0,
         "{W}\\sub\\b-long-name.txt" + " " * 6 + T0,
         "{W}\\a.txt" + " " * 16 + T0,
     ]),
    ("/L0: no filling, one blank between the columns",
     ["/L0", "*.txt", "/T"], "", [
         "{W}\\sub\\deep\\c.txt " + T0,
         "{W}\\sub\\b-long-name.txt " + T0,
         "{W}\\a.txt " + T0,
     ]),
    ("leading zeros in a width count for nothing",
     ["/S007"], "", [
         "    333 {W}\\sub\\deep\\c.txt",
         "  4,444 {W}\\sub\\-r",
         "     22 {W}\\sub\\b-long-name.txt",
         " 55,555 {W}\\sub\\sub",
         "      1 {W}\\a.txt",
     ]),
    ("many leading zeros are no overflow",
     ["/S00000000000000000000007", "a.txt"], "", ["      1 {W}\\a.txt"]),
    ("a width tail that is not all digits keeps nine",
     ["/Sx"], "", SIZED_9),
    ("digits followed by a letter are no width either",
     ["/S12a"], "", SIZED_9),
    ("only the second byte selects the option",
     ["/Size", "/Time", "a.txt"], "", ["        1 " + T0 + " {W}\\a.txt"]),
    ("a second /T adds no second time column",
     ["/t", "/T", "a.txt"], "", [T0 + " {W}\\a.txt"]),
    ("/R: paths relative to the base directory",
     ["..", "/R"], "sub", [
         "sub\\deep\\c.txt", "sub\\-r", "sub\\b-long-name.txt", "sub\\sub",
         "a.txt",
     ]),
    ("/r acts as /R",
     ["..", "/r", "*.txt"], "sub", [
         "sub\\deep\\c.txt", "sub\\b-long-name.txt", "a.txt"]),
    ("/C after /R: relative to the current directory",
     ["..", "/R", "/C"], "sub", [
         "deep\\c.txt", "-r", "b-long-name.txt", "sub", "..\\a.txt"]),
    ("/C before /R: a later /R does not come back",
     ["..", "/c", "/R"], "sub", [
         "deep\\c.txt", "-r", "b-long-name.txt", "sub", "..\\a.txt"]),
    ("a lone / changes nothing",
     ["/"], "", ALL),
    ("an unknown option letter changes nothing",
     ["/x"], "", ALL),
    ("/?x is no help request and no option",
     ["/?x"], "", ALL),
    ("-r is a search file, not an option",
     ["-r"], "", ["{W}\\sub\\-r"]),
    ("+s is a search file too, matching nothing here",
     ["+s"], "", []),
    ("a directory named without backslash or colon is a search file",
     ["sub"], "", ["{W}\\sub\\sub"]),
    ("a pair of quotes with nothing between is no parameter",
     ["", "*.txt"], "", TXT),
    ("nor is it one between two others",
     ["sub\\", "", "*.txt"], "", TXT[:2]),
    ("help before /? is a search file, and the /? an option",
     ["help", "/?"], "", []),
    ("a bad search file after a good one is ignored",
     ["*.txt", "a/b"], "", TXT),
    ("a slash inside the first search file is bad",
     ["a/b", "*.txt"], "", BAD),
    ("a base directory that does not exist is bad",
     ["nosuchdir\\"], "", BAD),
    ("a missing base directory after the search file is bad too",
     ["*.txt", "nosuchdir\\"], "", BAD),
    ("a base directory that names a file is bad",
     ["sub\\b-long-name.txt"], "", BAD),
    ("a second base directory is ignored without a test",
     ["sub\\", "nosuchdir\\"], "", SUB_ONLY),
    ("a bad search file ends the run before later base directories",
     ["a<b", "sub\\"], "", BAD),
    ("a comma in the search file is bad", ["a,b"], "", BAD),
    ("a semicolon in the search file is bad", ["a;b"], "", BAD),
    ("a greater-than sign in the search file is bad", ["a>b"], "", BAD),
    ("a vertical bar in the search file is bad", ["a|b"], "", BAD),
]

# The same with /W: the quotes enclose what stands together in a column;
# the name's filling blanks come after its closing quote.
QUOTED_CASES = [
    ("/W quotes path and name together",
     ["/W", "*.txt"], "", ['"' + line + '"' for line in TXT]),
    ("/W quotes the name and the path apart",
     ["*.txt", ".", "/W"], "", [
         '"c.txt"        "{W}\\sub\\deep\\"',
         '"b-long-name.txt" "{W}\\sub\\"',
         '"a.txt"        "{W}\\"',
     ]),
    ("/W with /R: no empty quotes for the base directory itself",
     ["*.txt", ".", "/W", "/R"], "", [
         '"c.txt"        "sub\\deep\\"',
         '"b-long-name.txt" "sub\\"',
         '"a.txt"',
     ]),
    ("/W with /R: a file of the base directory is its quoted name",
     ["/R", "/W", "*.txt"], "", [
         '"sub\\deep\\c.txt"', '"sub\\b-long-name.txt"', '"a.txt"']),
]

# Ways of naming the base directory, and /C from other places.
BASE_DIRECTORY_CASES = [
    ("a full stop is the current directory",
     ["*.txt", "."], "", NAME_THEN_DIR),
    ("two full stops are the parent directory",
     ["*.txt", ".."], "sub", NAME_THEN_DIR),
    ("any run of full stops is a base directory",
     ["..."], "sub", SUB_ONLY),
    ("a drive letter with a colon is that drive's current directory",
     ["*.txt", "Z:"], "", NAME_THEN_DIR),
    ("an absolute base directory",
     ["{W}\\sub", "*.txt"], "", TXT[:2]),
    ("/C from two levels below: one ..\\ per level",
     ["/C", "..\\.."], "sub/deep", [
         "c.txt", "..\\-r", "..\\b-long-name.txt", "..\\sub",
         "..\\..\\a.txt",
     ]),
    ("/C from below an absolute base directory",
     ["{W}", "/C", "*.txt"], "sub/deep", [
         "c.txt", "..\\b-long-name.txt", "..\\..\\a.txt"]),
    ("/C from above the base directory: the rest below it",
     ["sub\\deep\\", "/C"], "", ["sub\\deep\\c.txt"]),
    ("/C: no path column for the current directory itself",
     ["*.txt", "..", "/C"], "sub", [
         "c.txt        deep\\", "b-long-name.txt", "a.txt        ..\\"]),
    ("/C compares the directories without regard to case",
     ["{W_UPPER}", "/C", "*.txt"], "sub", [
         "deep\\c.txt", "b-long-name.txt", "..\\a.txt"]),
]


class ListingOptionsTest(TreeTestCase):

    def setUp(self):
        super().setUp()
        make_tree(self.path("work"), [
            ("a.txt", 1),
            ("sub/-r", 4444),
            ("sub/b-long-name.txt", 22),
            ("sub/sub", 55555),
            ("sub/deep/c.txt", 333),
        ])

    def expand(self, text):
        work = self.win("work")
        return text.replace("{W_UPPER}", work.upper()).replace("{W}", work)

    def assertRunsAs(self, args, cwd, expected):
        result = run([self.expand(a) for a in args], cwd=cwd)
        if expected == BAD:
            self.assertEqual((result.code, result.stdout, result.stderr),
                             (BAD, b"", b""))
            return
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.lines(),
                         [self.expand(line).encode() for line in expected])
        self.assertEqual(result.code, 0)

    def run_table(self, cases):
        for name, args, below, expected in cases:
            with self.subTest(name, args=args):
                cwd = self.path("work", *below.split("/")) if below else (
                    self.path("work"))
                self.assertRunsAs(args, cwd, expected)

    def test_parameter_kinds_options_and_column_order(self):
        self.run_table(CASES)

    def test_quoted_names(self):
        self.run_table(QUOTED_CASES)

    def test_base_directory_forms_and_paths_relative_to_current(self):
        self.run_table(BASE_DIRECTORY_CASES)

    def test_relative_to_current_tells_apart_names_differing_in_case(self):
        # Two directories whose names differ in case alone are two: a path
        # through one is no path through the other. One directory spelt in
        # another case is still the same.
        make_tree(self.path("T"), ["Dir/upper", "dir/lower", "one/x.txt"])
        base = self.win("T")
        cases = [
            ([base, "/C"], "T/dir", ["..\\Dir\\upper", "lower",
                                    "..\\one\\x.txt"]),
            ([base, "/C"], "T/Dir", ["upper", "..\\dir\\lower",
                                    "..\\one\\x.txt"]),
            ([base + "\\ONE", "/C"], "T/one", ["x.txt"]),
        ]
        for readers in ["0", "4"]:
            for args, below, expected in cases:
                with self.subTest(args=args, cwd=below, readers=readers):
                    result = run(args, cwd=self.path(*below.split("/")),
                                 extra_env={"DIRSWEEP_READERS": readers})
                    self.assertEqual(
                        (result.lines(), result.stderr, result.code),
                        ([line.encode() for line in expected], b"", 0))

    def test_current_directory_at_the_drive_root(self):
        # Relative to Z:\ a path loses just its drive part.
        below_root = self.win("work")[len("Z:\\"):]
        result = run(["/C", self.win("work"), "a.txt"], cwd="/")
        self.assertEqual(result.lines(), [(below_root + "\\a.txt").encode()])

    def test_current_directory_on_another_drive_gives_absolute_paths(self):
        drive_c = wine_drive_c()
        if drive_c is None:
            self.skipTest("no drive C: to run from")
        elsewhere = os.path.join(drive_c, os.path.basename(self.root))
        os.makedirs(elsewhere)
        self.addCleanup(os.rmdir, elsewhere)
        self.assertRunsAs(["/C", "{W}"], elsewhere, ALL)

    def test_base_directory_on_another_drive_gives_absolute_paths(self):
        drive_c = wine_drive_c()
        if drive_c is None:
            self.skipTest("no drive C: to list")
        tree = os.path.join(drive_c, os.path.basename(self.root))
        self.addCleanup(shutil.rmtree, tree, True)
        make_tree(tree, ["x.txt", "in/y.txt"])
        base = "C:\\" + os.path.basename(self.root)
        result = run(["/C", base], cwd=self.path("work"))
        self.assertEqual(result.code, 0)
        self.assertEqual(result.lines(), [
            (base + "\\in\\y.txt").encode(), (base + "\\x.txt").encode()])

    def test_quoted_base_directory_with_a_blank(self):
        make_tree(self.path("two words"), ["x.txt"])
        for base in [".\\two words", self.win("two words")]:
            with self.subTest(base=base):
                result = run([base, "/R", "/W", "/T"], cwd=self.root)
                self.assertEqual(result.code, 0)
                self.assertEqual(result.lines(),
                                 [('"x.txt"        ' + T0).encode()])

    def test_search_files_with_trail_bytes_that_look_like_signs(self):
        # In code page 932 表 is 0x95 0x5C and ポ 0x83 0x7C: their second
        # bytes are no backslash and no vertical bar, so 表.txt is a search
        # file, not a base directory, and ポ.txt is no bad search file.
        # (The Unix names are UTF-8; the program sees them in code page 932.)
        make_tree(self.path("jp"), [
            "表.txt", "ポ.txt", "x.txt", "sub/表.txt", "sub/ポ.txt"])
        base = self.win("jp").encode()
        for name in ["表.txt", "ポ.txt"]:
            with self.subTest(name=name):
                shown = name_bytes(name)
                result = run([name], cwd=self.path("jp"), locale=JAPANESE)
                self.assertEqual((result.code, result.stderr), (0, b""))
                self.assertEqual(result.lines(), [
                    base + b"\\sub\\" + shown,
                    base + b"\\" + shown])
                # Its bytes (six in code page 932) are counted for the
                # name column.
                result = run([name, ".", "/R"], cwd=self.path("jp"),
                             locale=JAPANESE)
                self.assertEqual(result.lines(),
                                 [shown + b" " * (12 - len(shown)) + b" sub\\",
                                  shown])

    def test_paths_relative_to_current_with_double_byte_names(self):
        # In code page 932 表 ends in 0x5C and ア is 0x83 0x41, ヂ 0x83 0x61:
        # a trail byte neither splits a path nor is lower-cased, while the
        # ASCII letters still compare without regard to case.
        make_tree(self.path("jp"), [
            "表/x/f.txt", "表/g.txt", "ア/a.txt", "ヂ/b.txt"])
        for args, below, expected in [
                (["/C", "表\\"], "", ["表\\x\\f.txt", "表\\g.txt"]),
                (["/C", self.win("jp").upper()], "ア", [
                    "a.txt", "..\\ヂ\\b.txt", "..\\表\\x\\f.txt",
                    "..\\表\\g.txt"]),
        ]:
            with self.subTest(args=args, cwd=below):
                result = run(args, cwd=self.path("jp", below),
                             locale=JAPANESE)
                self.assertEqual((result.code, result.stderr), (0, b""))
                self.assertEqual(result.lines(),
                                 [name_bytes(l) for l in expected])


REPORT_HEAD = "EConvertError がモジュール {} の ".format(
    os.path.basename(EXE)).encode("cp932")
REPORT_TAIL = " で発生しました。".encode("cp932")


class WidthBeyondThirtyTwoBitsTest(TreeTestCase):
    """A width above 2147483647 cannot be converted: the run ends with the
    conversion report before any line."""

    def setUp(self):
        super().setUp()
        make_tree(self.path("t"), [("a.txt", 1)])

    def report(self, digits):
        return (re.escape(REPORT_HEAD) + rb"[0-9A-F]{8}" +
                re.escape(REPORT_TAIL) + rb"\r\n" + re.escape(
                    "'{}' は整数ではありません.".format(digits).encode("cp932"))
                + rb"\r\n\r\n")

    def test_too_large_widths_end_the_run_with_the_report(self):
        for args, digits in [
                (["/S99999999999"], "99999999999"),
                (["/L2147483648"], "2147483648"),
                (["/L5", "/L2147483648"], "2147483648"),
                (["/S99999999999", "a/b"], "99999999999"),
                (["/S99999999999", "nosuchdir\\"], "99999999999"),
        ]:
            with self.subTest(args=args):
                result = run(args, cwd=self.path("t"), locale=JAPANESE)
                self.assertEqual((result.code, result.stdout), (1, b""))
                self.assertRegex(result.stderr, self.report(digits))

    def test_widths_that_are_never_converted_or_fit(self):
        line = (self.win("t") + "\\a.txt").encode()
        for args, expected in [
                (["/S5", "/S99999999999"], [b"    1 " + line]),
                (["/L2147483647"], [line]),
                (["/L0000000000002147483647"], [line]),
        ]:
            with self.subTest(args=args):
                result = run(args, cwd=self.path("t"), locale=JAPANESE)
                self.assertEqual((result.code, result.stderr), (0, b""))
                self.assertEqual(result.lines(), expected)
        # The bad parameter before it ends the run first.
        result = run(["a/b", "/S99999999999"], cwd=self.path("t"),
                     locale=JAPANESE)
        self.assertEqual((result.code, result.stdout, result.stderr),
                         (99, b"", b""))


if __name__ == "__main__":
    unittest.main()
