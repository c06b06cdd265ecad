"""At the console every text reads as meant, whatever the console's code
page: the listing, the help, the failure report and the notice, each
decoded by the code page its bytes are in. Files and pipes keep their
bytes.

The Windows build runs under script(1), so that its standard streams are
Wine's console, started by cmd after a chcp; what the terminal received is
read back. The native build is run on a terminal the same way."""

import os
import re
import shlex
import shutil
import subprocess
import unittest

import harness
from harness import (JAPANESE, TreeTestCase, make_chain, make_tree, run,
                     windows_path)

UTF8_LOCALE = "C.UTF-8"  # ANSI code page 1252, OEM 437

HAS_SCRIPT = shutil.which("script") is not None

# What a terminal is sent besides the text: the console's cursor and
# title sequences.
TERMINAL_CONTROL = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r")


def shown_on_terminal(command, cwd, locale):
    """Runs the shell |command| with a terminal for every standard stream
    and returns the text that reached it, without control sequences. The
    terminal is made wide enough that Wine's console breaks no line."""
    completed = subprocess.run(
        ["script", "-qec", "stty cols 5000; " + command, "/dev/null"], cwd=cwd,
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE, env=harness.environment(locale),
        timeout=harness.TIMEOUT)
    return TERMINAL_CONTROL.sub(b"", completed.stdout).decode(
        "utf-8", errors="replace")


def lines_of(data, encoding):
    """The CR LF lines of |data| decoded, joined by LF as the terminal
    text is read back."""
    return data.decode(encoding).replace("\r\n", "\n")


# A name of 70 kanji crosses the 128-byte pieces: after "a" the cut falls
# inside a character; without it the piece ends on 日's trail byte FA,
# which is a lead byte too.
LONG_NAMES = ["a" + "日" * 70 + ".txt", "日" * 70 + ".txt"]

# Twenty-five levels of 190 characters, past the length Wine can turn
# into a Unix path, and at the bottom a directory whose name Windows cannot
# spell, so that it cannot be searched (error 123): a notice longer than
# any piece of the console's.
CHAIN = ["d%02d" % level + "x" * 187 for level in range(25)] + ["x*y"]

NOTICE_TAIL = "\\x*y\\ を検索できません。I/O エラー (123)."
ENGLISH_NOTICE_TAIL = "\\x*y\\ cannot be searched. I/O error (123)."
# The notice's words are the system's language; with /U always Japanese.
NOTICE = {UTF8_LOCALE: [ENGLISH_NOTICE_TAIL], JAPANESE: [NOTICE_TAIL]}
REPORT = re.compile(r"EConvertError がモジュール dirsweep\.exe の [0-9A-F]{8} "
                    r"で発生しました。\n'99999999999' は整数ではありません\.\n")

# What each case runs, where its output goes, and what the console must
# show of it (a text, or a pattern), by locale ("*": either).
#   tree, arguments, redirection (cmd's, into files beside the trees),
#   locale -> shown
CASES = [
    ("names", ["/R"], "",
     {UTF8_LOCALE: ["café.txt\n??.txt\n????.txt\n"],
      JAPANESE: ["caf?.txt\n日本.txt\nﾊﾝｶｸ.txt\n"]}),
    ("names", ["/U", "/R"], "", {"*": ["café.txt\n日本.txt\nﾊﾝｶｸ.txt\n"]}),
    ("names", ["/?"], "",
     {"*": ["指定したディレクトリ下のファイル一覧を表示する。\n\n"
            "dirsweep [/T] [/S[n]] [基準ディレクトリ] [検索ファイル]",
            "\n [/W]               ファイル名とパスにダブルコーテーションを"
            "付与する。\n"]}),
    ("names", ["/L99999999999"], "", {"*": [REPORT]}),
    ("names", ["/L99999999999"], "> {out}", {"*": [REPORT]}),
    ("chain", ["*.none"], "", NOTICE),
    ("chain", ["*.none", "/U"], "", {"*": [NOTICE_TAIL]}),
    ("chain", ["*.none"], "> {out}", NOTICE),
    ("chain", ["/R"], "2> {err}", {"*": ["\\f.txt\nd00"]}),
    ("long", ["/R"], "", {JAPANESE: ["\n".join(LONG_NAMES) + "\n"]}),
    ("long", ["/U", "/R"], "", {"*": ["\n".join(LONG_NAMES) + "\n"]}),
]


