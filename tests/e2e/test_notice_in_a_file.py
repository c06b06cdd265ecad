"""The notice as a log file keeps it: standard error into a file goes
through the conversion from the ANSI to the OEM code page (natively none),
and what comes out must still read. On a Japanese system (932, where ANSI
and OEM are the same) the words are Japanese; on a Western one (1252, OEM
437) they are English, whose ASCII every conversion leaves alone; with /U
the words are Japanese in UTF-8, like the path."""

import os
import re
import subprocess
import tempfile
import unittest

import harness
from harness import JAPANESE, NATIVE, TreeTestCase, command, environment

JAPANESE_WORDS = " を検索できません。I/O エラー ({})."
ENGLISH_WORDS = " cannot be searched. I/O error ({})."

# Under Wine a directory whose name Windows cannot spell cannot be searched
# (error 123, or 3 for some characters); natively such a name is walked,
# so there a read that fails in the middle of the directory (EIO, 21)
# makes the notice.
if NATIVE:
    UNSEARCHABLE, CODES = "big", (21,)
else:
    UNSEARCHABLE, CODES = "star*", (123, 3)

# locale, options, the folder the unsearchable directory lies in; how the
# file's bytes decode: the path's encoding, the words and theirs.
# Natively names are the disk's UTF-8 in both locales, and nothing is
# converted.
WESTERN = "C.UTF-8"  # code pages 1252 and 437 under Wine; names in UTF-8
CASES = [
    (WESTERN, [], "café", "utf-8" if NATIVE else "cp437", ENGLISH_WORDS, "ascii"),
    (JAPANESE, [], "日本", "utf-8" if NATIVE else "cp932", JAPANESE_WORDS,
     "cp932"),
    (WESTERN, ["/U"], "café", "utf-8", JAPANESE_WORDS, "utf-8"),
    (JAPANESE, ["/U"], "日本", "utf-8", JAPANESE_WORDS, "utf-8"),
]

# Enough entries that the directory takes more than one read.
ENTRIES = 2000


class NoticeInAFileTest(TreeTestCase):

    @classmethod
    def setUpClass(cls):
        cls.shim = harness.failing_read_shim() if NATIVE else None

    def notice_in_a_file(self, folder, locale, options):
        """Runs the program on |folder| with standard error into a file;
        returns the file's bytes."""
        extra = (harness.failing_read_env(
            self.shim, self.path(folder, UNSEARCHABLE)) if NATIVE else None)
        with tempfile.TemporaryFile() as log:
            completed = subprocess.run(
                [*command(), *options], cwd=self.path(folder),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=log, env=environment(locale, extra),
                timeout=harness.TIMEOUT)
            self.assertEqual(completed.returncode, 0)
            log.seek(0)
            return log.read()

    def test_the_notice_reads_after_the_conversion_it_goes_through(self):
        for number, (locale, options, name, path_encoding, words,
                     words_encoding) in enumerate(CASES):
            with self.subTest(locale=locale, options=options):
                folder = os.path.join(str(number), name)
                harness.make_tree(
                    self.path(folder),
                    ["%s/entry-%05d.txt" % (UNSEARCHABLE, i)
                     for i in range(ENTRIES)] + ["after.txt"])
                written = self.notice_in_a_file(folder, locale, options)
                shown = harness.windows_path(self.path(folder)) + "\\" \
                    + UNSEARCHABLE + "\\"
                path = shown.encode(path_encoding)
                self.assertTrue(written.startswith(path), written[:200])
                self.assertTrue(written.endswith(b"\r\n"), written[-80:])
                text = written[len(path):-2].decode(words_encoding)
                pattern = re.escape(words).replace(r"\{\}", r"(\d+)")
                match = re.fullmatch(pattern, text)
                self.assertIsNotNone(match, text)
                self.assertIn(int(match.group(1)), CODES)


if __name__ == "__main__":
    unittest.main()
