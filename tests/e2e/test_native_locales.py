"""The native build in the locales of a Linux system: non-ASCII names as
the disk holds them, in UTF-8 and in Shift_JIS, and the digit-grouping
symbol of the locale. (Under Wine the same names are code page 932 and
the grouping symbol comes from Wine's own locale data, so these cases are
the native build's alone; the Windows build has tests of its own for
them.)

The locales beyond those the system has are made with localedef into a
folder of the test's own, which LOCPATH names."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness
from harness import TreeTestCase, make_tree, run

UTF8 = harness.JAPANESE
# The longest path, in characters, that the file functions accept.
PATH_LIMIT = 260


def make_locales(folder):
    """Makes the locales the tests use; returns the names that took."""
    made = []
    for source, charmap, name in [("ja_JP", "SHIFT_JIS", "ja_JP.SJIS"),
                                  ("de_DE", "UTF-8", "de_DE.UTF-8"),
                                  ("fr_FR", "UTF-8", "fr_FR.UTF-8")]:
        try:
            completed = subprocess.run(
                ["localedef", "--no-warnings=ascii", "-i", source, "-f",
                 charmap, os.path.join(folder, name)],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, timeout=120)
        except OSError:
            break
        if os.path.isdir(os.path.join(folder, name)):
            made.append(name)
    return made


@unittest.skipUnless(harness.NATIVE, "the native build's own locales")
class NativeLocaleTest(TreeTestCase):

    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.mkdtemp(prefix="dirsweep-locales-")
        cls.made = make_locales(cls.locales)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales, ignore_errors=True)

    def run_in(self, locale, args, cwd):
        if locale not in self.made and locale not in ("C", UTF8):
            self.skipTest("cannot make the locale " + locale)
        return run(args, cwd=cwd, locale=locale,
                   extra_env={"LOCPATH": self.locales}
                   if locale in self.made else None)

    def test_utf8_names_are_shown_as_the_disk_holds_them(self):
        make_tree(self.path("t"), ["表/x.txt", "ア.txt", "b.txt", "Ä.c"])
        base = self.win("t").encode()
        result = run(cwd=self.path("t"), locale=UTF8)
        self.assertEqual((result.code, result.stderr), (0, b""))
        # ASCII names first (upper-cased, then by their bytes), then the
        # others by their bytes.
        self.assertEqual(result.lines(), [
            base + "\\表\\x.txt".encode(), base + b"\\b.txt",
            base + "\\Ä.c".encode(), base + "\\ア.txt".encode()])
        # Widths count bytes: ア.txt is seven.
        result = run(["*.txt", ".", "/R", "/L10"], cwd=self.path("t"),
                     locale=UTF8)
        self.assertEqual(result.lines(), [
            b"x.txt      " + "表\\".encode(), b"b.txt",
            "ア.txt".encode()])
        # A "?" stands for one character, not one byte.
        result = run(["?.txt", "/R"], cwd=self.path("t"), locale=UTF8)
        self.assertEqual(result.lines(), [
            "表\\x.txt".encode(), b"b.txt", "ア.txt".encode()])

    def test_shift_jis_second_bytes_are_no_signs(self):
        # 表 is 0x95 0x5C, ポ 0x83 0x7C, ア 0x83 0x41 and ヂ 0x83 0x61.
        hyou, po, a, di = (c.encode("cp932") for c in "表ポアヂ")
        make_tree(self.path("t"), [
            hyou + b"/x.txt", hyou + b".txt", po + b".txt", a + b"/a.txt",
            di + b"/b.txt"])
        base = self.win("t").encode()
        locale = "ja_JP.SJIS"
        # A directory ending in 0x5C keeps it and gets one backslash more.
        result = self.run_in(locale, [], self.path("t"))
        self.assertEqual((result.code, result.stderr), (0, b""))
        self.assertEqual(result.lines(), [
            base + b"\\" + a + b"\\a.txt", base + b"\\" + di + b"\\b.txt",
            base + b"\\" + hyou + b"\\x.txt", base + b"\\" + po + b".txt",
            base + b"\\" + hyou + b".txt"])
        # 表.txt has no backslash and ポ.txt no vertical bar: both are
        # search files, and the name column counts their six bytes.
        for name in [hyou + b".txt", po + b".txt"]:
            with self.subTest(name=name):
                result = self.run_in(locale, [name, ".", "/R"], self.path("t"))
                self.assertEqual((result.lines(), result.code), ([name], 0))
        # Relative to the current directory: the second bytes 0x41 and 0x61
        # are no letters, so ア and ヂ are different directories.
        result = self.run_in(locale, ["/C", self.win("t")],
                             os.path.join(os.fsencode(self.path("t")), a))
        self.assertEqual(result.lines(), [
            b"a.txt", b"..\\" + di + b"\\b.txt",
            b"..\\" + hyou + b"\\x.txt", b"..\\" + po + b".txt",
            b"..\\" + hyou + b".txt"])

    def test_double_byte_paths_past_the_old_limit_are_listed_whole(self):
        # Past 260 characters and far past 260 bytes: nothing is left out.
        hyou = "表".encode("cp932")
        base = self.win("t") + "\\"
        # The inner directory's search for "*.*" takes the whole limit.
        outer = hyou * 100
        inner = hyou * (PATH_LIMIT - len("*.*") - len(base) - 102)
        self.assertLessEqual(len(inner), 255)  # the Unix limit of one name
        make_tree(self.path("t"), [outer + b"/" + inner + b"/x",
                                   outer + b"/" + inner + b"/abcd"])
        self.assertGreater(len(base.encode() + outer + inner), PATH_LIMIT)
        result = self.run_in("ja_JP.SJIS", ["/R"], self.path("t"))
        self.assertEqual(result.lines(), [outer + b"\\" + inner + b"\\abcd",
                                          outer + b"\\" + inner + b"\\x"])

    def test_digit_grouping_symbol_of_the_locale(self):
        make_tree(self.path("t"), [("a", 1234567)])
        for locale, expected in [
                ("C", b"1,234,567 a"),
                (UTF8, b"1,234,567 a"),
                ("de_DE.UTF-8", b"1.234.567 a"),
                # Three bytes in UTF-8: too long, so "," stands in.
                ("fr_FR.UTF-8", b"1,234,567 a")]:
            with self.subTest(locale=locale):
                result = self.run_in(locale, ["/S", "/R"], self.path("t"))
                self.assertEqual((result.lines(), result.code), ([expected], 0))


if __name__ == "__main__":
    unittest.main()
