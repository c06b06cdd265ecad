"""Every example of README's user part gives what README shows. The
examples are read from README itself: in each fenced block, a line
"C:\\data> dirsweep ..." is a command run in that folder, and the lines up
to the next such line are its standard output, in full. The folders are
the trees below, built afresh; their Windows path stands in for C:\\data
in the command and in the output.

README's PowerShell recipe, which splits a listing into objects with
ConvertFrom-Csv, cannot run here: its dirsweep command is run instead, and
its lines are split as ConvertFrom-Csv splits them (fields at single
spaces, double quotes around a field) into the fields its header names."""

import csv
import os
import re
import unittest

from harness import TreeTestCase, make_tree, run, windows_path

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "README.md")

# The folders README's examples run in, by the name they have there.
TREES = {
    "C:\\data": [("a.txt", 1234), ("annual-report.txt", 20480),
                 ("notes.log", 300), ("sub/b.txt", 80),
                 ("sub/deep/c.txt", 5), (".git/config", 10)],
    "C:\\names": [("diré/notes.txt", 5), ("café.txt", 3), ("한국.txt", 12),
                  ("😀.txt", 8)],
}

PROMPT = re.compile(r"^(C:\\[A-Za-z]+)((?:\\[A-Za-z]+)*)> (dirsweep(?: .*)?)$")


def readme_examples():
    """(folder, subfolder, arguments, output lines) of every example."""
    with open(README, encoding="utf-8") as handle:
        text = handle.read()
    examples = []
    for block in re.findall(r"^```\n(.*?)^```$", text, re.M | re.S):
        current = None
        for line in block.splitlines():
            match = PROMPT.match(line)
            if match:
                current = (match.group(1), match.group(2).lstrip("\\"),
                           match.group(3).split()[1:], [])
                examples.append(current)
            elif current is not None:
                current[3].append(line)
    return examples


# The PowerShell line that pipes a listing into ConvertFrom-Csv.
POWERSHELL = re.compile(r"^PS C:\\data> \$\w+ = (dirsweep .*?) \| "
                        r"ConvertFrom-Csv -Delimiter ' ' -Header (\S+)$", re.M)


def readme_powershell_recipe():
    """The arguments of the recipe's dirsweep command and the fields its
    header names."""
    with open(README, encoding="utf-8") as handle:
        found = POWERSHELL.findall(handle.read())
    if len(found) != 1:
        raise AssertionError("README has no one ConvertFrom-Csv recipe: %r"
                             % found)
    command, header = found[0]
    return command.split()[1:], header.split(",")


class ReadmeExamplesTest(TreeTestCase):

    def test_readme_has_examples_of_every_tree(self):
        folders = {folder for folder, _, _, _ in readme_examples()}
        self.assertEqual(folders, set(TREES))

    def test_every_example_gives_what_readme_shows(self):
        for name, entries in TREES.items():
            make_tree(self.path(name[3:]), entries)
        for folder, subfolder, args, shown in readme_examples():
            with self.subTest(folder=folder, args=args):
                self.assertIn(folder, TREES)
                tree = windows_path(self.path(folder[3:]))
                args = [arg.replace(folder, tree) for arg in args]
                expected = "".join(line.replace(folder, tree) + "\r\n"
                                   for line in shown)
                result = run(args, cwd=self.path(folder[3:], subfolder),
                             locale="C.UTF-8")
                encoding = "utf-8" if "/U" in args else "cp1252"
                self.assertEqual((result.stdout.decode(encoding),
                                  result.stderr, result.code),
                                 (expected, b"", 0))

    def test_powershell_recipe_splits_into_one_object_a_file(self):
        args, header = readme_powershell_recipe()
        self.assertEqual(header, ["Size", "Date", "Time", "Name",
                                  "Directory"])
        make_tree(self.path("data"), TREES["C:\\data"])
        result = run(args, cwd=self.path("data"), locale="C.UTF-8")
        self.assertEqual((result.stderr, result.code), (b"", 0))
        lines = result.stdout.decode("utf-8").split("\r\n")
        self.assertEqual(lines[-1], "")
        rows = list(csv.reader(lines[:-1], delimiter=" ", quotechar='"',
                               strict=True))
        files = {}
        for row in rows:
            with self.subTest(row=row):
                # A file of the base directory has no directory field.
                self.assertIn(len(row), (len(header) - 1, len(header)))
                self.assertNotIn("", row)  # no field padded with blanks
                fields = dict(zip(header, row + [""]))
                self.assertRegex(fields["Date"], r"^\d{4}/\d\d/\d\d$")
                self.assertRegex(fields["Time"], r"^\d\d:\d\d:\d\d$")
                path = (fields["Directory"] + fields["Name"]).replace(
                    "\\", "/")
                files[path] = int(fields["Size"].replace(",", ""))
        self.assertEqual(files, {name: size for name, size in TREES["C:\\data"]
                                 if not name.startswith(".")})


if __name__ == "__main__":
    unittest.main()
