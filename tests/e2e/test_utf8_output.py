"""/U: every name and path whole in UTF-8, whatever the code page, with the
columns lined up by what a terminal shows."""

import os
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
