"""The walk from the outside: which directories are entered, which files
listed, in which order, with the absolute path of each."""

import unittest

from harness import (JAPANESE, TreeTestCase, make_tree, name_bytes, run,
                     run_to_file, set_hidden)


class WalkTest(TreeTestCase):

    def make_worked_tree(self):
        make_tree(self.path("data"), [
            "a.txt", "annual-report.txt", "sub/b.txt", "sub/deep/c.txt"])
        return self.win("data")

    def test_lists_subdirectories_first_and_the_base_directory_last(self):
        base = self.make_worked_tree()
        result = run(cwd=self.path("data"))
        self.assertEqual(result.code, 0)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.lines(), [
            (base + "\\sub\\deep\\c.txt").encode(),
            (base + "\\sub\\b.txt").encode(),
            (base + "\\a.txt").encode(),
            (base + "\\annual-report.txt").encode(),
        ])

    def test_output_to_a_file_equals_output_to_a_pipe(self):
        self.make_worked_tree()
        make_tree(self.path("data"), ["more/%03d-a-rather-long-name.txt" % i
                                      for i in range(40)])
        piped = run(cwd=self.path("data"))
        filed = run_to_file(cwd=self.path("data"))
        self.assertEqual(piped.code, 0)
        self.assertEqual(filed.code, 0)
        self.assertGreater(len(piped.stdout), 1000)
        self.assertEqual(piped.stdout, filed.stdout)

    def test_hidden_and_system_directories_are_not_entered(self):
        make_tree(self.path("t"), [
            "hidden/inside.txt", "system/inside.txt", "plain/inside.txt",
            "hidden-file.txt", "system-file.txt"])
        set_hidden(self.path("t", "hidden"))
        set_hidden(self.path("t", "system"), hidden=False, system=True)
        set_hidden(self.path("t", "hidden-file.txt"))
        set_hidden(self.path("t", "system-file.txt"), hidden=False, system=True)
        base = self.win("t")
        self.assertEqual(run(cwd=self.path("t")).lines(), [
            (base + "\\plain\\inside.txt").encode(),
            (base + "\\hidden-file.txt").encode(),
            (base + "\\system-file.txt").encode(),
        ])

    def test_names_beginning_with_a_full_stop_are_skipped(self):
        make_tree(self.path("t"), [".git/config", ".profile", "kept"])
        self.assertEqual(run(cwd=self.path("t")).lines(),
                         [(self.win("t") + "\\kept").encode()])

    def test_empty_directory_lists_nothing_and_succeeds(self):
        make_tree(self.path("empty"), ["sub/"])
        result = run(cwd=self.path("empty"))
        self.assertEqual((result.stdout, result.stderr, result.code),
                         (b"", b"", 0))

    def test_directory_name_ending_in_a_trail_byte_backslash(self):
        # 表 is 0x95 0x5C in code page 932: its second byte must not be taken
        # for the backslash that ends the directory's path. On the Unix disk
        # the name is UTF-8; the program sees it in code page 932.
        hyou = name_bytes("表")
        make_tree(self.path("t"), ["a表/x.txt", "y.txt"])
        result = run(cwd=self.path("t"), locale=JAPANESE)
        base = self.win("t").encode()
        self.assertEqual(result.code, 0)
        self.assertEqual(result.lines(), [
            base + b"\\a" + hyou + b"\\x.txt",
            base + b"\\y.txt",
        ])


if __name__ == "__main__":
    unittest.main()
