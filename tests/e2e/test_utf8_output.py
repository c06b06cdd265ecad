"""/U: every name and path whole in UTF-8, whatever the code page, with the
columns lined up by what a terminal shows; and what only Unicode takes for
controls (C1, U+2028, U+2029) shown as "?" wherever the output is
Unicode."""

import os
import re
import shutil
import subprocess
import unittest

import harness
from harness import JAPANESE, TreeTestCase, make_tree, run

UTF8_LOCALE = "C.UTF-8"  # code page 1252 under Wine

# Names no single code page holds, one that lies beyond the BMP, and two
# that a best fit would turn into a quote and a backslash.
NAMES = ["café.txt", "한국.txt", "😀.txt", "plain.txt", "日本.txt",
         "a＂b.txt", "x＼y.txt", "y¥.txt", "diré/in.txt"]


def utf8(text):
    return text.encode("utf-8")


def wine_order(names):
    """The files as the walk lists them: each directory's subdirectories
    first, then its own files, both sorted as Wine sorts (upper-cased,
    then by UTF-16 units)."""
    def key(name):
        upper = name.upper().encode("utf-16-be")
        return (upper, name.encode("utf-16-be"))
    nested = sorted((n for n in names if "/" in n), key=key)
    plain = sorted((n for n in names if "/" not in n), key=key)
    return nested + plain


class Utf8OutputTest(TreeTestCase):

    def setUp(self):
        super().setUp()
        make_tree(self.path("t"), [(name, 3) for name in NAMES])

    def test_every_name_whole_under_any_code_page(self):
        expected = [utf8(name.replace("/", "\\")) for name in wine_order(NAMES)]
        for locale in (JAPANESE, UTF8_LOCALE):
            with self.subTest(locale=locale):
                result = run(["/U", "/R"], cwd=self.path("t"), locale=locale)
                self.assertEqual((result.lines(), result.code), (expected, 0))
                self.assertEqual(result.stderr, b"")

    def test_base_directory_outside_the_code_page(self):
        for args in (["diré\\", "/U"], ["/U", "diré\\"], ["/utf8", "diré\\"]):
            with self.subTest(args=args):
                result = run(args + ["/R"], cwd=self.path("t"), locale=JAPANESE)
                self.assertEqual((result.lines(), result.code),
                                 ([b"in.txt"], 0))
        if harness.NATIVE:
            return  # natively é is a character of the UTF-8 locale
        result = run(["diré\\", "/R"], cwd=self.path("t"), locale=JAPANESE)
        self.assertEqual((result.stdout, result.stderr, result.code),
                         (b"", b"", 99))

    def test_options_together(self):
        win = self.win("t")
        cases = [
            (["/U", "/W", "/R", "*.txt"], '"diré\\in.txt"'),
            (["/U", "/W", "*.txt", "."], '"in.txt"       "' + win + '\\diré\\"'),
            (["/U", "/S", "/T", "/R", "in.*"],
             "        3 2004/03/15 09:05:06 diré\\in.txt"),
            (["/U", "/C", win], "..\\diré\\in.txt"),
        ]
        for args, first_line in cases:
            with self.subTest(args=args):
                cwd = self.path("t", "plain") if "/C" in args else self.path("t")
                os.makedirs(cwd, exist_ok=True)
                result = run(args, cwd=cwd, locale=JAPANESE)
                self.assertEqual(result.code, 0, result.stderr)
                self.assertEqual(result.lines()[0], utf8(first_line))

    def test_name_column_lines_up_on_the_screen(self):
        # 日本 and Ｆ take two columns each, é one: the size column starts in
        # the same place on every line.
        make_tree(self.path("w"), [("日本.txt", 1), ("café.txt", 2),
                                   ("ＦＷ.txt", 3), ("ascii.txt", 4)])
        result = run(["*.txt", "/L12", "/S3", "/U", "/R"], cwd=self.path("w"),
                     locale=JAPANESE)
        self.assertEqual(result.code, 0)
        lines = [line.decode("utf-8") for line in result.lines()]
        self.assertEqual(lines, ["ascii.txt      4", "café.txt       2",
                                 "日本.txt       1", "ＦＷ.txt       3"])

    def test_without_the_option_the_code_page_stays(self):
        result = run(["/R", "caf*"], cwd=self.path("t"), locale=JAPANESE)
        expected = b"caf\xc3\xa9.txt" if harness.NATIVE else b"caf?.txt"
        self.assertEqual(result.lines(), [expected])


# NEL in a directory's name and a file's, the line and paragraph
# separators, CSI (the one-unit ESC [), and C1 controls that code page 1252
# has bytes for (0x81, 0x8D, 0x9D) beside one that 932 has (0x80).
CONTROL_NAMES = ["s\u0085t/in.txt", "a\u0085b.txt", "c\u2028d\u2029e.txt",
                 "f\u009b2J.txt", "g\u0081\u008d\u009d\u0080.txt"]