@unittest.skipIf(harness.NATIVE, "a console is the Windows build's case")
@unittest.skipUnless(HAS_SCRIPT, "needs script(1)")
class ConsoleTest(TreeTestCase):

    def setUp(self):
        super().setUp()
        make_tree(self.path("names"), ["café.txt", "日本.txt", "ﾊﾝｶｸ.txt"])
        make_tree(self.path("long"), LONG_NAMES)
        make_chain(self.path("chain"), CHAIN, "f.txt")

    def on_console(self, tree, args, redirection, locale, page):
        """Runs the program in cmd after "chcp |page|" (none: the default
        page) and returns what the console showed."""
        *wine, exe = harness.command()
        redirection = redirection.format(out=windows_path(self.path("out")),
                                         err=windows_path(self.path("err")))
        line = " ".join([windows_path(exe)] + args + [redirection])
        if page:
            line = "chcp %d >nul & %s" % (page, line)
        command = shlex.join([*wine, "cmd", "/c", line])
        return shown_on_terminal(command, self.path(tree), locale)

    def expected_screen(self, tree, args, redirection, locale):
        """What the console must show in all: the bytes a pipe gets, each
        stream decoded by the code page its texts are in. The report of
        the Japanese locale is 932 text: OEM and ANSI are 932 there, so no
        conversion has touched it. An English notice is ASCII, which the
        conversion leaves as it is: it comes from the case's own locale."""
        utf8 = "/U" in args
        out = run(args, cwd=self.path(tree), locale=locale)
        err = run(args, cwd=self.path(tree), locale=locale)
        if not err.stderr.isascii():
            err = run(args, cwd=self.path(tree), locale=JAPANESE)
        help_text = "/?" in args
        out_page = ("utf-8" if utf8 else "cp932" if help_text
                    or locale == JAPANESE else "cp1252")
        shown = ("" if redirection.startswith(">")
                 else lines_of(out.stdout, out_page))
        if not redirection.startswith("2>"):
            shown += lines_of(err.stderr, "utf-8" if utf8 else "cp932")
        return shown, out

    def test_every_text_reads_as_meant_whatever_the_code_page(self):
        for tree, args, redirection, wanted in CASES:
            for locale in (UTF8_LOCALE, JAPANESE):
                expected, piped = self.expected_screen(tree, args,
                                                       redirection, locale)
                for page in (None, 437, 65001):
                    with self.subTest(args=args, redirection=redirection,
                                      locale=locale, page=page):
                        self.check_case(tree, args, redirection, locale, page,
                                        wanted, expected, piped)

    def check_case(self, tree, args, redirection, locale, page, wanted,
                   expected, piped):
        for name in ("out", "err"):
            if os.path.exists(self.path(name)):
                os.unlink(self.path(name))
        shown = self.on_console(tree, args, redirection, locale, page)
        for part in wanted.get("*", []) + wanted.get(locale, []):
            if isinstance(part, str):
                self.assertIn(part, shown)
            else:
                self.assertRegex(shown, part)
        # The report's second, empty line ends what was shown.
        self.assertEqual(shown.strip("\n"), expected.strip("\n"))
        # What went into a file is what a pipe gets.
        if redirection.startswith(">"):
            with open(self.path("out"), "rb") as written:
                self.assertEqual(written.read(), piped.stdout)
        if redirection.startswith("2>"):
            with open(self.path("err"), "rb") as written:
                self.assertEqual(written.read(), piped.stderr)


@unittest.skipUnless(harness.NATIVE, "the native build's terminal")
@unittest.skipUnless(HAS_SCRIPT, "needs script(1)")
class NativeTerminalTest(TreeTestCase):
    """Natively the help's 932 texts are converted on a terminal to the
    charset names are shown in: the locale's, and UTF-8 in the C and POSIX
    locales, whose ASCII says nothing about names; a pipe gets the 932
    bytes."""

    def test_help_on_a_terminal_is_in_the_charset_of_names(self):
        os.makedirs(self.path("t"))
        help_bytes = run(["/?"], cwd=self.path("t")).stdout
        text = lines_of(help_bytes, "cp932")
        self.assertIn("指定したディレクトリ", text)
        command = shlex.join([*harness.command(), "/?"])
        for locale in (JAPANESE, UTF8_LOCALE, "C", "POSIX"):
            with self.subTest(locale=locale):
                shown = shown_on_terminal(command, self.path("t"), locale)
                self.assertEqual(shown, text)


if __name__ == "__main__":
    unittest.main()
