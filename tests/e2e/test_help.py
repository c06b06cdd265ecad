"""The brief and the detailed help of the real program, byte for byte.

The expected files in expected/ were written from the help's texts as the
program's users know them, never from the program's output: cp932 bytes,
every line ended by CR LF.
"""

import os
import shutil

from harness import (EXE, JAPANESE, TreeTestCase, make_tree, run,
                     run_to_file, windows_path)

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        "expected")
BRIEF_FORMS = ["/?", "-?", "+?", "/help", "/HELP", "-Help"]
DETAILED_FORMS = ["/??", "-??", "+??", "/???x"]


def expected(level, stem="dirsweep"):
    with open(os.path.join(EXPECTED, "%s-%s.txt" % (level, stem)),
              "rb") as handle:
        return handle.read()


class HelpTest(TreeTestCase):

    def assertHelp(self, result, level, stem="dirsweep"):
        self.assertEqual(result.stdout, expected(level, stem))
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.code, 0)

    def copy_as(self, file_name):
        path = self.path(file_name)
        shutil.copyfile(EXE, path)
        return path

    def test_every_brief_form_gives_the_brief_help(self):
        for form in BRIEF_FORMS:
            with self.subTest(form=form):
                self.assertHelp(run([form], cwd=self.root), "brief")

    def test_every_detailed_form_gives_the_detailed_help(self):
        for form in DETAILED_FORMS:
            with self.subTest(form=form):
                self.assertHelp(run([form], cwd=self.root), "detailed")

    def test_help_is_cp932_under_a_japanese_locale_too(self):
        for form, level in (("/?", "brief"), ("/??", "detailed")):
            with self.subTest(form=form):
                self.assertHelp(run([form], cwd=self.root, locale=JAPANESE),
                                level)

    def test_upper_case_file_name_is_no_other_name(self):
        exe = self.copy_as("DIRSWEEP.EXE")
        self.assertHelp(run(["/?"], cwd=self.root, exe=exe), "brief",
                        "DIRSWEEP")
        self.assertHelp(run(["/??"], cwd=self.root, exe=exe), "detailed",
                        "DIRSWEEP")

    def test_copy_named_ds_shows_its_own_name(self):
        exe = self.copy_as("ds.exe")
        self.assertHelp(run(["/?"], cwd=self.root, exe=exe), "brief", "ds")
        self.assertHelp(run(["/??"], cwd=self.root, exe=exe), "detailed",
                        "ds")

    def test_options_before_the_request_leave_the_default_widths(self):
        self.assertHelp(run(["/S5", "/L30", "/??"], cwd=self.root),
                        "detailed")

    def test_help_into_a_file_equals_help_into_a_pipe(self):
        for form, level in (("/?", "brief"), ("/??", "detailed")):
            with self.subTest(form=form):
                into_file = run_to_file([form], cwd=self.root)
                into_pipe = run([form], cwd=self.root)
                self.assertEqual(into_file.stdout, into_pipe.stdout)
                self.assertHelp(into_file, level)

    def test_bare_help_and_question_marks_lead_to_a_listing(self):
        make_tree(self.path("t"), ["help", "x", "xy"])
        folder = windows_path(self.path("t")).encode()
        for parameter, line in (("help", b"\\help"), ("?", b"\\x"),
                                ("??", b"\\xy")):
            with self.subTest(parameter=parameter):
                result = run([parameter], cwd=self.path("t"))
                self.assertEqual(result.code, 0)
                self.assertIn(folder + line, result.lines())
                for listed in result.lines():
                    self.assertTrue(listed.startswith(folder + b"\\"), listed)