MASKED = [b"s?t\\in.txt", b"a?b.txt", b"c?d?e.txt", b"f?2J.txt", b"g????.txt"]
# What only Unicode takes for controls, as UTF-8 bytes.
UNICODE_CONTROL = re.compile(b"\xc2[\x80-\x9f]|\xe2\x80[\xa8\xa9]")


class UnicodeControlsTest(TreeTestCase):

    def setUp(self):
        super().setUp()
        make_tree(self.path("t"), CONTROL_NAMES)

    def test_shown_as_question_marks_wherever_the_output_is_unicode(self):
        # Into a file or a pipe the ANSI code page's conversion decides, as
        # it always has: Wine's 932 has a byte for U+0080 and its 1252 for
        # U+0081, U+008D and U+009D. Natively the ANSI code page of both
        # locales is UTF-8, so the output is Unicode there.
        ansi_932 = MASKED[:4] + [b"g???\x80.txt"]
        ansi_1252 = MASKED[:4] + [b"g\x81\x8d\x9d?.txt"]
        cases = [(["/U", "/R"], JAPANESE, MASKED),
                 (["/U", "/R"], UTF8_LOCALE, MASKED),
                 (["/R"], JAPANESE, MASKED if harness.NATIVE else ansi_932),
                 (["/R"], UTF8_LOCALE,
                  MASKED if harness.NATIVE else ansi_1252)]
        for args, locale, expected in cases:
            with self.subTest(args=args, locale=locale):
                result = run(args, cwd=self.path("t"), locale=locale)
                self.assertEqual((result.lines(), result.stderr, result.code),
                                 (expected, b"", 0))

    @unittest.skipIf(shutil.which("script") is None, "needs script(1)")
    def test_a_terminal_never_gets_them(self):
        # Wine's console is given UTF-16 whatever the code page, and the
        # native program's terminal is in the locale's UTF-8.
        for args in (["/R"], ["/U", "/R"]):
            for locale in (JAPANESE, UTF8_LOCALE):
                with self.subTest(args=args, locale=locale):
                    completed = subprocess.run(
                        ["script", "-qec",
                         " ".join(harness.command() + args), "/dev/null"],
                        cwd=self.path("t"), stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                        env=harness.environment(locale),
                        timeout=harness.TIMEOUT)
                    self.assertEqual(completed.returncode, 0)
                    shown = completed.stdout
                    self.assertIsNone(UNICODE_CONTROL.search(shown), shown)
                    for name in MASKED:
                        self.assertIn(name, shown)


@unittest.skipIf(harness.NATIVE, "a console is the Windows build's case")
@unittest.skipIf(shutil.which("script") is None, "needs script(1)")
class ConsoleTest(TreeTestCase):
    """Under script(1) the program's standard output is Wine's console, which
    takes UTF-16: the names must read right whatever its code page."""

    def test_names_reach_the_console_whole(self):
        make_tree(self.path("t"), ["café.txt", "日本.txt", "한국.txt"])
        command = " ".join(["wine", harness.EXE, "/U", "/R"])
        completed = subprocess.run(
            ["script", "-qec", command, "/dev/null"], cwd=self.path("t"),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=harness.environment(JAPANESE),
            timeout=harness.TIMEOUT)
        self.assertEqual(completed.returncode, 0)
        shown = completed.stdout.decode("utf-8", errors="replace")
        for name in ("café.txt", "日本.txt", "한국.txt"):
            self.assertIn(name, shown)


@unittest.skipUnless(harness.NATIVE and os.path.isfile(harness.WINDOWS_EXE)
                     and not harness.is_native(harness.WINDOWS_EXE),
                     "compares the native build with the Windows build")
class NativeMatchesWindowsTest(TreeTestCase):
    """Names without letter case in the BMP give the same bytes natively."""

    def test_same_bytes(self):
        make_tree(self.path("t"), [("日本/かな.txt", 5), ("한국.txt", 6),
                                   ("ascii.txt", 7), ("漢字/表.txt", 8)])
        for args in (["/U", "/R"], ["/U", "/S", "/T"], ["*.txt", ".", "/U", "/L"]):
            with self.subTest(args=args):
                results = [run(args, cwd=self.path("t"), locale=UTF8_LOCALE,
                               exe=exe)
                           for exe in (harness.WINDOWS_EXE, harness.EXE)]
                self.assertEqual(
                    [(r.stdout, r.code) for r in results][0],
                    [(r.stdout, r.code) for r in results][1])


if __name__ == "__main__":
    unittest.main()
